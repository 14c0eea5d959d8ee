// SPDX-License-Identifier: Zlib
// A long unattended run: 100,000 frames of the autopilot at a score that
// floods the sky (every family at or near capacity), drawn every frame.
// A game that ends runs on for 100 seconds, filling the sky with troopers,
// before the next begins. No crash, no leak (the sanitizer
// build runs it too), and the process does not grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "game/autopilot.h"
#include "game/frame.h"
#include "game/render.h"
#include "game/world.h"
#include "platform/runtime.h"
#include "sanitized.h"
#include "uikit/screen.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif
#else
constexpr bool address_sanitizer = false;
#endif

long resident_kib() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

bool finite_world() {
    for (const Trooper& t : world.troopers)
        if (!std::isfinite(t.x) || !std::isfinite(t.y)) return false;
    for (const Bomb& b : world.bombs)
        if (!std::isfinite(b.x) || !std::isfinite(b.y)) return false;
    for (const Missile& m : world.missiles)
        if (!std::isfinite(m.x) || !std::isfinite(m.y)) return false;
    return std::isfinite(world.wind);
}

TEST(SoakTest, HundredThousandFloodedFramesRunInFixedMemory) {
    // SKY_SOAK_FRAMES shortens the run when looking into a failure. Under
    // sanitizers a fifth of the run: many games still, at their pace.
    const char* frames_env = std::getenv("SKY_SOAK_FRAMES");
    const int32_t FRAMES = frames_env ? std::atoi(frames_env) : kSanitized ? 20000 : 100000;
    constexpr int32_t FLOOD_SCORE = 1000;
    init_screen(480, 320, 0);
    world.background_image = create_image(480, 320, 0xFF87CEEB);
    world.fade_image = create_image(480, 320, 0xFF000000);
    seed_random(2024);

    auto start_game = [] {
        new_game();
        world.score = FLOOD_SCORE;
    };
    start_game();
    lock_screen();
    int32_t games = 1, most_troopers = 0;
    long settled_kib = 0;
    for (int32_t frame = 0; frame < FRAMES; ++frame) {
        update_frame(autopilot_input);
        render_frame();
        // Drawn every frame inside an outer lock, shown every 100th: the
        // present is the runtime's, and headless it costs more than the
        // whole frame.
        if (frame % 100 == 0) {
            unlock_screen();
            lock_screen();
        }
        ++pacer.frame_count;
        most_troopers = std::max(most_troopers, world.troopers.count);
        if (world.game_over && world.game_over_counter > 3000) {
            start_game();
            ++games;
        }
        if (frame % 1000 == 0) {
            ASSERT_TRUE(finite_world()) << "frame " << frame;
        }
        if (frame == std::min(5000, FRAMES / 2)) settled_kib = resident_kib();
    }
    unlock_screen();
    const long end_kib = resident_kib();
    std::printf("soak: %lld frames shown\n", static_cast<long long>(presented_frames()));
    std::printf("soak: %d games, up to %d troopers, resident %ld KiB after 5000 frames, %ld KiB at the end\n", games,
                most_troopers, settled_kib, end_kib);
    EXPECT_GT(games, 1);
    EXPECT_GE(most_troopers, 300) << "the sky was not flooded";
    // Under AddressSanitizer freed memory waits in quarantine and the
    // resident size grows by design; there its leak check has the word.
    if (!address_sanitizer) {
        EXPECT_LT(end_kib - settled_kib, 1024) << "memory grew during the run";
    }
    destroy_image(world.background_image);
    destroy_image(world.fade_image);
}

}  // namespace
