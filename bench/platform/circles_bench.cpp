// SPDX-License-Identifier: Zlib
// draw_circle in the shapes a busy frame of the game draws: trooper heads
// with their canopy arcs, and the small dots of blast rings.
#include <benchmark/benchmark.h>

#include <numbers>
#include <random>
#include <vector>

#include "platform/runtime.h"

namespace {

constexpr int W = 480, H = 320;

struct Spot {
    float x, y;
};

std::vector<Spot> spots(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> across(0.0f, float(W)), down(0.0f, float(H));
    std::vector<Spot> out(n);
    for (Spot& s : out) s = {across(rng), down(rng)};
    return out;
}

void report_shapes(benchmark::State& state, int64_t per_iteration) {
    state.counters["shapes/s"] = benchmark::Counter(double(state.iterations() * per_iteration), benchmark::Counter::kIsRate);
}

// 512 troopers: a head circle of radius 4 and a canopy arc of radius 10 over
// the upper half.
void BM_TrooperHeadsAndCanopies(benchmark::State& state) {
    Image* target = create_image(W, H, 0xFF000000u);
    const std::vector<Spot> at = spots(512, 1);
    for (auto _ : state) {
        for (const Spot& s : at) {
            draw_circle(target, s.x, s.y - 6, 4, 0xFF00A000u);
            draw_circle(target, s.x, s.y - 11, 10, 0xFF00A000u, 1.0f, 0.0f, std::numbers::pi_v<float>);
        }
        benchmark::DoNotOptimize(target->pixels[0]);
        benchmark::ClobberMemory();
    }
    report_shapes(state, 2 * 512);
    destroy_image(target);
}
BENCHMARK(BM_TrooperHeadsAndCanopies);

// 3,200 filled dots of radius 2 at the default aspect.
void BM_BlastRingDots(benchmark::State& state) {
    Image* target = create_image(W, H, 0xFF000000u);
    const std::vector<Spot> at = spots(3200, 2);
    for (auto _ : state) {
        for (const Spot& s : at) draw_circle(target, s.x, s.y, 2, 0xFFFFC000u, 0.0f, 0.0f, 6.283185307179586f, true);
        benchmark::DoNotOptimize(target->pixels[0]);
        benchmark::ClobberMemory();
    }
    report_shapes(state, 3200);
    destroy_image(target);
}
BENCHMARK(BM_BlastRingDots);

// Large outlines and filled half discs, where the rows are long.
void BM_LargeOutlinesAndHalfDiscs(benchmark::State& state) {
    Image* target = create_image(W, H, 0xFF000000u);
    const std::vector<Spot> at = spots(32, 3);
    for (auto _ : state) {
        for (const Spot& s : at) {
            draw_circle(target, s.x, s.y, 60, 0xFF4080FFu, 0.5f);
            draw_circle(target, s.x, s.y, 40, 0xFF4080FFu, 1.0f, 0.0f, std::numbers::pi_v<float>, true);
        }
        benchmark::DoNotOptimize(target->pixels[0]);
        benchmark::ClobberMemory();
    }
    report_shapes(state, 2 * 32);
    destroy_image(target);
}
BENCHMARK(BM_LargeOutlinesAndHalfDiscs);

}  // namespace
