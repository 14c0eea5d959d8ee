// SPDX-License-Identifier: Zlib
// Device buffer sizes and the stream's ring: a plug-in whose buffer is not a
// whole number of frames is refused at SNX_INIT (the ring of such buffers
// was written past its end); every size that is taken streams a whole file
// through the ring, also with fill calls smaller than the buffer. Run under
// AddressSanitizer, any write outside the ring fails here.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_plugin.h"
#include "sanitized.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_stream.h"

namespace {

using fake::device;

class StreamRing : public fake::Engine {
protected:
    // One fill call of `bytes`, once the decoder, which runs ahead on its own
    // thread, has them ready (or has finished): each call then takes what it
    // asks for, however loaded the machine is.
    void pump_when_ready(int32_t bytes) {
        const SnxStream& s = snx_engine.stream;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s.decoding.load() && s.ready_bytes.load() < bytes && std::chrono::steady_clock::now() < give_up)
            std::this_thread::yield();
        pump(bytes);
    }

    // Plays `file` through the stream, one fill call of each size in
    // `calls` after the other, until the stream has drained.
    void play_through(const std::string& file, const std::vector<int32_t>& calls) {
        ASSERT_EQ(SNX_CREATE_MP3STREAM(file.c_str()), 1) << SNX_GET_LASTERROR();
        ASSERT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.5f), 1) << SNX_GET_LASTERROR();
        int64_t passes = 0;
        for (; snx_engine.stream.active.load() && passes < 2000000; ++passes)
            pump_when_ready(calls[static_cast<size_t>(passes) % calls.size()]);
        EXPECT_EQ(snx_engine.stream.active.load(), 0) << "still playing after " << passes << " passes";
        EXPECT_GT(snx_engine.stream.buffers_taken.load(), 0);
        EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    }
};

TEST_F(StreamRing, BuffersOfPartFramesAreRefusedAndWholeOnesStream) {
    struct Case {
        int32_t channels;
        int32_t buffersize;
        bool taken;
    };
    // The small sizes make rings of thousands of buffers, so the stream
    // wraps around them many times.
    const Case cases[] = {
        {2, 5, false},   {2, 7, false},   {2, 4097, false}, {2, 4098, false}, {2, 6, false},
        {1, 5, false},   {1, 7, false},   {1, 4097, false}, {1, 3, false},    {2, 2, false},
        {2, 4, true},    {2, 12, true},   {2, 4100, true},  {1, 4, true},     {1, 6, true},
        {1, 4098, true}, {1, 4102, true},
    };
    // The same rate as the device (the frame copy) and another one (the
    // resampling copy).
    const char* const files[] = {MP3_FIXTURE_DIR "/s44.mp3", MP3_FIXTURE_DIR "/m22.mp3"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.buffersize) + " bytes");
        SetUp();
        device.force_buffersize = c.buffersize;
        const int32_t opened = SNX_INIT(44100, c.channels, 3, 1024, -1);
        EXPECT_EQ(opened, c.taken ? 1 : 0);
        if (!c.taken && opened != 1) {
            // The device it opened is closed again, with the reason.
            EXPECT_EQ(device.exit_calls, 1);
            EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), 0);
            EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("device buffer of " + std::to_string(c.buffersize) + " bytes"),
                      std::string::npos)
                << SNX_GET_LASTERROR();
            continue;
        }
        const int32_t frame = c.channels == 1 ? 2 : 4;
        for (const char* file : files) {
            SCOPED_TRACE(file);
            // Whole buffers; then calls of one frame and of odd byte counts
            // between them, as a plug-in may make.
            play_through(file, {c.buffersize});
            if (kSanitized && c.buffersize < 100) continue;  // the small rings take many passes
            std::vector<int32_t> calls = {c.buffersize, frame};
            if (c.buffersize >= 5) calls.push_back(5);
            if (c.buffersize > frame) calls.push_back(c.buffersize - frame + 1);
            play_through(file, calls);
        }
    }
}

}  // namespace

namespace {

// SNX_GET_STREAMBUFFER's count of frames is always readable behind its
// pointer, wherever fill calls smaller than the buffer left the stream's
// next buffer in the ring.
TEST_F(StreamRing, StreamBufferCountStaysInsideTheRing) {
    struct Case {
        int32_t channels;
        std::vector<int32_t> calls;  // fill call sizes in frames, in turn
    };
    const Case cases[] = {
        {2, {1024}}, {2, {1}}, {2, {3}}, {2, {1023}}, {2, {1024, 7, 500}}, {1, {5}}, {1, {1023, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, first call " + std::to_string(c.calls[0]) + " frames");
        SetUp();
        ASSERT_EQ(SNX_INIT(44100, c.channels, 3, 1024, -1), 1);
        ASSERT_EQ(SNX_CREATE_MP3STREAM(MP3_FIXTURE_DIR "/s44.mp3"), 1);
        ASSERT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.0f), 1);
        const SnxStream& s = snx_engine.stream;
        const int32_t frame = 2 * c.channels;
        int64_t sum = 0;
        for (int pass = 0; pass < 3000 && s.active.load(); ++pass) {
            int16_t* buffer = nullptr;
            int32_t channels = 0, frames = 0;
            ASSERT_EQ(SNX_GET_STREAMBUFFER(&buffer, &channels, &frames), 1);
            ASSERT_EQ(channels, c.channels);
            ASSERT_GE(frames, 1);
            ASSERT_LE(frames, 1024);
            const auto* first = reinterpret_cast<uint8_t*>(buffer);
            ASSERT_GE(first, s.ring_start);
            ASSERT_LE(first + frames * frame, s.ring_end) << "pass " << pass;
            for (int32_t i = 0; i < frames * channels; ++i) sum += buffer[i];  // read them all
            pump_when_ready(c.calls[static_cast<size_t>(pass) % c.calls.size()] * frame);
        }
        EXPECT_NE(sum, 0);
    }
}

}  // namespace
