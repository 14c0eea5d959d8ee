// SPDX-License-Identifier: Zlib
#include <chrono>
#include <cmath>
#include <thread>

#include "mp3_support.h"
#include "sound/primitives.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_stream.h"

namespace {

using namespace mp3test;

std::vector<int16_t> g_taken;  // every buffer the mixer took from the stream, in order

// A stream callback: samples are interleaved, so a call brings frames times channels values.
// Appending them in call order gives one continuous recording to hold against expected_ring.
void collect(int16_t* samples, int32_t channels, int32_t frames) {
    g_taken.insert(g_taken.end(), samples, samples + static_cast<size_t>(frames) * channels);
}

// Runs passes until the stream has released itself; false if it does not.
bool play_out(Engine& engine, int max_passes = 200000) {
    // The pass limit turns a stream that never releases itself into a failed test instead of a
    // hang.
    for (int i = 0; i < max_passes && snx_engine.stream.active.load(); ++i) {
        const int32_t before = snx_engine.stream.buffers_taken.load();
        engine.pass();
        // An unchanged count means the pass found no whole buffer to take, so the loop sleeps to
        // give the decoder thread time to fill the ring. Without the pause the limit could be used
        // up before decoding gets anywhere.
        if (snx_engine.stream.buffers_taken.load() == before)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return !snx_engine.stream.active.load();
}

// The rate, channels and frames are those of the device to open, not of the file; where they
// differ from the file's, the stream has to convert.
struct StreamCase {
    const char* file;
    int32_t rate, channels, frames;
};

TEST(Mp3Stream, RingCarriesEveryFrameConvertedAndEndsOnAWholeBuffer) {
    const StreamCase cases[] = {
        {"m22.mp3", 44100, 2, 2048},  // each sample twice, to both channels
        {"s44.mp3", 44100, 2, 2048},  // same rate: a plain copy
        {"s48.mp3", 44100, 2, 2048},  // no whole frame count: rounded down
        {"change.mp3", 44100, 2, 2048},
        {"s44.mp3", 22050, 1, 1001},  // mono device, buffers of 2002 bytes
        {"m8.mp3", 44100, 2, 256},    // 72 ms frames, 23 ms buffers
        {"s44.mp3", 48000, 2, 64},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on " + std::to_string(c.rate) + "/" + std::to_string(c.channels) + "/" +
                     std::to_string(c.frames));
        Engine engine(c.rate, c.channels, c.frames);
        ASSERT_TRUE(engine.ok);
        // The recording is shared by all cases, so the previous file's samples must go before this
        // stream starts.
        g_taken.clear();
        ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture(c.file).c_str()), 1);
        // Setting a callback also switches it off, as StateRules checks, so the enable has to come
        // after it. Both come before the play call so that the first buffer is recorded too.
        ASSERT_EQ(SNX_SET_STREAMCALLBACK(collect), 1);
        ASSERT_EQ(SNX_ENABLE_STREAMCALLBACK(), 1);
        ASSERT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.0f), 1);
        ASSERT_TRUE(play_out(engine));
        std::vector<int16_t> want = expected_ring(fixture(c.file), c.rate, c.channels);
        const size_t per_buffer = static_cast<size_t>(c.frames) * c.channels;
        // Rounds the length up to a multiple of the device buffer and pads with silence. With 4096
        // samples per buffer, 10000 samples become 14095 / 4096 = 3 buffers, or 12288 samples, the
        // last 2288 of them zero.
        want.resize((want.size() + per_buffer - 1) / per_buffer * per_buffer, 0);  // the end fill
        EXPECT_EQ(g_taken.size(), want.size());
        EXPECT_TRUE(g_taken == want);
        EXPECT_EQ(snx_engine.stream.ready_bytes.load(), 0);
        // Drained to idle: the next stream can be created.
        EXPECT_EQ(SNX_CREATE_MP3STREAM(fixture(c.file).c_str()), 1);
        EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    }
}

// Calls snx_stream_push directly, without a decoder thread, and checks the byte count it returns.
// The samples are all zero because only the size matters here.
TEST(Mp3Stream, At22050OnA44100DeviceEachFrameFillsTwiceItsSize) {
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("m22.mp3").c_str()), 1);
    const std::vector<RefFrame> ref = decode_reference(fixture("m22.mp3"), 2);
    mad_pcm pcm{};
    pcm.samplerate = 22050;
    pcm.channels = 1;
    pcm.length = 576;
    snx_engine.stream.decoding.store(1);  // as the decoder thread has it
    // 576 mono samples, doubled for the rate, doubled for the second channel, at two bytes each:
    // 4608 bytes. The 1152 samples below give 9216.
    EXPECT_EQ(snx_stream_push(&pcm), 576 * 2 * 2 * 2);
    pcm.length = 1152;
    EXPECT_EQ(snx_stream_push(&pcm), 9216);
    // There is no thread here to clear the flag, so the test does it before ending the stream.
    snx_engine.stream.decoding.store(0);
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
}

