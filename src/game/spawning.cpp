// SPDX-License-Identifier: Zlib
// Enemies enter at random, more often as the score grows; the wind that
// carries falling troopers wanders about once a second.
#include <cmath>

#include "game/airplanes.h"
#include "game/helicopters.h"
#include "game/rules.h"
#include "game/world.h"
#include "platform/runtime.h"

namespace {

constexpr double WIND_STEP = 0.2;
constexpr double WIND_LIMIT = 2.0;

int32_t random_direction() {
    // Named locals fix the order of the two draws; within one expression C++ leaves it open, and
    // swapping them would flip the sign.
    const double r1 = random_unit();
    const double r2 = random_unit();
    return static_cast<int32_t>(sgn(r1 - r2));
}

}  // namespace

void spawn_enemies() {
    const double rate = current_frame_rate();
    const double score = world.score;

    // With draws from 0 up to 1 the floor is 0 for one frame in `rate`: at 30 frames a second, a
    // draw below 1/30.
    if (std::floor(random_unit() * rate) == 0) {
        const double r1 = random_unit();
        const double r2 = random_unit();
        world.wind += (r1 - r2) * WIND_STEP;
        if (world.wind < -WIND_LIMIT) world.wind = -WIND_LIMIT;
        if (world.wind > WIND_LIMIT) world.wind = WIND_LIMIT;
    }

    const double r_airplane = random_unit();
    // A score of 120 takes 10 off the interval. Should the factor turn negative, the floor is no
    // longer 0 and only the score test spawns.
    if (std::floor(r_airplane * rate * (AIRPLANE_INTERVAL_S - score / 12)) == 0 ||
        world.score > AIRPLANE_EVERY_FRAME) {
        spawn_airplane(random_direction());
    }

    const double r_helicopter = random_unit();
    // No `rate` here, so this interval counts frames, not seconds.
    if (std::floor(r_helicopter * (HELICOPTER_INTERVAL - score / 12)) == 0 ||
        world.score > HELICOPTER_EVERY_FRAME) {
        spawn_helicopter(random_direction());
    }
}
