// SPDX-License-Identifier: Zlib
// A deterministic harness for the game's rules: a seeded random generator,
// a recording effect sink, scripted pointer and clicks, and frames stepped
// one at a time without waiting for the clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/airplanes.h"
#include "game/effects.h"
#include "game/frame.h"
#include "game/helicopters.h"
#include "game/rules.h"
#include "game/troopers.h"
#include "game/world.h"
#include "uikit/input.h"
#include "platform/runtime.h"
#include "uikit/screen.h"

struct PlayedEffect {
    int32_t wave;
    float pan;
};

// Distinct handles, so a test can tell which effect played.
enum TestWave : int32_t {
    W_AIRPLANE = 101,
    W_BOMB,
    W_CANNON,
    W_HELICOPTER,
    W_MISSILE,
    W_POWER_MISSILE,
    W_TROOPER,
};

class GameTest : public ::testing::Test {
public:
    static inline std::vector<PlayedEffect> played;

    static void record(int32_t wave, float pan) { played.push_back({wave, pan}); }

    static int count_played(int32_t wave) {
        int n = 0;
        for (const PlayedEffect& e : played) n += e.wave == wave;
        return n;
    }

    // The scripted input of the next frames.
    static inline int32_t script_x = 240;
    static inline int32_t script_y = 0;
    static inline bool script_click = false;
    static void scripted_input() {
        input.mouse_x = script_x;
        input.mouse_y = script_y;
        if (script_click) world.power_request = FLAG_SET;
        script_click = false;
    }

protected:
    void SetUp() override {
        seed_random(12345);
        set_effect_sink(record);
        played.clear();
        world.waves = EffectWaves{W_AIRPLANE, W_BOMB, W_CANNON, W_HELICOPTER, W_MISSILE, W_POWER_MISSILE, W_TROOPER};
        new_game();
        point_at(240, 0);
        script_click = false;
    }
    void TearDown() override { set_effect_sink(nullptr); }

    static void point_at(int32_t x, int32_t y) {
        script_x = x;
        script_y = y;
        input.mouse_x = x;
        input.mouse_y = y;
    }
    static void click() { script_click = true; }

    static void set_frame(int32_t n) { pacer.frame_count = n; }
    static int32_t frame() { return pacer.frame_count; }

    // Runs whole frames (all ten steps) with the scripted input; the frame
    // counter advances after each, as the pacer's wait does.
    static void run_frames(int n) {
        for (int i = 0; i < n; ++i) {
            update_frame(scripted_input);
            ++pacer.frame_count;
        }
    }

    // A world with no enemies and no spawning surprises: tests that want a
    // quiet sky call the family updates themselves instead of update_frame.
    static Cannon& cannon() { return world.cannons[0]; }

    // The new last record of a family; a full family is a fault of the test.
    template <typename FamilyT>
    static auto& added(FamilyT& family) {
        auto* r = family.add();
        if (!r) {
            ADD_FAILURE() << "family full";
            std::abort();
        }
        return *r;
    }

    static Trooper& add_trooper(double x, double y, bool landed, double fall_speed = 2.0) {
        return added(world.troopers) = Trooper{x, y, fall_speed, landed ? FLAG_SET : FLAG_CLEAR, FLAG_CLEAR};
    }
    static Helicopter& add_helicopter(double x, double vx, double drop_x = -1) {
        return added(world.helicopters) = Helicopter{x, vx, 0, drop_x, FLAG_CLEAR};
    }
    static Airplane& add_airplane(double x, double vx) {
        return added(world.airplanes) = Airplane{x, vx, FLAG_CLEAR};
    }
    static Missile& add_missile(double x, double y, double vx, double vy, double blast) {
        return added(world.missiles) = Missile{x, y, vx, vy, blast, FLAG_CLEAR};
    }
};