// The decoder's last bytes and its finish can both land while a pass is taking
// the buffer that emptied the ring; that pass must leave the stream playing,
// so that the next one takes them. Here the pass's stream callback plays the
// decoder's part at that moment, with no decoder thread.
std::vector<std::vector<int16_t>> g_buffers;
// Global because a stream callback gets no user pointer through which the test could hand it the
// frame.
mad_pcm g_last_frame;

void finish_during_the_pass(int16_t* samples, int32_t channels, int32_t frames) {
    g_buffers.emplace_back(samples, samples + static_cast<size_t>(frames) * channels);
    // Only the first buffer triggers the pushes. Pushing again on the second would refill the
    // ring, and the stream could not play out.
    if (g_buffers.size() != 1) return;
    // A push only returns its byte count; adding that to ready_bytes is the caller's job and makes
    // the data available to the mixer. Both pushes are counted before decoding is cleared, so the
    // finish never shows ahead of the last bytes.
    for (int i = 0; i < 2; ++i) snx_engine.stream.ready_bytes.fetch_add(snx_stream_push(&g_last_frame));
    snx_engine.stream.decoding.store(0);
}

TEST(Mp3Stream, LastBufferPushedWhileAPassEmptiesTheRingIsPlayed) {
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 1);
    g_buffers.clear();
    g_last_frame = mad_pcm{};
    g_last_frame.samplerate = 44100;
    g_last_frame.channels = 2;
    g_last_frame.length = 1024;  // two make one device buffer
    mad_pcm first = g_last_frame;
    for (int i = 0; i < 1024; ++i) {
        // MAD_F_ONE is full scale, 32768 in 16-bit terms, so an eighth becomes 4096 and minus a
        // quarter becomes -8192. The two values tell the first buffer from the last.
        first.samples[0][i] = first.samples[1][i] = MAD_F_ONE / 8;
        g_last_frame.samples[0][i] = g_last_frame.samples[1][i] = -MAD_F_ONE / 4;
    }
    snx_engine.stream.decoding.store(1);  // as the decoder thread has it
    // Two frames of 1024 stereo samples are 2 * 4096 = 8192 bytes, exactly one device buffer, so
    // the first pass empties the ring.
    for (int i = 0; i < 2; ++i) snx_engine.stream.ready_bytes.fetch_add(snx_stream_push(&first));
    ASSERT_EQ(snx_engine.stream.ready_bytes.load(), 8192);
    ASSERT_EQ(SNX_SET_STREAMCALLBACK(finish_during_the_pass), 1);
    ASSERT_EQ(SNX_ENABLE_STREAMCALLBACK(), 1);

    engine.pass();
    ASSERT_EQ(g_buffers.size(), 1u);
    // The pass took 8192 bytes and the callback added 8192 during it, so one full buffer is
    // waiting.
    EXPECT_EQ(snx_engine.stream.ready_bytes.load(), 8192);
    EXPECT_EQ(snx_engine.stream.active.load(), 1);  // not released with a buffer unplayed
    engine.pass();
    ASSERT_EQ(g_buffers.size(), 2u);
    // The first argument is the number of samples, 2048 frames on two channels; the second is
    // their value.
    EXPECT_EQ(g_buffers[0], std::vector<int16_t>(4096, 4096));
    EXPECT_EQ(g_buffers[1], std::vector<int16_t>(4096, -8192));
    EXPECT_EQ(snx_engine.stream.ready_bytes.load(), 0);
    EXPECT_EQ(snx_engine.stream.active.load(), 0);  // played out
}

// On a device of more than two channels the stream is still converted to
// stereo; the query reports the device's count and the frames it implies.
TEST(Mp3Stream, StreamBufferReportsTheDeviceChannels) {
    enter_private_dir();
    Engine engine(44100, 4, 512);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 1);
    int16_t* buffer = nullptr;
    int32_t channels = 0, frames = 0;
    ASSERT_EQ(SNX_GET_STREAMBUFFER(&buffer, &channels, &frames), 1);
    EXPECT_EQ(channels, 4);
    // The frame count is the buffer size shifted right by the channel count, here a division by
    // 16. On a stereo device the same rule gives 8192 >> 2 = 2048, as StateRules expects.
    EXPECT_EQ(frames, snx_selected_plugin()->buffersize >> 4);
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
}

