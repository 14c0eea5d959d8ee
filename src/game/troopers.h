// SPDX-License-Identifier: Zlib
// What the rest of the game knows of a trooper: how it is hit, scored and
// drawn (helicopters release them; the operations are in rules.h).
#pragma once

#include <cstdint>

constexpr double TROOPER_RADIUS = 18.0;          // hit radius around (x, y)
constexpr int32_t TROOPER_POINTS = 1;            // for shooting one
constexpr uint32_t TROOPER_COLOUR = 0xFF55FF55;  // green
