// SPDX-License-Identifier: Zlib
// 300 paced frames of a real game on SDL's dummy video driver, as the game
// loop runs them: update, draw, wait for the pacer. Reports the process CPU
// time per frame and the distribution of the intervals between frames; the
// wall time is fixed by the 30 Hz pacer, so the interest is in the counters.
// A second case does the same for a modal screen's passes (the title menu).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "game/effects.h"
#include "game/frame.h"
#include "game/render.h"
#include "game/world.h"
#include "platform/runtime.h"
#include "uikit/dialog.h"
#include "uikit/screen.h"
#include "uikit/text.h"

namespace {

constexpr int FRAMES = 300;

void no_input() {}

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void open_screen() {
    static bool open = false;
    if (open) return;
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    init_screen(480, 320, 0);
    load_font("data\\font.bmp", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]!?");
    world.background_image = create_image(480, 320, 0xFF87CEEB);
    world.fade_image = create_image(480, 320, 0xFF000000);
    set_effect_sink(nullptr);
    open = true;
}

void report(benchmark::State& state, const std::vector<double>& intervals, double cpu) {
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[static_cast<size_t>(q * (sorted.size() - 1) + 0.5)] * 1e3; };
    state.counters["cpu_ms_per_frame"] = cpu * 1e3 / intervals.size();
    state.counters["cpu_percent"] = 100.0 * cpu / (sorted.empty() ? 1.0 : [&] {
        double sum = 0;
        for (double v : intervals) sum += v;
        return sum;
    }());
    state.counters["interval_median_ms"] = at(0.5);
    state.counters["interval_p99_ms"] = at(0.99);
    state.counters["interval_max_ms"] = sorted.back() * 1e3;
}

void BM_PacedGameFrames(benchmark::State& state) {
    open_screen();
    for (auto _ : state) {
        seed_random(3);
        new_game();
        world.score = 300;  // a busy sky
        std::vector<double> intervals;
        intervals.reserve(FRAMES);
        // Settle on the schedule first, so the pacer's 0.1 s lead-in is not counted.
        for (int i = 0; i < 5; ++i) {
            update_frame(no_input);
            render_frame();
            wait_frame(0);
        }
        double last = now_seconds();
        const double cpu0 = cpu_seconds();
        for (int i = 0; i < FRAMES; ++i) {
            update_frame(no_input);
            render_frame();
            wait_frame(0);
            const double t = now_seconds();
            intervals.push_back(t - last);
            last = t;
        }
        report(state, intervals, cpu_seconds() - cpu0);
    }
}
BENCHMARK(BM_PacedGameFrames)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The title menu for as long as 300 frames take, scripted to confirm at the end.
void BM_ModalScreen(benchmark::State& state) {
    open_screen();
    for (auto _ : state) {
        std::vector<double> intervals;
        double last = now_seconds();
        const double end = last + FRAMES / 30.0;
        double cpu0 = cpu_seconds();
        set_sleep_hook([&](int32_t) {
            const double t = now_seconds();
            intervals.push_back(t - last);
            last = t;
            if (t >= end && pending_keys() == 0) inject_key("\r");
        });
        menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0);
        set_sleep_hook({});
        const double cpu = cpu_seconds() - cpu0;
        report(state, intervals, cpu);
    }
}
BENCHMARK(BM_ModalScreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