TEST(Mp3Stream, StateRules) {
    enter_private_dir();
    EXPECT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 0);  // no engine
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    // Ending succeeds with no stream, while playing one or setting its volume is refused.
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    EXPECT_EQ(SNX_PLAY_MP3STREAM(1, 0), 0);
    EXPECT_EQ(SNX_SET_STREAMVOLUME(1), 0);
    EXPECT_EQ(SNX_CREATE_MP3STREAM(fixture("missing.mp3").c_str()), 0);
    // The failed create above must leave the stream idle, or this one would be refused like the
    // second create below.
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 1);
    EXPECT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 0);

    int16_t* buffer = nullptr;
    int32_t channels = 0, frames = 0;
    ASSERT_EQ(SNX_GET_STREAMBUFFER(&buffer, &channels, &frames), 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(buffer), snx_engine.stream.ring_start);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frames, 2048);
    // The ring holds three device buffers, each 2048 frames of four bytes.
    EXPECT_EQ(snx_engine.stream.ring_size, 3 * 8192);

    struct Clamp {
        float in, volume;
    };
    // Volume is held to 0 through 2. Values below 0.0001 become 0, while 0.0001 itself is kept,
    // and NaN counts as silence.
    for (const Clamp c : {Clamp{0.00005f, 0}, Clamp{3, 2}, Clamp{1.5f, 1.5f}, Clamp{-1, 0}, Clamp{NAN, 0},
                          Clamp{0.0001f, 0.0001f}}) {
        // A value outside the valid range, so a getter that reports success without writing is
        // caught.
        float v = -5;
        EXPECT_EQ(SNX_SET_STREAMVOLUME(c.in), 1);
        EXPECT_EQ(SNX_GET_STREAMVOLUME(&v), 1);
        EXPECT_EQ(v, c.volume) << c.in;
    }
    struct Pan {
        float in, pan, left, right;
    };
    // Pan is held to -1 through 1, with NaN as centre. It only lowers the side it moves away from:
    // 0.25 gives left 1 - 0.25 = 0.75 and leaves right at 1.
    for (const Pan p : {Pan{0.25f, 0.25f, 0.75f, 1}, Pan{-2, -1, 1, 0}, Pan{2, 1, 0, 1}, Pan{-0.5f, -0.5f, 1, 0.5f},
                        Pan{0, 0, 1, 1}, Pan{NAN, 0, 1, 1}}) {
        float v = -5;
        EXPECT_EQ(SNX_SET_STREAMPAN(p.in), 1);
        EXPECT_EQ(SNX_GET_STREAMPAN(&v), 1);
        EXPECT_EQ(v, p.pan) << p.in;
        EXPECT_EQ(snx_engine.stream.leftgain.load(), p.left) << p.in;
        EXPECT_EQ(snx_engine.stream.rightgain.load(), p.right) << p.in;
    }
    EXPECT_EQ(SNX_GET_STREAMPAN(nullptr), 0);
    EXPECT_EQ(SNX_GET_STREAMVOLUME(nullptr), 0);

    // A null callback is accepted, but then there is nothing to enable or disable and both calls
    // fail.
    EXPECT_EQ(SNX_SET_STREAMCALLBACK(nullptr), 1);
    EXPECT_EQ(SNX_ENABLE_STREAMCALLBACK(), 0);
    EXPECT_EQ(SNX_DISABLE_STREAMCALLBACK(), 0);
    EXPECT_EQ(SNX_SET_STREAMCALLBACK(collect), 1);
    EXPECT_EQ(snx_engine.stream.callbackon.load(), 0);
    EXPECT_EQ(SNX_ENABLE_STREAMCALLBACK(), 1);
    EXPECT_EQ(snx_engine.stream.callbackon.load(), 1);
    // Setting even the same callback again switches it off.
    EXPECT_EQ(SNX_SET_STREAMCALLBACK(collect), 1);
    EXPECT_EQ(snx_engine.stream.callbackon.load(), 0);

    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    EXPECT_EQ(snx_engine.stream.active.load(), 0);
    EXPECT_EQ(SNX_GET_STREAMBUFFER(&buffer, &channels, &frames), 0);
}

TEST(Mp3Stream, PlayingAgainEndsTheStreamAndRefuses) {
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44_10s.mp3").c_str()), 1);
    ASSERT_EQ(SNX_PLAY_MP3STREAM(1, 0), 1);
    // The second play call does more than fail: it ends the running stream, so a new create is
    // needed before playing again.
    EXPECT_EQ(SNX_PLAY_MP3STREAM(1, 0), 0);
    EXPECT_EQ(snx_engine.stream.active.load(), 0);
    EXPECT_EQ(snx_engine.stream.decoding.load(), 0);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 1);
    EXPECT_EQ(SNX_PLAY_MP3STREAM(1, 0), 1);
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
}

