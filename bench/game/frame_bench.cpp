// SPDX-License-Identifier: Zlib
// One frame of the game with every family at capacity: 512 troopers (in
// columns and in the air), 32 helicopters, 2 airplanes, 32 bombs,
// 32 missiles and 100 blast rings. Update and drawing are measured apart;
// the drawing runs inside an outer screen lock, so the window's present
// (the runtime's business, not the game's) is left out.
#include <benchmark/benchmark.h>

#include <cmath>

#include "game/effects.h"
#include "game/frame.h"
#include "game/render.h"
#include "game/rules.h"
#include "game/troopers.h"
#include "game/world.h"
#include "platform/runtime.h"
#include "uikit/screen.h"

namespace {

void no_input() {}

// A crowded sky: columns standing on the ground, troopers in the air, and
// every other family full.
World crowded_world() {
    seed_random(7);
    new_game();
    world.score = 2000;  // the spawner tries every frame
    for (int32_t i = 0; i < TROOPER_CAPACITY; ++i) {
        Trooper* t = world.troopers.add();
        if (i < 320) {  // 40 columns of 8, away from the cannon
            const int32_t column = i / 8, level = i % 8;
            const double x = 10 + column * 11.5 + (column >= 18 ? 70 : 0);
            *t = Trooper{x, 311.0 - 20 * level, 2, FLAG_SET, FLAG_CLEAR};
        } else {
            *t = Trooper{5 + (i * 37) % 470 * 1.0, 60.0 + (i * 13) % 120, 1.0 + (i % 3), FLAG_CLEAR, FLAG_CLEAR};
        }
    }
    for (int32_t i = 0; i < HELICOPTER_CAPACITY; ++i) {
        *world.helicopters.add() = Helicopter{-40.0 + i * 17, i % 2 ? 2.0 : -2.0, 0.3 * i, -1, FLAG_CLEAR};
    }
    for (int32_t i = 0; i < AIRPLANE_CAPACITY; ++i) {
        *world.airplanes.add() = Airplane{100.0 + 250 * i, i ? -3.0 : 3.0, FLAG_CLEAR};
    }
    for (int32_t i = 0; i < BOMB_CAPACITY; ++i) {
        *world.bombs.add() = Bomb{20.0 + i * 14, 30.0 + i * 5, 0, 4, FLAG_CLEAR};
    }
    for (int32_t i = 0; i < MISSILE_CAPACITY; ++i) {
        const double a = -0.3 - i * 0.08;
        *world.missiles.add() = Missile{240 + 60 * std::cos(a), 220 + 60 * std::sin(a), 8 * std::cos(a),
                                        8 * std::sin(a), i % 8 ? 8.0 : 120.0, FLAG_CLEAR};
    }
    for (int32_t i = 0; i < BLAST_RING_CAPACITY; ++i) {
        *world.blast_rings.add() = BlastRing{10.0 + i * 4.6, 100.0 + (i % 10) * 20, 4.0 * (i % 60), 0xFF000000};
    }
    return world;
}

class FrameFixture : public benchmark::Fixture {
public:
    void SetUp(benchmark::State&) override {
        static bool screen_open = false;
        if (!screen_open) {
            init_screen(480, 320, 0);
            world.background_image = create_image(480, 320, 0xFF87CEEB);
            world.fade_image = create_image(480, 320, 0xFF000000);
            screen_open = true;
        }
        set_effect_sink(nullptr);
        snapshot = crowded_world();
    }
    World snapshot;
};

BENCHMARK_F(FrameFixture, Update)(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        world = snapshot;
        pacer.frame_count = 10;  // a firing, bombing and pile-fire frame
        state.ResumeTiming();
        update_frame(no_input);
        benchmark::DoNotOptimize(world.score);
    }
}

BENCHMARK_F(FrameFixture, UpdateTroopers)(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        world = snapshot;
        pacer.frame_count = 10;
        state.ResumeTiming();
        update_troopers();
        benchmark::DoNotOptimize(world.troopers.count);
    }
}

BENCHMARK_F(FrameFixture, Render)(benchmark::State& state) {
    world = snapshot;
    lock_screen();  // keeps render_frame's unlock from presenting
    for (auto _ : state) {
        render_frame();
        benchmark::ClobberMemory();
    }
    unlock_screen();
}

BENCHMARK_F(FrameFixture, UpdateAndRender)(benchmark::State& state) {
    lock_screen();
    for (auto _ : state) {
        state.PauseTiming();
        world = snapshot;
        pacer.frame_count = 10;
        state.ResumeTiming();
        update_frame(no_input);
        render_frame();
        benchmark::ClobberMemory();
    }
    unlock_screen();
}

}  // namespace
