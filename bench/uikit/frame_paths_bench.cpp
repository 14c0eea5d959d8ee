// SPDX-License-Identifier: Zlib
// The per-frame paths: full-window put_image in blend and keyed modes, the
// row workers one by one, and a 20-character draw_text with its bars.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "platform/pixel_rows.h"
#include "uikit/uikit.h"

namespace {

// Measures pixel and text drawing throughput with Google Benchmark. The pixel benchmarks build
// their images from fixed seeds before the timed loop and destroy them after it, so only the
// drawing is timed. The target is not restored between iterations: each pass draws over the result
// of the last. The text benchmark needs a screen and a font set up first, and releases both at the
// end.
constexpr int W = 480, H = 320;

Image* noisy_image(uint32_t seed, bool with_keys) {
    Image* img = create_image(W, H, 0);
    std::mt19937 rng(seed);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint32_t p = rng() | 0xFF000000u;
            // About one pixel in eight becomes opaque magenta; without keys the && skips this
            // second draw, so the same seed then gives a different sequence.
            if (with_keys && rng() % 8 == 0) p = 0xFFFF00FFu;
            // The pitch is in bytes, so dividing by 4 gives the row step in 32-bit pixels, even
            // where rows are padded.
            img->pixels[y * img->pitch / 4 + x] = p;
        }
    return img;
}

void report_pixels(benchmark::State& state, int64_t per_iteration) {
    state.counters["pixels/s"] = benchmark::Counter(double(state.iterations() * per_iteration), benchmark::Counter::kIsRate);
}

void BM_PutImageFullWindow(benchmark::State& state, PutMode mode, int32_t level) {
    Image* target = noisy_image(1, false);
    Image* source = noisy_image(2, true);
    for (auto _ : state) {
        put_image(target, 0, 0, source, mode, level);
        benchmark::DoNotOptimize(target->pixels[0]);
        benchmark::ClobberMemory();
    }
    report_pixels(state, W * H);
    destroy_image(target);
    destroy_image(source);
}
BENCHMARK_CAPTURE(BM_PutImageFullWindow, blend_level_80, PutMode::blend, 80);
BENCHMARK_CAPTURE(BM_PutImageFullWindow, keyed_transparent, PutMode::transparent, 0);
BENCHMARK_CAPTURE(BM_PutImageFullWindow, alpha, PutMode::alpha, 0);

void BM_BlendRow(benchmark::State& state, const PixelRowWorkers* workers) {
    Image* target = noisy_image(3, false);
    Image* source = noisy_image(4, true);
    // 480 * 320 = 153600 pixels; this matches the image exactly only when the pitch is 480 * 4 =
    // 1920 bytes.
    const int n = W * H;  // the whole window as one long row
    for (auto _ : state) {
        workers->blend(target->pixels, source->pixels, n, 81);
        benchmark::ClobberMemory();
    }
    report_pixels(state, n);
    destroy_image(target);
    destroy_image(source);
}
BENCHMARK_CAPTURE(BM_BlendRow, plain, &plain_pixel_rows);
BENCHMARK_CAPTURE(BM_BlendRow, sse2, &vector_pixel_rows);
BENCHMARK_CAPTURE(BM_BlendRow, avx2, &avx2_pixel_rows);

void BM_DrawText20(benchmark::State& state) {
    // The final 0 keeps a driver already set in the environment; this must come before init_screen
    // to have effect.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    init_screen(W, H, 0);
    load_font("data\\font.bmp", GAME_GLYPHS);
    const std::string text = " Score 1234567890 AB";  // 20 characters
    for (auto _ : state) {
        draw_text(text, TEXT_CENTRE, 4, 255, -1);
        benchmark::ClobberMemory();
    }
    state.counters["chars/s"] = benchmark::Counter(double(state.iterations() * text.size()), benchmark::Counter::kIsRate);
    free_font();
    close_window();
}
BENCHMARK(BM_DrawText20);

}  // namespace
