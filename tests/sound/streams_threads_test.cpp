// SPDX-License-Identifier: Zlib
// Streamed sounds with the three threads they meet: the plug-in's output
// thread mixing, the decoder thread, and callers seeking, pausing, looping,
// fading, destroying and opening streams meanwhile (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/mp3_engine.h"
#include "sound/snx.h"

namespace {

std::string format_file(const std::string& name) { return std::string(FORMAT_FIXTURE_DIR "/") + name; }

std::atomic<int32_t> g_ends{0};
void count_end(int32_t, void*) { g_ends.fetch_add(1); }

TEST(StreamThreads, CallersChangeStreamsWhileTheyPlay) {
    ::setenv("MP3_PLUGIN_THREAD", "1", 1);
    mp3test::Engine e(44100, 2, 256);
    ASSERT_TRUE(e.ok);
    const char* files[] = {"s44.ogg", "s44.flac", "s44.mp3", "pcm24.wav"};
    std::vector<int32_t> sounds;
    for (int32_t k = 0; k < 8; ++k) {
        int32_t s = -1;
        ASSERT_EQ(SNX_OPEN_STREAM(format_file(files[k % 4]).c_str(), &s), 1) << SNX_GET_LASTERROR();
        SNX_SET_SOUNDENDCALLBACK(s, count_end, nullptr);
        ASSERT_EQ(SNX_PLAY_SOUND(s, 2), 1);
        sounds.push_back(s);
    }
    // Two callers at once, each on its own half of the streams.
    auto caller = [&](int32_t first) {
        for (int32_t round = 0; round < 40; ++round) {
            for (int32_t k = first; k < 8; k += 2) {
                const int32_t s = sounds[static_cast<size_t>(k)];
                switch ((round + k) % 6) {
                    case 0: SNX_SEEK_SOUND(s, 0.1 * (round % 9)); break;
                    case 1: SNX_SET_SOUNDPAUSED(s, round & 1); break;
                    case 2: SNX_FADE_SOUND(s, 0.5f, 30.0f, 0); break;
                    case 3: SNX_SET_SOUNDSPEED(s, 0.75f + 0.1f * (round % 5)); break;
                    case 4: SNX_PLAY_SOUND(s, 3); break;
                    default: SNX_SET_SOUNDLOOPS(s, 1 + round % 3); break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    };
    std::thread a(caller, 0), b(caller, 1);
    a.join();
    b.join();
    // A stream destroyed and another opened while the rest play.
    int32_t gone = sounds[0];
    EXPECT_EQ(SNX_DESTROY_SOUND(&gone), 1);
    EXPECT_EQ(SNX_OPEN_STREAM(format_file("s44.opus").c_str(), &sounds[0]), 1);
    SNX_PLAY_SOUND(sounds[0], 1);
    // Everything plays out: every sound ends with its report.
    for (int32_t s : sounds) SNX_SET_SOUNDLOOPS(s, 1), SNX_SET_SOUNDPAUSED(s, 0), SNX_SET_SOUNDSPEED(s, 4.0f);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto any_playing = [&] {
        for (int32_t s : sounds) {
            int32_t on = 0;
            if (SNX_IS_SOUNDPLAYING(s, &on) == 1 && on == 1) return true;
        }
        return false;
    };
    while (any_playing() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(any_playing());
    EXPECT_GE(g_ends.load(), 7);
    for (int32_t s : sounds) EXPECT_EQ(SNX_DESTROY_SOUND(&s), 1);
}

}  // namespace
