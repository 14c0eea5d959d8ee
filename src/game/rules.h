// SPDX-License-Identifier: Zlib
// The per-frame rules of the world: spawning, motion, collisions, removal and
// the end of a game. Each family has reset / spawn / update operations; the
// frame runs the updates in a fixed order (see frame.h). The enemy families'
// operations are in their own headers (airplanes.h, helicopters.h,
// troopers.h); here are the cannon's, the shared families' and the rules
// across families.
#pragma once

#include <cstdint>

struct Bomb;
struct Missile;

// Cannon and missiles.
void reset_cannon();
void spawn_cannon();
void update_cannon();  // aim at the pointer, fire every 10th frame, removal
void reset_missiles();
void spawn_missile(double x0, double y0, double angle, double blast_radius);
void update_missiles();  // flight, power-missile trail, hit tests, removal

// Bombs, dropped by airplanes and thrown by troopers.
void reset_bombs();
void spawn_bomb(double x, double y, double vx, double vy);
void update_bombs();  // flight, cannon hit test, removal

// Blast rings.
void reset_blast_rings();
void spawn_blast_ring(double x, double y, uint32_t colour);
void update_blast_rings();

// Collisions and the end of a game.
void missile_hit_tests(Missile& m);
void bomb_hits_cannon(Bomb& b);
void update_game_over();

// Enemy spawning and wind, the first step of every frame.
void spawn_enemies();
