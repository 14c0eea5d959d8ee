// SPDX-License-Identifier: Zlib
// Airplanes: what the rest of the game knows of one (how it is hit, scored,
// drawn and sent in) and the family's operations.
#pragma once

#include <cstdint>

constexpr double AIRPLANE_RADIUS = 28.0;          // hit radius around (x, AIRPLANE_Y)
constexpr int32_t AIRPLANE_POINTS = 25;           // for shooting one down
constexpr uint32_t AIRPLANE_COLOUR = 0xFF000000;  // black
constexpr double AIRPLANE_INTERVAL_S = 60.0;      // mean seconds between entries, shortened by score/12
constexpr int32_t AIRPLANE_EVERY_FRAME = 720;     // above this score one is tried every frame

void reset_airplanes();
void spawn_airplane(int32_t direction);  // sign of direction; 0 means left
void update_airplanes();                 // flight, bombing runs, removal