TEST(Mp3Stream, EndingWhileTheDecoderWaitsForRoomReturns) {
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44_10s.mp3").c_str()), 1);
    ASSERT_EQ(SNX_PLAY_MP3STREAM(1, 0), 1);
    // No pass takes anything: the ring fills and the decoder waits.
    while (snx_engine.stream.ready_bytes.load() + 4608 <= snx_engine.stream.ring_size)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // 4608 bytes are 1152 stereo samples of 16 bits. In this 24576-byte ring the wait ends once
    // more than 19968 bytes are ready, when another such frame no longer fits.
    EXPECT_LE(snx_engine.stream.ready_bytes.load(), snx_engine.stream.ring_size);
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    EXPECT_EQ(snx_engine.stream.active.load(), 0);
    EXPECT_FALSE(snx_engine.stream.thread.joinable());
}

TEST(Mp3Stream, AnEmptyFileProducesNothingAndWaitsForItsEnd) {
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("empty.mp3").c_str()), 1);
    ASSERT_EQ(SNX_PLAY_MP3STREAM(1, 0), 1);
    for (int i = 0; i < 20; ++i) engine.pass();
    // A stream that never produced a buffer is not released by the passes, so its owner has to end
    // it.
    EXPECT_EQ(snx_engine.stream.active.load(), 1);  // draining, nothing to drain
    EXPECT_EQ(SNX_GET_PLAYINGSTREAMS(), 0);
    EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    EXPECT_EQ(snx_engine.stream.active.load(), 0);
}

TEST(Mp3Stream, BrokenFilesPlayWhatDecodes) {
    Engine engine(44100, 2, 512);
    ASSERT_TRUE(engine.ok);
    for (const char* file : {"truncated.mp3", "random.mp3", "wav_renamed.mp3"}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture(file).c_str()), 1);
        ASSERT_EQ(SNX_PLAY_MP3STREAM(1, 0), 1);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits on decoding, not active, because a file that yields no audio would stay active.
        // The passes keep emptying the ring, since a decoder waiting for room would never finish.
        while (snx_engine.stream.decoding.load() && std::chrono::steady_clock::now() < give_up) {
            engine.pass();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        EXPECT_EQ(snx_engine.stream.decoding.load(), 0);
        // Succeeds whether or not the stream has already released itself.
        EXPECT_EQ(SNX_END_MP3STREAM(), 1);
    }
}

// The mixer's use of the stream's volume and pan on the game's device.
TEST(Mp3Stream, MixerAppliesVolumeAndPan) {
    struct Case {
        float volume, pan;
    };
    for (const Case c : {Case{1, 0}, Case{0.5f, 0}, Case{0, 0}, Case{1, -1}, Case{1, 0.25f}}) {
        SCOPED_TRACE(std::to_string(c.volume) + " " + std::to_string(c.pan));
        Engine engine(44100, 2, 2048);
        ASSERT_TRUE(engine.ok);
        std::vector<int16_t> out;
        ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("s44.mp3").c_str()), 1);
        ASSERT_EQ(SNX_PLAY_MP3STREAM(c.volume, c.pan), 1);
        for (int i = 0; i < 200000 && snx_engine.stream.active.load(); ++i) {
            const int32_t before = snx_engine.stream.buffers_taken.load();
            engine.pass();
            // Keeps only the output of passes that took a stream buffer; the others carry nothing
            // of the file and would shift the comparison. At volume 0 buffers must still be taken,
            // or the stream would never end.
            if (snx_engine.stream.buffers_taken.load() != before)
                out.insert(out.end(), engine.buffer.begin(), engine.buffer.end());
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        std::vector<int16_t> raw = expected_ring(fixture("s44.mp3"), 44100, 2);
        // Adds the silence that fills up the last buffer.
        raw.resize(out.size(), 0);
        std::vector<int16_t> want(raw.size());
        SCALE16(want.data(), raw.data(), c.volume, static_cast<int32_t>(raw.size() * 2));
        const float left = c.pan > 0 ? 1 - c.pan : 1, right = c.pan < 0 ? 1 + c.pan : 1;
        if (c.volume != 0 && c.pan != 0) PAN16(want.data(), want.data(), left, right, int32_t(want.size() * 2));
        ASSERT_EQ(out.size(), want.size());
        // The match is exact, with no tolerance, because the expected samples come from the same
        // SCALE16 and PAN16 routines.
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], want[i]) << i;
    }
}

}  // namespace
