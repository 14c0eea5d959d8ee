// SPDX-License-Identifier: Zlib
// Troopers: what the rest of the game knows of one (how it is hit, scored
// and drawn; helicopters release them) and the family's operations.
#pragma once

#include <cstdint>

constexpr double TROOPER_RADIUS = 18.0;          // hit radius around (x, y)
constexpr int32_t TROOPER_POINTS = 1;            // for shooting one
constexpr uint32_t TROOPER_COLOUR = 0xFF55FF55;  // green

void reset_troopers();
void spawn_trooper(double x0, double y0);
void update_troopers();  // fall, land, crowd, lose support, pile fire, removal

// Velocity of a bomb thrown from a trooper at (x, y) toward the cannon pivot
// (cannon_x, 220): 4 pixels per frame horizontally along the straight line.
struct Velocity {
    double vx, vy;
};
Velocity pile_bomb_velocity(double x, double y, double cannon_x);
