// SPDX-License-Identifier: Zlib
// Three threads on one stream: this test (the API) creates, plays, changes
// and ends streams while the plug-in's thread mixes and each stream's decoder
// fills the ring. Run under ThreadSanitizer in CI.
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "mp3_support.h"

namespace {

using namespace mp3test;

std::atomic<int32_t> g_callbacks{0};
void count_buffer(int16_t*, int32_t, int32_t) { g_callbacks.fetch_add(1); }

TEST(Mp3StreamThreads, PlayEndAndRecreateWhileMixing) {
    ::setenv("MP3_PLUGIN_THREAD", "1", 1);
    Engine engine(44100, 2, 512);
    ASSERT_TRUE(engine.ok);
    int32_t effect = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &effect, nullptr), 1);

    const char* files[] = {"s44.mp3", "m22.mp3", "m8.mp3", "empty.mp3", "s48.mp3", "truncated.mp3"};
    std::mt19937 rng(42);
    int drained = 0;
    for (int round = 0; round < 72; ++round) {
        const char* file = files[round % 6];
        ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture(file).c_str()), 1) << round;
        SNX_SET_STREAMCALLBACK(count_buffer);
        SNX_ENABLE_STREAMCALLBACK();
        ASSERT_EQ(SNX_PLAY_MP3STREAM(0.5f + (round % 3) * 0.5f, (round % 5) * 0.5f - 1.0f), 1);
        SNX_PLAY_WAVE(effect, 1, 1.0f, 0.7f, 0.3f, nullptr);
        SNX_SET_MASTERFILTER(round % 10, 500.0f + 100.0f * (round % 7), (round % 4) * 3.0f, 1.0f, round % 2);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
        SNX_SET_STREAMVOLUME(float(rng() % 300) / 100.0f);
        SNX_SET_STREAMPAN(float(rng() % 300) / 100.0f - 1.5f);
        switch (round % 4) {
            case 0:  // end it at once, possibly while the decoder waits for room
                EXPECT_EQ(SNX_END_MP3STREAM(), 1);
                break;
            case 1:  // play it again while it plays: ended and refused
                EXPECT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.0f), 0);
                break;
            default:  // let it drain by itself (an empty file never does)
                for (int i = 0; i < 2000 && snx_engine.stream.active.load() && file != files[3]; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                drained += snx_engine.stream.active.load() == 0;
                EXPECT_EQ(SNX_END_MP3STREAM(), 1);
        }
        EXPECT_EQ(snx_engine.stream.active.load(), 0);
    }
    EXPECT_GT(drained, 20);
    EXPECT_GT(g_callbacks.load(), 0);
    for (int i = 0; i < SNX_MASTER_FILTERS; ++i) SNX_DISABLE_MASTERFILTER(i);
}

}  // namespace
