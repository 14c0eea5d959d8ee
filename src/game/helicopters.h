// SPDX-License-Identifier: Zlib
// Helicopters: what the rest of the game knows of one (how it is hit, scored,
// drawn and sent in) and the family's operations.
#pragma once

#include <cstdint>

constexpr double HELICOPTER_RADIUS = 23.0;          // hit radius around (x, HELICOPTER_Y)
constexpr int32_t HELICOPTER_POINTS = 5;            // for shooting one down
constexpr uint32_t HELICOPTER_COLOUR = 0xFF5555FF;  // blue
constexpr double HELICOPTER_INTERVAL = 80.0;        // mean frames between entries, shortened by score/12
constexpr int32_t HELICOPTER_EVERY_FRAME = 960;     // above this score one is tried every frame

void reset_helicopters();
void spawn_helicopter(int32_t direction);  // sign of direction; 0 means left
void update_helicopters();                 // flight, trooper release, removal
