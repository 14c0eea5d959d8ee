// SPDX-License-Identifier: Zlib
// The mixer on the plug-in's thread (the loop test plug-in calls fill back to
// back) while this thread plays, changes and destroys sounds and waves as
// fast as it can. Run under ThreadSanitizer in CI: no race, no crash, and no
// voice lost.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_sounds.h"
#include "support/test_plugins.h"

namespace {

std::atomic<int32_t> callbacks{0};
void count_callback(int16_t*, int32_t, int32_t) { callbacks.fetch_add(1, std::memory_order_relaxed); }

TEST(Threads, ApiAgainstARunningMixer) {
    snx_engine_reset();
    // A kept sound on a long looping wave plays throughout and is never lost.
    int32_t keeper = -1;
    ASSERT_TRUE(support::start_on_loop_plugin(&keeper));

    std::mt19937 rng(7);
    std::vector<int32_t> waves, sounds;
    // At least 1.5 s and more than 1000 rounds, however slowly a loaded
    // machine runs this thread; only an API call that blocks gives up.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    const auto give_up = until + std::chrono::seconds(60);
    int32_t rounds = 0;
    for (auto now = std::chrono::steady_clock::now(); (now < until || rounds <= 1000) && now < give_up;
         now = std::chrono::steady_clock::now()) {
        ++rounds;
        switch (rng() % 10) {
            case 0: {
                int32_t w = -1;
                int16_t* s = nullptr;
                if (SNX_CREATE_WAVE(static_cast<int32_t>(50 + rng() % 3000), &w, &s) == 1) {
                    s[0] = 1000;
                    waves.push_back(w);
                }
                break;
            }
            case 1:
                if (!waves.empty()) {
                    const size_t k = rng() % waves.size();
                    int32_t w = waves[k];
                    SNX_DESTROY_WAVE(&w);
                    waves.erase(waves.begin() + static_cast<long>(k));
                }
                break;
            case 2:
            case 3:
                if (!waves.empty()) {
                    const int32_t w = waves[rng() % waves.size()];
                    const float speed = (rng() % 2 ? 1.0f : -1.0f) * static_cast<float>(rng() % 400) / 100.0f;
                    if (rng() % 2) {
                        int32_t s = -1;
                        if (SNX_PLAY_WAVE(w, static_cast<int32_t>(rng() % 3), speed, 0.7f, 0.3f, &s)) sounds.push_back(s);
                    } else {
                        SNX_PLAY_WAVE(w, 1, speed, 0.7f, -0.3f, nullptr);
                    }
                }
                break;
            case 4:
                if (!sounds.empty()) {
                    const int32_t s = sounds[rng() % sounds.size()];
                    SNX_SET_SOUNDSPEED(s, static_cast<float>(rng() % 300) / 100.0f - 1.5f);
                    SNX_SET_SOUNDVOLUME(s, static_cast<float>(rng() % 200) / 100.0f);
                    SNX_SET_SOUNDPAN(s, static_cast<float>(rng() % 200) / 100.0f - 1.0f);
                }
                break;
            case 5:
                if (!sounds.empty()) {
                    const int32_t s = sounds[rng() % sounds.size()];
                    SNX_SET_SOUNDLOOPS(s, static_cast<int32_t>(rng() % 4));
                    SNX_SET_SOUNDMUTED(s, static_cast<int32_t>(rng() % 2));
                    SNX_SET_SOUNDPAUSED(s, static_cast<int32_t>(rng() % 4 == 0));
                }
                break;
            case 6:
                if (!sounds.empty()) SNX_PLAY_SOUND(sounds[rng() % sounds.size()], 2);
                if (!sounds.empty()) {
                    // Voices with a callback keep their own buffer; the others take the fused path.
                    const int32_t s = sounds[rng() % sounds.size()];
                    SNX_SET_SOUNDCALLBACK(s, rng() % 2 ? count_callback : nullptr);
                    SNX_ENABLE_SOUNDCALLBACK(s);
                }
                if (!waves.empty() && rng() % 4 == 0) {
                    // Kept, stopped sounds spread the table over many words of the slot sets.
                    int32_t s = -1;
                    for (int k = 0; k < 40; ++k)
                        if (SNX_CREATE_SOUND(waves[rng() % waves.size()], &s)) sounds.push_back(s);
                }
                break;
            case 7:
                if (!sounds.empty()) {
                    const size_t k = rng() % sounds.size();
                    int32_t s = sounds[k];
                    SNX_DESTROY_SOUND(&s);
                    sounds.erase(sounds.begin() + static_cast<long>(k));
                }
                break;
            case 8:
                SNX_SET_MAXCHANNELS(static_cast<int32_t>(1 + rng() % 300));
                SNX_SET_MASTERVOLUME(static_cast<float>(rng() % 150) / 100.0f);
                break;
            default:
                SNX_GET_PLAYINGSOUNDS();
                SNX_GET_PLAYEDBYTES();
                break;
        }
        // Sounds whose wave was destroyed, or that were freed, drop out.
        for (size_t k = 0; k < sounds.size();)
            if (!snx_sound_valid(sounds[k]))
                sounds.erase(sounds.begin() + static_cast<long>(k));
            else
                ++k;
    }
    SNX_SET_MAXCHANNELS(256);
    uint8_t *start = nullptr, *position = nullptr;
    ASSERT_TRUE(snx_sound_valid(keeper));
    int32_t loops = 0;
    ASSERT_EQ(SNX_GET_SOUNDLOOPS(keeper, &loops), 1);
    EXPECT_GT(loops, 0);
    // Still advancing.
    SNX_GET_SOUNDPOINTERS(keeper, &start, &position, nullptr, nullptr, nullptr);
    const int32_t before = SNX_GET_PLAYEDBYTES();
    while (SNX_GET_PLAYEDBYTES() - before < 8 * 1024) {
    }
    uint8_t* later = nullptr;
    SNX_GET_SOUNDPOINTERS(keeper, nullptr, &later, nullptr, nullptr, nullptr);
    EXPECT_NE(later, position);
    EXPECT_GT(rounds, 1000);
    EXPECT_EQ(SNX_EXIT(), 1);
    snx_engine_reset();
}

// A sound that is stopped, paused, muted, silenced, destroyed or loses its
// wave while passes run is not heard in any pass that starts after the call
// returned: its samples (a
// value nothing else plays) never reach the device buffer again.
constexpr int16_t marker = 12345;
std::atomic<uint32_t> forbidden_from{UINT_MAX};
std::atomic<int32_t> stale{0}, heard{0};

void watch_output(int16_t* s, int32_t channels, int32_t frames) {
    const uint32_t pass = snx_engine.pass_serial.load(std::memory_order_acquire);
    bool found = false;
    for (int32_t i = 0; i < channels * frames && !found; ++i) found = s[i] == marker;
    if (!found) return;
    heard.fetch_add(1, std::memory_order_relaxed);
    if (pass >= forbidden_from.load(std::memory_order_acquire)) stale.fetch_add(1, std::memory_order_relaxed);
}

TEST(Threads, EndedAndDestroyedVoicesAreNeverHeardAgain) {
    snx_engine_reset();
    support::use_test_plugin("loop");
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 256, -1), 1);
    ASSERT_EQ(SNX_SET_MASTERCALLBACK(watch_output), 1);
    ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
    std::mt19937 rng(11);
    int32_t unheard = 0;
    for (int32_t round = 0; round < 60; ++round) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int32_t w = -1, s = -1;
        int16_t* samples = nullptr;
        ASSERT_EQ(SNX_CREATE_WAVE(4096, &w, &samples), 1);
        for (int i = 0; i < 2 * 4096; ++i) samples[i] = marker;
        forbidden_from = UINT_MAX;
        ASSERT_EQ(SNX_PLAY_WAVE(w, 1000, 1.0f, 1.0f, 0.0f, &s), 1);
        if (rng() % 2) {
            SNX_SET_SOUNDCALLBACK(s, count_callback);
            SNX_ENABLE_SOUNDCALLBACK(s);
        }
        // Let it be heard for a moment.
        const int32_t before = heard.load();
        while (heard.load() == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        if (heard.load() == before) ++unheard;
        switch (rng() % 6) {
            case 0: SNX_DESTROY_SOUND(&s); break;
            case 1: SNX_DESTROY_WAVE(&w); break;
            case 2: SNX_SET_SOUNDPAUSED(s, 1); break;
            case 3: SNX_SET_SOUNDMUTED(s, 1); break;
            case 4: SNX_SET_SOUNDVOLUME(s, 0.0f); break;
            default: SNX_SET_SOUNDLOOPS(s, 0); break;
        }
        // Passes that start from now on must not carry it.
        const uint32_t now = snx_engine.pass_serial.load(std::memory_order_acquire);
        forbidden_from = (now & 1) ? now + 2 : now + 1;
        const uint32_t wait_until = now + 6;
        while (snx_engine.pass_serial.load() < wait_until) std::this_thread::yield();
        forbidden_from = UINT_MAX;
        if (s >= 0) SNX_DESTROY_SOUND(&s);
        if (w >= 0) SNX_DESTROY_WAVE(&w);
    }
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(unheard, 0);  // every round played its voice before stopping it
    EXPECT_EQ(SNX_EXIT(), 1);
    snx_engine_reset();
}

}  // namespace
