// SPDX-License-Identifier: Zlib
// Three threads on one stream: this test (the API) creates, plays, changes
// and ends streams while the plug-in's thread mixes and each stream's decoder
// fills the ring. Run under ThreadSanitizer in CI.
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "mp3_support.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_filter.h"
#include "sound/snx_waves.h"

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

// SNX_INIT again and again while a stream and sounds play on the plug-in's
// thread: every device size the stream moves to, and refused requests.
TEST(Mp3StreamThreads, RepeatedInitWhileAStreamPlays) {
    ::setenv("MP3_PLUGIN_THREAD", "1", 1);
    Engine engine(44100, 2, 512);
    ASSERT_TRUE(engine.ok);
    int32_t effect = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &effect, nullptr), 1);
    struct Device {
        int32_t rate, channels, frames;
    };
    const Device devices[] = {{44100, 2, 2048}, {22050, 1, 333}, {44100, 2, 0}, {48000, 2, 1024}, {44100, 2, 512}};
    std::mt19937 rng(7);
    for (int round = 0; round < 30; ++round) {
        if (!snx_engine.stream.active.load()) {
            ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture(round % 3 ? "s44_10s.mp3" : "s44.mp3").c_str()), 1);
            SNX_SET_STREAMCALLBACK(count_buffer);
            SNX_ENABLE_STREAMCALLBACK();
            if (round % 4 != 3) {  // else moved before it plays
                ASSERT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.25f), 1);
            }
        }
        SNX_PLAY_WAVE(effect, 1, 1.5f, 0.7f, -0.3f, nullptr);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        const Device& d = devices[round % 5];
        if (d.frames == 0) {
            EXPECT_EQ(SNX_INIT(d.rate, d.channels, 3, d.frames, -1), 0);
            EXPECT_EQ(snx_engine.stream.active.load(), 0);
            EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
            ASSERT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1);
            EXPECT_TRUE(snx_wave_valid(effect));  // kept through the refused call
        } else {
            ASSERT_EQ(SNX_INIT(d.rate, d.channels, 3, d.frames, -1), 1) << round;
        }
    }
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
}

}  // namespace
