// SPDX-License-Identifier: Zlib
#include "game/autopilot.h"

#include <algorithm>
#include <cmath>

#include "game/world.h"
#include "uikit/input.h"

namespace {

// Speed and firing period must match those in cannon.cpp, or the lead is wrong. MUZZLE is the two
// steps of 8 pixels that spawn_missile starts a missile out along the barrel.
constexpr double MISSILE_SPEED = 8.0;
constexpr double MUZZLE = 16.0;
constexpr int32_t FIRING_PERIOD = 10;
constexpr double LOWEST_AIM_Y = PIVOT_Y - 1;  // the barrel never points lower
// A little under the 138 pixels at which a power blast (120) takes a trooper (18).
constexpr double POWER_REACH = 130.0;
constexpr int32_t POWER_CROWD = 4;

struct Track {
    double x, y, vx, vy;
};

template <typename Visit>
void for_each_enemy(Visit visit) {
    for (const Airplane& a : world.airplanes)
        if (!a.dead) visit(Track{a.x, AIRPLANE_Y, a.vx, 0});
    for (const Helicopter& h : world.helicopters)
        if (!h.dead) visit(Track{h.x, HELICOPTER_Y, h.vx, 0});
    for (const Trooper& t : world.troopers) {
        if (t.dead) continue;
        if (t.landed) {
            visit(Track{t.x, t.y, 0, 0});
        } else {
            visit(Track{t.x, t.y, world.wind, t.fall_speed});
        }
    }
}

// Where the target will be when a missile fired `wait` frames from now,
// flying straight at that place, gets there.
Track lead(const Track& e, double cx, int32_t wait) {
    Track p = e;
    // Flight time depends on the meeting point and the reverse, so each round refines the last
    // guess. For a target 176 pixels overhead moving 4 a frame, with no wait, the shift goes 80,
    // 88.7 and then settles near 90.
    for (int k = 0; k < 4; ++k) {
        const double dist = std::hypot(p.x - cx, p.y - PIVOT_Y);
        // The max stops a target closer than the muzzle from giving a negative flight time.
        const double t = wait + std::max(0.0, dist - MUZZLE) / MISSILE_SPEED;
        p.x = e.x + e.vx * t;
        p.y = e.y + e.vy * t;
    }
    return p;
}

}  // namespace

AimPoint choose_target() {
    AimPoint aim;
    if (world.cannons.count == 0) return aim;
    const double cx = world.cannons[0].x;
    // Frame 13 gives 7. The outer remainder turns 10 into 0 on a firing frame such as 20.
    const int32_t wait = (FIRING_PERIOD - current_frame() % FIRING_PERIOD) % FIRING_PERIOD;
    double best = 1e300;
    for_each_enemy([&](const Track& e) {
        const Track p = lead(e, cx, wait);
        // Tests the predicted place, so an enemy still outside the window counts if it will be
        // within 40 pixels of it.
        if (p.y >= LOWEST_AIM_Y || p.x < -40 || p.x > PLAYFIELD_WIDTH + 40) return;
        const double d = std::hypot(p.x - cx, p.y - PIVOT_Y);
        if (d < best) {
            best = d;
            aim.found = true;
            aim.x = p.x;
            aim.y = p.y;
        }
    });
    if (!aim.found) return aim;
    // Needs its own pass, because the target is settled only once all enemies have been compared.
    for_each_enemy([&](const Track& e) {
        if (std::hypot(e.x - aim.x, e.y - aim.y) < POWER_REACH) ++aim.neighbours;
    });
    --aim.neighbours;  // the target itself
    return aim;
}

void autopilot_input() {
    poll_key();  // keeps the window responsive; Escape ends the run
    if (key_is_escape() || input.last_key == KEY_CLOSE) world.quit_requested = FLAG_SET;
    const AimPoint aim = choose_target();
    if (!aim.found) return;
    input.mouse_x = static_cast<int32_t>(std::lround(std::clamp(aim.x, 0.0, PLAYFIELD_WIDTH - 1.0)));
    // Keeps the pointer above the pivot line, since aim() in cannon.cpp ignores one on or below
    // it.
    input.mouse_y = static_cast<int32_t>(std::lround(std::min(aim.y, LOWEST_AIM_Y)));
    // Only set here; update_cannon clears it when the shot is fired.
    if (aim.neighbours >= POWER_CROWD) world.power_request = FLAG_SET;
}
