// SPDX-License-Identifier: Zlib
// The cannon aims at the pointer and fires by itself on every 10th frame; a
// click turns the next shot into a power missile while the stock lasts.
#include <cmath>

#include "game/effects.h"
#include "uikit/input.h"
#include "game/rules.h"
#include "game/world.h"

namespace {

constexpr double MAX_TURN = 0.1;  // radians per frame
constexpr int32_t FIRING_PERIOD = 10;
constexpr int32_t POWER_MISSILE_STOCK = 4;
constexpr double MISSILE_SPEED = 8.0;
constexpr double PLAIN_BLAST = 8.0;
constexpr double POWER_BLAST = 120.0;
constexpr double TRAIL_BLAST = 10.0;  // missiles above this leave rings
constexpr int32_t TRAIL_PERIOD = 4;

void aim(Cannon& c) {
    double target = std::atan2(input.mouse_y - PIVOT_Y, input.mouse_x - c.x);
    // A pointer on or below the pivot line leaves the barrel where it is.
    if (target >= 0) return;
    double d = c.angle - target;
    if (d < -MAX_TURN) {
        c.angle += MAX_TURN;
    } else if (d > MAX_TURN) {
        c.angle -= MAX_TURN;
    } else {
        c.angle = target;
    }
}

}  // namespace

void reset_cannon() { world.cannons.reset(); }

void spawn_cannon() {
    Cannon* c = world.cannons.add();
    if (!c) return;
    *c = Cannon{CANNON_START_X, -PI / 2, POWER_MISSILE_STOCK, FLAG_CLEAR};
}

void update_cannon() {
    auto& cannons = world.cannons;
    const int32_t n = cannons.count;
    for (int32_t i = 0; i < n; ++i) {
        Cannon& c = cannons[i];
        aim(c);
        if (every_nth_frame(FIRING_PERIOD)) {
            double blast = PLAIN_BLAST;
            if (c.power_missiles > 0 && world.power_request) {
                blast = POWER_BLAST;
                --c.power_missiles;
                play_effect(world.waves.power_missile, c.x);
            }
            spawn_missile(c.x, PIVOT_Y, c.angle, blast);
            // A click affects only the next shot, stock or not.
            if (i == cannons.count - 1) world.power_request = FLAG_CLEAR;
        }
    }
    cannons.remove_marked([](const Cannon& c) { return c.dead != 0; },
                          [](const Cannon& c) { play_effect(world.waves.cannon, c.x); });
}

void reset_missiles() { world.missiles.reset(); }

void spawn_missile(double x0, double y0, double angle, double blast_radius) {
    Missile* m = world.missiles.add();
    if (!m) return;
    const double vx = MISSILE_SPEED * std::cos(angle);
    const double vy = MISSILE_SPEED * std::sin(angle);
    // It starts two steps out along the barrel.
    *m = Missile{x0 + 2 * vx, y0 + 2 * vy, vx, vy, blast_radius, FLAG_CLEAR};
}

void update_missiles() {
    auto& missiles = world.missiles;
    const int32_t n = missiles.count;
    const bool trail_frame = every_nth_frame(TRAIL_PERIOD);
    for (int32_t i = 0; i < n; ++i) {
        Missile& m = missiles[i];
        m.x += m.vx;
        m.y += m.vy;
        if (m.x < -160 || m.x > 639 || m.y < -160) m.exploded = FLAG_SET;
        if (m.blast_radius > TRAIL_BLAST && trail_frame) spawn_blast_ring(m.x, m.y, world.ring_colour);
        missile_hit_tests(m);
    }
    missiles.remove_marked([](const Missile& m) { return m.exploded != 0; });
}
