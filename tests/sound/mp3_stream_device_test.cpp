// SPDX-License-Identifier: Zlib
// The stream and the device it plays on: a repeated SNX_INIT while the stream
// plays moves it to the new device's sizes, a refused one ends it and leaves
// nothing running, and fill calls smaller than the announced buffer size
// still take every byte of it.
#include <chrono>
#include <thread>

#include "mp3_support.h"
#include "sound/plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_mixer.h"
#include "sound/snx_waves.h"

namespace {

using namespace mp3test;

std::vector<int16_t> g_taken;
std::vector<int32_t> g_frames;  // the frame count of every stream callback

void collect(int16_t* samples, int32_t channels, int32_t frames) {
    g_taken.insert(g_taken.end(), samples, samples + static_cast<size_t>(frames) * channels);
    g_frames.push_back(frames);
}

// One mixing pass of `bytes` (the opened buffer size when -1) into a buffer
// of exactly that size, so that the sanitizer sees any write past it.
void pass_of(int32_t bytes = -1) {
    Plugin* p = snx_selected_plugin();
    const int32_t size = bytes < 0 ? p->buffersize : bytes;
    std::vector<uint8_t> out(static_cast<size_t>(size));
    const int32_t announced = p->buffersize;
    p->buffer = out.data();
    p->buffersize = size;
    snx_fill_buffer(p);
    p->buffersize = announced;
}

// Passes until the stream has released itself; false if it never does.
bool play_out(int32_t bytes = -1, int max_passes = 100000) {
    for (int i = 0; i < max_passes && snx_engine.stream.active.load(); ++i) {
        const int32_t before = snx_engine.stream.buffers_taken.load();
        pass_of(bytes);
        if (snx_engine.stream.buffers_taken.load() == before)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return !snx_engine.stream.active.load();
}

// Passes until the stream has given `n` more buffers.
void take_buffers(int32_t n) {
    const int32_t until = snx_engine.stream.buffers_taken.load() + n;
    for (int i = 0; i < 100000 && snx_engine.stream.buffers_taken.load() < until; ++i) {
        pass_of();
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

void start_stream(const char* file) {
    g_taken.clear();
    g_frames.clear();
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture(file).c_str()), 1);
    ASSERT_EQ(SNX_SET_STREAMCALLBACK(collect), 1);
    ASSERT_EQ(SNX_ENABLE_STREAMCALLBACK(), 1);
    ASSERT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.0f), 1);
}

TEST(Mp3StreamDevice, RepeatedInitWhileTheStreamPlaysMovesItToTheNewSizes) {
    struct Case {
        int32_t rate, channels, frames;
    };
    const Case cases[] = {
        {44100, 2, 4096},  // larger: the old stream buffer would overflow
        {44100, 2, 512},   // smaller: the old ring would stall
        {22050, 1, 333},   // another format and an odd size
        {48000, 2, 2048},  // another rate, the same buffer size
        {44100, 2, 2048},  // the same device again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.channels) + "/" + std::to_string(c.frames));
        Engine engine(44100, 2, 2048);
        ASSERT_TRUE(engine.ok);
        int32_t wave = -1;
        int16_t* samples = nullptr;
        ASSERT_EQ(SNX_CREATE_WAVE(44100, &wave, &samples), 1);
        for (int i = 0; i < 44100 * 2; ++i) samples[i] = int16_t(i);
        ASSERT_EQ(SNX_PLAY_WAVE(wave, 100, 1.0f, 1.0f, 0.0f, nullptr), 1);
        start_stream("s44_10s.mp3");
        take_buffers(20);
        const size_t before = g_taken.size();
        ASSERT_GT(before, 0u);

        ASSERT_EQ(SNX_INIT(c.rate, c.channels, 3, c.frames, -1), 1);
        EXPECT_EQ(snx_engine.stream.active.load(), 1);
        EXPECT_EQ(snx_engine.stream.streambuffer_size, snx_selected_plugin()->buffersize + 512);
        g_frames.clear();
        // The rest of the ten seconds plays out on the new device, in its buffers.
        ASSERT_TRUE(play_out());
        ASSERT_FALSE(g_frames.empty());
        for (int32_t f : g_frames) ASSERT_EQ(f, snx_selected_plugin()->buffersize >> c.channels);
        const double seconds = double(g_taken.size() - before) / c.channels / c.rate;
        EXPECT_GT(seconds, 8.5);
        EXPECT_LT(seconds, 10.0);
        EXPECT_TRUE(snx_wave_valid(wave));
    }
}

TEST(Mp3StreamDevice, RefusedRepeatedInitEndsTheStreamAndLeavesNothingRunning) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(1000, &wave, &samples), 1);
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &wave, nullptr), 1);
    start_stream("s44_10s.mp3");
    take_buffers(5);

    EXPECT_EQ(SNX_INIT(44100, 2, 3, 0, -1), 0);  // the test plug-in refuses 0 frames
    EXPECT_EQ(snx_engine.initialised.load(), 0);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
    EXPECT_EQ(snx_engine.stream.active.load(), 0);
    EXPECT_FALSE(snx_engine.stream.thread.joinable());
    EXPECT_EQ(snx_engine.stream.file, nullptr);
    EXPECT_EQ(SNX_STOP(), 1);

    // The waves stay for the next device ...
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 1024, -1), 1);
    EXPECT_TRUE(snx_wave_valid(wave));
    start_stream("s44.mp3");
    EXPECT_EQ(SNX_INIT(44100, 2, 3, 0, -1), 0);
    // ... and SNX_EXIT releases them after a refused call too.
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_EQ(snx_engine.wave_count.load(), 0);
    EXPECT_TRUE(snx_engine.waves.empty());
    EXPECT_EQ(snx_engine.stream.ring_start, nullptr);
}

TEST(Mp3StreamDevice, FillCallsSmallerThanTheBufferSizeTakeTheWholeStream) {
    struct Case {
        int32_t channels, frames, call_bytes;
    };
    const Case cases[] = {
        {2, 2048, 600 * 4},   // wraps inside the ring every few calls
        {2, 2048, 4},         // one frame at a time
        {2, 1000, 999 * 4},   // one frame short
        {1, 1001, 333 * 2},   // mono
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + "/" + std::to_string(c.frames) + " in calls of " +
                     std::to_string(c.call_bytes));
        Engine engine(44100, c.channels, c.frames);
        ASSERT_TRUE(engine.ok);
        start_stream("s44.mp3");
        ASSERT_TRUE(play_out(c.call_bytes, 2000000));
        std::vector<int16_t> want = expected_ring(fixture("s44.mp3"), 44100, c.channels);
        ASSERT_GE(g_taken.size(), want.size());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), g_taken.begin()));
        // Past the stream's end only the padding: silence.
        for (size_t i = want.size(); i < g_taken.size(); ++i) ASSERT_EQ(g_taken[i], 0) << i;
        EXPECT_LT(g_taken.size() - want.size(), size_t(c.frames) * c.channels + c.call_bytes / 2);
    }
}

}  // namespace
