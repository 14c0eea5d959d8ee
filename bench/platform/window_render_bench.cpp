// SPDX-License-Identifier: Zlib
// What showing the game's frames costs the process, per SDL render driver
// and window scale, in a real window: a full 480x320 frame drawn and shown
// 30 times a second (a game) and 25 times (the title menu's shortest
// modal pass), two seconds each. Reports the process CPU time (every thread,
// a software GL's own included) as a percentage of one core, and the driver
// the window got. "auto" is the runtime's own choice. Needs a display: run
// it under xvfb-run -s "-screen 0 1920x1080x24", where the GL is Mesa's
// llvmpipe.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "platform/runtime.h"

namespace {

const char* const kDrivers[] = {"auto", "opengl", "opengles2", "software"};

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_ShowFrames(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return state.SkipWithError("no display: run under xvfb-run");
    const std::string driver = kDrivers[state.range(0)];
    const int32_t scale = static_cast<int32_t>(state.range(1));
    const int32_t rate = static_cast<int32_t>(state.range(2));
    // A driver named is taken as SDL takes it, its software renderer going
    // through a GL texture where a GL is there; "auto" is left to the runtime.
    if (driver == "auto") {
        unsetenv("SDL_RENDER_DRIVER");
        unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
    } else {
        setenv("SDL_RENDER_DRIVER", driver.c_str(), 1);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
    }
    set_window_preferences(scale, false);
    open_window(480, 320, 0);
    if (window_render_driver() == "none" || window_render_driver().empty())
        return state.SkipWithError("no window");
    if (window_scale() != scale) return state.SkipWithError("the desktop is too small for this scale");
    const auto period = std::chrono::duration<double>(1.0 / rate);
    double cpu = 0, wall = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        auto next = t0;
        for (int i = 0; i < 2 * rate; ++i) {
            lock_screen();
            // A frame that changes everywhere, as the game's scene does.
            draw_line(nullptr, 0, 0, 479, 319, 0xFF000000u | static_cast<uint32_t>(frames * 0x010203),
                      LineKind::filled_box);
            draw_circle(nullptr, 240, 160, 100, 0xFFFFFFFFu);
            unlock_screen();
            read_key();  // the window's events, as every pass reads them
            ++frames;
            next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
        cpu += cpu_seconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    state.counters["cpu_ms_per_frame"] = 1e3 * cpu / static_cast<double>(frames);
    state.SetLabel(window_render_driver());
    close_window();
}

void Cases(benchmark::internal::Benchmark* b) {
    for (int64_t driver = 0; driver < 4; ++driver)
        for (int64_t scale = 1; scale <= 3; ++scale)
            for (int64_t rate : {30, 25}) b->Args({driver, scale, rate});
}

BENCHMARK(BM_ShowFrames)->ArgNames({"driver", "scale", "per_s"})->Apply(Cases)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
