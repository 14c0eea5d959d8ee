// SPDX-License-Identifier: Zlib
#include "uikit/screen.h"

#include <cmath>

#include "uikit/high_scores.h"
#include "uikit/music.h"

ScreenState screen;
FramePacer pacer;

namespace {

// Nearest integer, halves to even (the default rounding mode).
int32_t round_half_even(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

constexpr double SPIN_MARGIN_MS = 0.25;

}  // namespace

Image* init_screen(int32_t width, int32_t height, int32_t flags) {
    screen.screen_width = width;
    screen.screen_height = height;
    open_window(width, height, flags);
    screen.half_width = round_half_even(width / 2.0);
    screen.half_height = round_half_even(height / 2.0);
    seed_random(now_seconds());
    destroy_image(screen.backdrop);
    screen.backdrop = create_image(width, height, 0xFFFFFFFFu);
    return screen.backdrop;
}

void shutdown_screen() {
    destroy_image(screen.backdrop);
    screen.backdrop = nullptr;
    save_high_scores();
    stop_music();
}

void start_frame_pacer(int32_t rate) {
    pacer.frame_count = 0;
    pacer.frame_rate = rate;
    pacer.frame_origin = now_seconds() + 0.1;
}

int32_t wait_frame(int32_t sleep) {
    ++pacer.frame_count;
    int32_t checks = 0;
    if (!(pacer.frame_rate > 0.0)) return checks;  // a pacer never started would wait forever
    for (;;) {
        const double now = now_seconds();
        const double ahead = pacer.frame_count - (now - pacer.frame_origin) * pacer.frame_rate;  // in frames
        if (ahead <= 0) return checks;
        ++checks;
        // Sleeps overshoot by a fraction of a millisecond (more on a busy
        // machine), so the last millisecond or so is watched, not slept.
        const int32_t ms = static_cast<int32_t>(ahead / pacer.frame_rate * 1000.0 - SPIN_MARGIN_MS);
        if (ms >= 1) sleep_ms(ms);
        else if (sleep) sleep_ms(1);
    }
}

void rebase_frame_pacer() {
    if (pacer.frame_rate > 0.0) pacer.frame_origin = now_seconds() - pacer.frame_count / pacer.frame_rate;
}
