// SPDX-License-Identifier: Zlib
// What the rest of the game knows of a helicopter: how it is hit, scored,
// drawn and sent in (its operations are in rules.h).
#pragma once

#include <cstdint>

constexpr double HELICOPTER_RADIUS = 23.0;          // hit radius around (x, HELICOPTER_Y)
constexpr int32_t HELICOPTER_POINTS = 5;            // for shooting one down
constexpr uint32_t HELICOPTER_COLOUR = 0xFF5555FF;  // blue
constexpr double HELICOPTER_INTERVAL = 80.0;        // mean frames between entries, shortened by score/12
constexpr int32_t HELICOPTER_EVERY_FRAME = 960;     // above this score one is tried every frame
