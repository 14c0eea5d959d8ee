// SPDX-License-Identifier: Zlib
// Airplanes cross the top of the sky and bomb the cannon as they pass over
// it; every airplane that leaves play gives the cannon a power missile back.
#include "game/airplanes.h"

#include <cmath>

#include "game/effects.h"
#include "game/rules.h"
#include "game/world.h"
#include "platform/runtime.h"

namespace {

constexpr int32_t BOMBING_PERIOD = 10;
// Tested only on bombing frames, so speed sets the number of bombs: at 3 pixels a frame an
// airplane moves 30 between tests, and the 48-pixel zone gets one or two.
constexpr double BOMBING_DISTANCE = 24.0;
constexpr double AIRPLANE_BOMB_SPEED = 4.0;
// The same value as the stock a new cannon gets in cannon.cpp; change both together.
constexpr int32_t POWER_MISSILE_STOCK = 4;

}  // namespace

void reset_airplanes() { world.airplanes.reset(); }

void spawn_airplane(int32_t direction) {
    Airplane* a = world.airplanes.add();
    if (!a) return;
    const int32_t d = flight_direction(direction);
    a->x = d < 0 ? ENTRY_X_FLYING_LEFT : ENTRY_X_FLYING_RIGHT;
    // The 1 added keeps a low draw from leaving an airplane hanging in the sky; a draw of 0.5
    // gives 2.5 pixels a frame.
    a->vx = (random_unit() * 3 + 1) * d;
    a->dead = FLAG_CLEAR;
    play_effect(world.waves.airplane, a->x);
}

void update_airplanes() {
    auto& airplanes = world.airplanes;
    const int32_t n = airplanes.count;
    const bool bombing_frame = every_nth_frame(BOMBING_PERIOD);
    for (int32_t i = 0; i < n; ++i) {
        Airplane& a = airplanes[i];
        a.x += a.vx;
        if (a.x < EXIT_X_LEFT || a.x >= EXIT_X_RIGHT) a.dead = FLAG_SET;
        // Shot-down airplanes still bomb until their removal below.
        if (bombing_frame) {
            for (const Cannon& c : world.cannons) {
                if (std::fabs(a.x - c.x) < BOMBING_DISTANCE) spawn_bomb(a.x, AIRPLANE_Y, 0, AIRPLANE_BOMB_SPEED);
            }
        }
    }
    // Missiles are tested later in the frame than this, so an airplane they mark goes at the next
    // update.
    airplanes.remove_marked([](const Airplane& a) { return a.dead != 0; },
                            [](const Airplane&) {
                                for (Cannon& c : world.cannons) {
                                    // A cannon already holding the full stock gains nothing.
                                    if (c.power_missiles < POWER_MISSILE_STOCK) ++c.power_missiles;
                                }
                            });
}

void reset_bombs() { world.bombs.reset(); }

// With no free record, neither bomb nor sound starts.
void spawn_bomb(double x, double y, double vx, double vy) {
    Bomb* b = world.bombs.add();
    if (!b) return;
    *b = Bomb{x, y, vx, vy, FLAG_CLEAR};
    play_effect(world.waves.bomb, x);
}

void update_bombs() {
    auto& bombs = world.bombs;
    const int32_t n = bombs.count;
    for (int32_t i = 0; i < n; ++i) {
        Bomb& b = bombs[i];
        b.x += b.vx;
        b.y += b.vy;
        if (b.x < 0 || b.x > 479 || b.y < 0 || b.y > 319) b.dead = FLAG_SET;
        // Tested after the move, even for a bomb just marked as outside, which can still destroy
        // the cannon.
        bomb_hits_cannon(b);
    }
    bombs.remove_marked([](const Bomb& b) { return b.dead != 0; });
}
