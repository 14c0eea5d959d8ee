// SPDX-License-Identifier: Zlib
// What destroys what: missiles against enemies, bombs against the cannon,
// and the count-down from the loss of the cannon to "Game Over".
#include <cmath>

#include "game/airplanes.h"
#include "game/effects.h"
#include "game/helicopters.h"
#include "game/rules.h"
#include "game/troopers.h"
#include "game/world.h"

namespace {

constexpr double CANNON_ZONE_X = 28.0;
constexpr double CANNON_ZONE_Y = 196.0;
constexpr int32_t WRECK_GRID_HALF = 20;  // 9 by 9 rings, 5 pixels apart
constexpr int32_t WRECK_GRID_STEP = 5;

// Once the missile has exploded every further test uses its blast radius.
bool hits(const Missile& m, double x, double y, double base_radius) {
    const double r = m.exploded ? base_radius + m.blast_radius : base_radius;
    const double dx = m.x - x;
    const double dy = m.y - y;
    return dx * dx + dy * dy < r * r;
}

// Every live record of `family` within reach of the missile, at its centre
// (x, y_of(record)): scored, marked, and a ring where it was.
template <typename Records, typename YOf>
void hit_family(Missile& m, Records& family, YOf y_of, double radius, int32_t points) {
    for (auto& e : family) {
        const double y = y_of(e);
        if (e.dead || !hits(m, e.x, y, radius)) continue;
        world.score += points;
        m.exploded = FLAG_SET;
        e.dead = FLAG_SET;
        spawn_blast_ring(e.x, y, world.ring_colour);
    }
}

void test_pass(Missile& m) {
    hit_family(m, world.airplanes, [](const Airplane&) { return AIRPLANE_Y; }, AIRPLANE_RADIUS, AIRPLANE_POINTS);
    hit_family(m, world.helicopters, [](const Helicopter&) { return HELICOPTER_Y; }, HELICOPTER_RADIUS,
               HELICOPTER_POINTS);
    hit_family(m, world.troopers, [](const Trooper& t) { return t.y; }, TROOPER_RADIUS, TROOPER_POINTS);
}

}  // namespace

void missile_hit_tests(Missile& m) {
    const bool was_exploded = m.exploded != 0;
    test_pass(m);
    // The first hit sets off the blast: one explosion sound, then a second
    // pass with the enlarged radii catches what the first pass tested early.
    if (!was_exploded && m.exploded) {
        play_effect(world.waves.missile, m.x);
        test_pass(m);
    }
}

void bomb_hits_cannon(Bomb& b) {
    // The cannon's own dead flag is not consulted: two bombs arriving in
    // one frame both count.
    for (Cannon& c : world.cannons) {
        if (std::fabs(b.x - c.x) >= CANNON_ZONE_X || b.y <= CANNON_ZONE_Y) continue;
        b.dead = FLAG_SET;
        c.dead = FLAG_SET;
        for (int32_t i = -WRECK_GRID_HALF; i <= WRECK_GRID_HALF; i += WRECK_GRID_STEP) {
            for (int32_t j = -WRECK_GRID_HALF; j <= WRECK_GRID_HALF; j += WRECK_GRID_STEP) {
                spawn_blast_ring(c.x + i, PIVOT_Y + j, world.ring_colour);
            }
        }
    }
}

void update_game_over() {
    if (world.cannons.count == 0) world.cannon_lost = FLAG_SET;
    if (world.cannon_lost) ++world.game_over_counter;
    if (world.game_over_counter > 2 * current_frame_rate()) world.game_over = FLAG_SET;
}
