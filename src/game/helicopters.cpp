// SPDX-License-Identifier: Zlib
// Helicopters cross the sky lower than airplanes; each releases one
// parachuting trooper at a random place on its way.
#include "game/helicopters.h"

#include <cmath>

#include "game/effects.h"
#include "game/rules.h"
#include "game/troopers.h"
#include "game/world.h"
#include "platform/runtime.h"

namespace {

constexpr double ROTOR_STEP = 0.1;
constexpr double RELEASE_DISTANCE = 5.0;
constexpr double RELEASED = -1.0;

}  // namespace

void reset_helicopters() { world.helicopters.reset(); }

void spawn_helicopter(int32_t direction) {
    Helicopter* h = world.helicopters.add();
    if (!h) return;
    const int32_t d = flight_direction(direction);
    h->x = d < 0 ? ENTRY_X_FLYING_LEFT : ENTRY_X_FLYING_RIGHT;
    h->vx = (random_unit() * 3 + 1) * d;
    h->rotor_phase = 0;
    h->drop_x = std::floor(random_unit() * PLAYFIELD_WIDTH);
    h->dead = FLAG_CLEAR;
    play_effect(world.waves.helicopter, h->x);
}

void update_helicopters() {
    auto& helicopters = world.helicopters;
    const int32_t n = helicopters.count;
    for (int32_t i = 0; i < n; ++i) {
        Helicopter& h = helicopters[i];
        h.x += h.vx;
        h.rotor_phase += ROTOR_STEP;
        if (h.rotor_phase > TWO_PI) h.rotor_phase -= TWO_PI;
        if (h.x < EXIT_X_LEFT || h.x >= EXIT_X_RIGHT) h.dead = FLAG_SET;
        // A drop x of 0 never releases; a helicopter shot in the previous
        // frame still may, before its removal below.
        if (h.drop_x > 0 && std::fabs(h.x - h.drop_x) < RELEASE_DISTANCE) {
            spawn_trooper(h.x, TROOPER_RELEASE_Y);
            h.drop_x = RELEASED;
        }
    }
    helicopters.remove_marked([](const Helicopter& h) { return h.dead != 0; });
}
