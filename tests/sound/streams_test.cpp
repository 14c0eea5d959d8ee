// SPDX-License-Identifier: Zlib
// Streamed sounds against the same files loaded as waves, on the device-less
// plug-in driven one pass at a time, the decoder given time to fill its ring
// between passes: sample for sample the same output, loops without a seam,
// seeks, many streams at once, cut and damaged files, the resampler's
// measure for a file at another rate, and the refusals.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sanitized.h"
#include "support/held_memory.h"
#include "support/mp3_engine.h"
#include "sound/snx.h"
#include "sound/snx_sounds.h"
#include "sound/snx_streams.h"

namespace {

using mp3test::Engine;
using Bytes = std::vector<uint8_t>;
using Samples = std::vector<int16_t>;

std::string format_file(const std::string& name) { return std::string(FORMAT_FIXTURE_DIR "/") + name; }
std::string stream_file(const std::string& name) { return std::string(STREAM_FIXTURE_DIR "/") + name; }

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

SnxSoundStream* stream_of(int32_t sound) { return snx_sound_slot(sound)->stream.load(); }

// Lets every stream's decoder fill its ring, then runs one pass.
void pass(Engine& e, const std::vector<int32_t>& streams, Samples* out) {
    for (int32_t s : streams) snx_stream_settle(stream_of(s));
    e.pass();
    out->insert(out->end(), e.buffer.begin(), e.buffer.end());
}

bool playing(int32_t sound) {
    int32_t on = 0;
    return SNX_IS_SOUNDPLAYING(sound, &on) == 1 && on == 1;
}

// Passes until `sound` has ended (at most `most`), then one more.
Samples play_out(Engine& e, int32_t sound, const std::vector<int32_t>& streams, int32_t most = 2000) {
    Samples out;
    for (int32_t k = 0; k < most && playing(sound); ++k) pass(e, streams, &out);
    pass(e, streams, &out);
    return out;
}

// The output of one file played `loops` times as a loaded wave.
Samples wave_output(Engine& e, const std::string& path, int32_t loops) {
    int32_t wave = -1, sound = -1;
    EXPECT_EQ(SNX_LOAD_FILE(path.c_str(), &wave), 1) << SNX_GET_LASTERROR();
    EXPECT_EQ(SNX_PLAY_WAVE(wave, loops, 1.0f, 1.0f, 0.0f, &sound), 1);
    Samples out = play_out(e, sound, {});
    SNX_DESTROY_SOUND(&sound);
    SNX_DESTROY_WAVE(&wave);
    return out;
}

int32_t open_stream(const std::string& path) {
    int32_t sound = -1;
    EXPECT_EQ(SNX_OPEN_STREAM(path.c_str(), &sound), 1) << path << ": " << SNX_GET_LASTERROR();
    return sound;
}

Samples stream_output(Engine& e, const std::string& path, int32_t loops, int32_t* underruns = nullptr) {
    int32_t sound = open_stream(path);
    EXPECT_EQ(SNX_PLAY_SOUND(sound, loops), 1);
    Samples out = play_out(e, sound, {sound});
    if (underruns) SNX_GET_STREAMUNDERRUNS(sound, underruns);
    SNX_DESTROY_SOUND(&sound);
    return out;
}

struct Device {
    int32_t rate, channels, frames;
};

// Each format, streamed and loaded, on the devices at its own rate; looped
// three times, which also checks every seam: the loaded wave's loops follow
// one another with no gap by construction.
TEST(Streams, PlaySampleForSampleWhatTheLoadedWavePlaysLoopsIncluded) {
    struct Case {
        const char* file;
        Device device;
        int32_t loops;
    };
    const Case cases[] = {
        {"s44.ogg", {44100, 2, 512}, 1},  {"s44.flac", {44100, 2, 512}, 1}, {"pcm24.wav", {44100, 2, 512}, 1},
        {"s44.mp3", {44100, 2, 1024}, 1}, {"s44.opus", {48000, 2, 512}, 1}, {"m22.ogg", {22050, 1, 256}, 3},
        {"m22.oga", {22050, 2, 300}, 3},  {"tiny.flac", {44100, 2, 2048}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Engine e(c.device.rate, c.device.channels, c.device.frames);
        ASSERT_TRUE(e.ok);
        const Samples loaded = wave_output(e, format_file(c.file), c.loops);
        int32_t underruns = -1;
        const Samples streamed = stream_output(e, format_file(c.file), c.loops, &underruns);
        EXPECT_EQ(underruns, 0);
        ASSERT_EQ(streamed.size(), loaded.size());
        EXPECT_TRUE(streamed == loaded);
    }
}

// An odd-length file looped three times: the three passes back to back,
// then silence; no frame of silence (or anything else) at the seams.
TEST(Streams, LoopThreeTimesWithoutASeam) {
    Engine e(44100, 2, 512);
    ASSERT_TRUE(e.ok);
    int32_t wave = -1;
    ASSERT_EQ(SNX_LOAD_FILE(stream_file("odd.ogg").c_str(), &wave), 1);
    const Wave& w = snx_engine.waves.at(static_cast<size_t>(wave));
    const Samples one(w.data, w.data + w.size / 2);
    ASSERT_NE(one.size() / 2 % 512, 0u);  // the seams fall inside buffers
    const Samples out = stream_output(e, stream_file("odd.ogg"), 3);
    ASSERT_GE(out.size(), one.size() * 3);
    for (size_t k = 0; k < one.size() * 3; ++k)
        ASSERT_EQ(out[k], one[k % one.size()]) << "frame " << k / 2 << " of pass " << k / one.size();
    for (size_t k = one.size() * 3; k < out.size(); ++k) ASSERT_EQ(out[k], 0);
}

// A seek lands on the frame asked for: what follows is the loaded wave
// from there, for a stream and for a wave's sound alike; far into an MP3
// too, which seeks from a table of its frames.
TEST(Streams, SeekPlaysOnFromTheFrameAskedFor) {
    struct Case {
        std::string path;
        std::vector<double> seeks;  // seconds
    };
    const Case cases[] = {
        {format_file("s44.ogg"), {0.5, 0.25, 0.9}},
        {format_file("s44.mp3"), {0.5, 0.02, 0.9}},
        {stream_file("long.mp3"), {100.0, 37.3, 0.2, 149.9, 74.123}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Engine e(44100, 2, 512);
        ASSERT_TRUE(e.ok);
        int32_t wave = -1;
        ASSERT_EQ(SNX_LOAD_FILE(c.path.c_str(), &wave), 1);
        const Wave& w = snx_engine.waves.at(static_cast<size_t>(wave));
        const Samples all(w.data, w.data + w.size / 2);
        int32_t waved = -1;
        ASSERT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, &waved), 1);
        SNX_SET_SOUNDPAUSED(waved, 1);
        int32_t streamed = open_stream(c.path);
        ASSERT_EQ(SNX_PLAY_SOUND(streamed, 1), 1);
        Samples skip;
        for (int k = 0; k < 3; ++k) pass(e, {streamed}, &skip);  // plays a little first
        for (const double at : c.seeks) {
            SCOPED_TRACE(at);
            const size_t frame = static_cast<size_t>(std::llround(at * 44100));
            for (int32_t sound : {streamed, waved}) {
                SCOPED_TRACE(sound == streamed ? "stream" : "wave");
                SNX_SET_SOUNDPAUSED(streamed, sound == streamed ? 0 : 1);
                SNX_SET_SOUNDPAUSED(waved, sound == waved ? 0 : 1);
                ASSERT_EQ(SNX_SEEK_SOUND(sound, at), 1) << SNX_GET_LASTERROR();
                Samples out;
                for (int k = 0; k < 2; ++k) pass(e, {streamed}, &out);
                const size_t n = std::min(out.size(), all.size() - frame * 2);
                EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n),
                                       all.begin() + static_cast<std::ptrdiff_t>(frame * 2)));
            }
        }
        double length = 0;
        ASSERT_EQ(SNX_GET_SOUNDLENGTH(streamed, &length), 1);
        const double seconds = static_cast<double>(all.size() / 2) / 44100;
        EXPECT_DOUBLE_EQ(length, seconds);
        ASSERT_EQ(SNX_GET_SOUNDLENGTH(waved, &length), 1);
        EXPECT_DOUBLE_EQ(length, seconds);
        for (const double bad : {-0.1, seconds + 0.5, std::nan("")}) {
            EXPECT_EQ(SNX_SEEK_SOUND(streamed, bad), 0) << bad;
            EXPECT_EQ(SNX_SEEK_SOUND(waved, bad), 0) << bad;
        }
        SNX_DESTROY_SOUND(&streamed);
        SNX_DESTROY_SOUND(&waved);
        SNX_DESTROY_WAVE(&wave);
    }
}

// Two and sixteen streams at once, each at its own volume and pan, mix to
// exactly what the same files loaded as waves mix to.
TEST(Streams, ManyAtOnceMixAsTheirWavesMix) {
    for (const int32_t count : {2, 16}) {
        SCOPED_TRACE(count);
        Engine e(44100, 2, 512);
        ASSERT_TRUE(e.ok);
        const char* files[] = {"s44.ogg", "s44.flac", "pcm24.wav", "long.ogg"};
        std::vector<int32_t> waves, sounds, streams;
        for (int32_t k = 0; k < count; ++k) {
            const std::string path = format_file(files[k % 4]);
            int32_t w = -1, s = -1;
            ASSERT_EQ(SNX_LOAD_FILE(path.c_str(), &w), 1);
            ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f / count, -0.5f + k * 0.06f, &s), 1);
            SNX_SET_SOUNDPAUSED(s, 1);
            waves.push_back(w);
            sounds.push_back(s);
            const int32_t st = open_stream(path);
            SNX_SET_SOUNDVOLUME(st, 1.0f / count);
            SNX_SET_SOUNDPAN(st, -0.5f + k * 0.06f);
            streams.push_back(st);
        }
        Samples from_waves, from_streams;
        for (int32_t s : sounds) SNX_SET_SOUNDPAUSED(s, 0);
        for (int k = 0; k < 100; ++k) pass(e, {}, &from_waves);
        for (int32_t s : sounds) SNX_STOP_SOUND(s);
        pass(e, {}, &from_waves);
        for (int32_t s : streams) SNX_PLAY_SOUND(s, 1);
        Samples ignore;
        for (int k = 0; k < 100; ++k) pass(e, streams, &from_streams);
        EXPECT_TRUE(from_streams == Samples(from_waves.begin(), from_waves.begin() + from_streams.size()));
        for (int32_t s : streams) {
            int32_t missed = -1;
            ASSERT_EQ(SNX_GET_STREAMUNDERRUNS(s, &missed), 1);
            EXPECT_EQ(missed, 0);
        }
    }
}

double power_db(const Samples& out, size_t first_frame, size_t frames) {
    double sum = 0;
    for (size_t k = first_frame * 2; k < (first_frame + frames) * 2; ++k) sum += static_cast<double>(out[k]) * out[k];
    return 10 * std::log10(sum / (2.0 * frames));
}

// A 2 s constant-power cross-fade between two streams of the same level,
// made by one call, keeps that level.
TEST(Streams, ConstantPowerCrossFadeKeepsTheLevel) {
    Engine e(44100, 2, 512);
    ASSERT_TRUE(e.ok);
    int32_t out = open_stream(format_file("long.ogg")), in = open_stream(stream_file("odd.ogg"));
    ASSERT_EQ(SNX_PLAY_SOUND(out, 1), 1);
    Samples mix;
    for (int k = 0; k < 20; ++k) pass(e, {out, in}, &mix);
    const size_t fade_from = mix.size() / 2;
    ASSERT_EQ(SNX_CROSSFADE_SOUNDS(out, in, 1000, 1.0f, 2000.0f, SNX_FADE_EQUALPOWER), 1);
    for (size_t frames = 0; frames < 44100 * 2; frames += 512) pass(e, {out, in}, &mix);
    for (int k = 0; k < 20; ++k) pass(e, {out, in}, &mix);
    const double level = power_db(mix, 0, fade_from);  // the first stream alone
    EXPECT_NEAR(power_db(mix, mix.size() / 2 - 8192, 8192), level, 0.5);  // the second alone
    double worst = 0;
    for (size_t at = fade_from; at + 4410 < fade_from + 88200; at += 4410) {
        EXPECT_NEAR(power_db(mix, at, 4410), level, 0.5) << "at " << (at - fade_from) / 44100.0 << " s";
        worst = std::max(worst, std::fabs(power_db(mix, at, 4410) - level));
    }
    std::printf("cross-fade: level within %.2f dB of %.2f dB\n", worst, level);
    EXPECT_FALSE(playing(out));
    SNX_DESTROY_SOUND(&out);
    SNX_DESTROY_SOUND(&in);
}

int32_t g_ends = 0;
void count_end(int32_t, void*) { ++g_ends; }

// A file cut short, or damaged in its middle, plays what it holds and ends
// with its end report, whatever the format.
TEST(Streams, CutOrDamagedFilesEndWithTheirReport) {
    Engine e(44100, 2, 512);
    ASSERT_TRUE(e.ok);
    struct Case {
        const char* file;
        bool cut_plays;  // from 60% of its bytes on
    };
    for (const Case c : {Case{"s44.ogg", true}, Case{"s44.flac", true}, Case{"s44.opus", true},
                         Case{"s44.mp3", true}, Case{"pcm24.wav", true}, Case{"ima.wav", true}}) {
        const char* file = c.file;
        const Bytes whole = read_all(format_file(file));
        for (const double part : {0.3, 0.6, 0.95}) {
            for (const bool damage : {false, true}) {
                SCOPED_TRACE(std::string(file) + (damage ? " damaged at " : " cut at ") + std::to_string(part));
                Bytes bytes = whole;
                const size_t at = static_cast<size_t>(bytes.size() * part);
                if (damage)
                    for (size_t k = at; k < std::min(bytes.size(), at + 400); ++k) bytes[k] = static_cast<uint8_t>(k * 37);
                else
                    bytes.resize(at);
                int32_t sound = -1;
                // A file whose head is whole opens; one its decoder cannot
                // even start on is refused with a reason.
                const bool plays = c.cut_plays && !damage && part >= 0.6;
                if (SNX_OPEN_STREAMMEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &sound) != 1) {
                    EXPECT_STRNE(SNX_GET_LASTERROR(), "");
                    EXPECT_FALSE(plays) << SNX_GET_LASTERROR();
                    continue;
                }
                g_ends = 0;
                SNX_SET_SOUNDENDCALLBACK(sound, count_end, nullptr);
                ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
                const Samples out = play_out(e, sound, {sound}, 400);
                if (plays) {
                    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](auto v) { return v != 0; }));
                }
                EXPECT_FALSE(playing(sound));
                EXPECT_EQ(g_ends, 1);
                char why[256] = "x";
                EXPECT_EQ(SNX_GET_STREAMERROR(sound, why, sizeof why), 1);
                SNX_DESTROY_SOUND(&sound);
            }
        }
    }
}

// The power of the sine fitted at each channel's frequency against the
// power of what is left over, in dB.
double sinad(const Samples& out, int32_t channel, double frequency, int32_t rate) {
    double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0, yy = 0;
    const size_t first = 2048;  // past the start
    const size_t frames = out.size() / 2 - first - 2048;
    for (size_t k = 0; k < frames; ++k) {
        const double t = 2 * M_PI * frequency * static_cast<double>(k) / rate;
        const double y = out[(first + k) * 2 + channel], s = std::sin(t), c = std::cos(t);
        ss += s * s, sc += s * c, cc += c * c, ys += y * s, yc += y * c, yy += y * y;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double signal = 0, noise = 0;
    for (size_t k = 0; k < frames; ++k) {
        const double t = 2 * M_PI * frequency * static_cast<double>(k) / rate;
        const double fit = a * std::sin(t) + b * std::cos(t);
        const double y = out[(first + k) * 2 + channel];
        signal += fit * fit;
        noise += (y - fit) * (y - fit);
    }
    return 10 * std::log10(signal / noise);
}

// A 48000 Hz file on a 44100 Hz device plays at its own rate through the
// resampler chosen, also on a device of small buffers.
TEST(Streams, FileAtAnotherRatePlaysThroughTheChosenResampler) {
    struct Case {
        int32_t mode;
        int32_t frames;  // the device's buffer
        double at_least;
    };
    for (const Case c : {Case{SNX_RESAMPLE_LINEAR, 512, 60.0}, Case{SNX_RESAMPLE_CUBIC, 512, 75.0},
                         Case{SNX_RESAMPLE_CUBIC, 64, 75.0}}) {
        SCOPED_TRACE(c.frames);
        Engine e(44100, 2, c.frames);
        ASSERT_TRUE(e.ok);
        SNX_SET_RESAMPLER(c.mode);
        int32_t underruns = -1;
        const Samples out = stream_output(e, stream_file("s48.wav"), 1, &underruns);
        EXPECT_EQ(underruns, 0);
        EXPECT_NEAR(static_cast<double>(out.size() / 2), 44100.0 + c.frames, 1024.0);  // 1 s, up to the last buffers
        // Fitted at the pitch the 16.16 step plays (1 ppm off 48000/44100).
        const double pitch = std::nearbyint(65536.0 * (48000.0f / 44100.0f)) / 65536.0 * 44100.0 / 48000.0;
        const double left = sinad(out, 0, 440.0 * pitch, 44100), right = sinad(out, 1, 660.0 * pitch, 44100);
        std::printf("resampler %d: SINAD %.1f dB (440 Hz), %.1f dB (660 Hz)\n", c.mode, left, right);
        EXPECT_GE(left, c.at_least);
        EXPECT_GE(right, c.at_least);
        SNX_SET_RESAMPLER(SNX_RESAMPLE_NEAREST);
    }
}

// A seek to a stream's very end is taken, as the header's range says, in
// every format, and the sound ends there with its end report.
TEST(Streams, ASeekToTheEndEndsTheSound) {
    struct Case {
        const char* file;
        int32_t rate;
    };
    for (const Case c : {Case{"s44.ogg", 44100}, Case{"s44.flac", 44100}, Case{"s44.opus", 48000},
                         Case{"pcm24.wav", 44100}, Case{"s44.mp3", 44100}}) {
        SCOPED_TRACE(c.file);
        Engine e(c.rate, 2, 512);
        ASSERT_TRUE(e.ok);
        int32_t sound = open_stream(format_file(c.file));
        double length = 0;
        ASSERT_EQ(SNX_GET_SOUNDLENGTH(sound, &length), 1);
        ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
        g_ends = 0;
        SNX_SET_SOUNDENDCALLBACK(sound, count_end, nullptr);
        EXPECT_EQ(SNX_SEEK_SOUND(sound, length), 1) << SNX_GET_LASTERROR();
        play_out(e, sound, {sound}, 4);
        EXPECT_FALSE(playing(sound));
        EXPECT_EQ(g_ends, 1);
        SNX_DESTROY_SOUND(&sound);
    }
}

// A decoder that has not caught up leaves silence for the frames it owes
// and counts them; the sound goes on where it was.
TEST(Streams, AnUnfilledRingPlaysSilenceAndCountsIt) {
    Engine e(44100, 2, 512);
    ASSERT_TRUE(e.ok);
    int32_t sound = open_stream(format_file("s44.ogg"));
    SnxSoundStream* st = stream_of(sound);
    snx_stream_settle(st);
    ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
    // Held: the mixer finds no more frames than it has already.
    st->written.store(st->consumed.load());
    e.pass();
    int32_t missed = 0;
    ASSERT_EQ(SNX_GET_STREAMUNDERRUNS(sound, &missed), 1);
    EXPECT_EQ(missed, 512);
    for (int16_t v : e.buffer) ASSERT_EQ(v, 0);
    EXPECT_TRUE(playing(sound));
    SNX_DESTROY_SOUND(&sound);
}

// A stream started right after its open plays from its first pass: the
// open decodes its ring, so nothing waits for the decoder thread.
TEST(Streams, AStreamPlayedRightAfterItsOpenHasNoUnderrun) {
    for (const char* file : {"s44.ogg", "s44.flac", "pcm24.wav", "s44.mp3"}) {
        SCOPED_TRACE(file);
        Engine e(44100, 2, 512);
        ASSERT_TRUE(e.ok);
        const Samples loaded = wave_output(e, format_file(file), 1);
        int32_t sound = open_stream(format_file(file));
        ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
        e.pass();
        int32_t missed = -1;
        ASSERT_EQ(SNX_GET_STREAMUNDERRUNS(sound, &missed), 1);
        EXPECT_EQ(missed, 0);
        ASSERT_GE(loaded.size(), e.buffer.size());
        EXPECT_TRUE(std::equal(e.buffer.begin(), e.buffer.end(), loaded.begin()));
        SNX_DESTROY_SOUND(&sound);
    }
}

// A seek that decodes for long (an MP3 near its end, decoded from its
// start) holds up no other stream: the decoder thread goes on filling their
// rings meanwhile. Each pass waits for the other stream's ring to be full
// again, or 3 ms (two of its buffers) at most.
TEST(Streams, ALongSeekLeavesTheOtherStreamsPlaying) {
    Engine e(44100, 2, 64);
    ASSERT_TRUE(e.ok);
    int32_t music = open_stream(stream_file("long.mp3"));
    int32_t other = open_stream(format_file("s44.ogg"));
    ASSERT_EQ(SNX_PLAY_SOUND(other, 1000), 1);
    SnxSoundStream* st = stream_of(other);
    const auto full = [st] {
        return st->written.load() - st->consumed.load() >= st->ring_frames - 4 - st->chunk_frames;
    };
    const uint32_t serial = stream_of(music)->seek_serial.load();
    std::atomic<bool> done{false};
    int32_t sought = 0;
    std::thread seek([&] {
        sought = SNX_SEEK_SOUND(music, 149.0);
        done.store(true);
    });
    while (stream_of(music)->seek_serial.load() == serial) std::this_thread::yield();
    int32_t passes = 0;
    while (!done.load()) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(3);
        while (!done.load() && !full() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        e.pass();
        ++passes;
    }
    seek.join();
    EXPECT_EQ(sought, 1) << SNX_GET_LASTERROR();
    int32_t missed = -1;
    ASSERT_EQ(SNX_GET_STREAMUNDERRUNS(other, &missed), 1);
    EXPECT_EQ(missed, 0) << "over " << passes << " passes during the seek";
    SNX_DESTROY_SOUND(&music);
    SNX_DESTROY_SOUND(&other);
}

// A rewind the decoder refuses (its input gone bad) is reported, and the
// sound goes on as it was: the frames it was playing, with no gap.
TEST(Streams, ARefusedRewindLeavesTheStreamPlayingOn) {
    Engine e(44100, 2, 512);
    ASSERT_TRUE(e.ok);
    const Samples loaded = wave_output(e, format_file("s44.ogg"), 1);
    int32_t sound = open_stream(format_file("s44.ogg"));
    ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
    Samples out;
    for (int k = 0; k < 3; ++k) pass(e, {sound}, &out);
    SnxSoundStream* st = stream_of(sound);
    snx_stream_settle(st);  // the decoder thread leaves a full ring's decoder alone
    SnxDecoderFormat refusing = *st->decoder.ops;
    refusing.seek = [](void*, int64_t) { return false; };
    st->decoder.ops = &refusing;
    EXPECT_EQ(SNX_PLAY_SOUND(sound, 1), 0);
    EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("from its start"), std::string::npos);
    EXPECT_TRUE(playing(sound));
    pass(e, {sound}, &out);
    EXPECT_EQ(SNX_SEEK_SOUND(sound, 0.5), 0);
    pass(e, {sound}, &out);
    ASSERT_GE(loaded.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), loaded.begin()));
    int32_t missed = -1;
    ASSERT_EQ(SNX_GET_STREAMUNDERRUNS(sound, &missed), 1);
    EXPECT_EQ(missed, 0);
    SNX_DESTROY_SOUND(&sound);
}

// A stream open across a repeated SNX_INIT plays on, from where it was in
// its file, in the new device's format: at a rate of its file's, sample for
// sample the frames the loaded wave holds from there (in stereo and in
// mono), and at another rate through the resampler at its own pitch (the
// ratio of its open would play it an octave high).
TEST(Streams, AStreamFollowsARepeatedInit) {
    struct Case {
        std::string path;
        Device to;
        double sinad_at_least;  // 0: compared with the loaded wave instead
    };
    const std::string tones = stream_file("s48.wav");  // 1 s: 440 Hz left, 660 Hz right
    for (const Case& c : {Case{tones, {48000, 2, 512}, 0.0}, Case{tones, {48000, 1, 512}, 0.0},
                          Case{tones, {22050, 2, 256}, 60.0},
                          Case{format_file("s44.mp3"), {44100, 1, 512}, 0.0}}) {  // MP3 mixes to mono itself
        SCOPED_TRACE(c.path + " to " + std::to_string(c.to.rate) + " Hz, " + std::to_string(c.to.channels) +
                     " channels");
        Engine e(44100, 2, 512);
        ASSERT_TRUE(e.ok);
        const std::string& path = c.path;
        int32_t sound = open_stream(path);
        ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
        Samples before;
        for (int k = 0; k < 20; ++k) pass(e, {sound}, &before);
        SnxSoundStream* st = stream_of(sound);
        const int64_t at = st->consumed.load() - st->origin;  // the file's next frame
        ASSERT_GT(at, 9000);
        ASSERT_EQ(SNX_INIT(c.to.rate, c.to.channels, 3, c.to.frames, -1), 1);
        SNX_SET_RESAMPLER(SNX_RESAMPLE_LINEAR);  // at a rate of its file's, the frames themselves
        e.buffer.assign(static_cast<size_t>(c.to.frames * c.to.channels), 0);
        Samples after;
        for (int k = 0; k < 40; ++k) pass(e, {sound}, &after);
        int32_t missed = -1;
        ASSERT_EQ(SNX_GET_STREAMUNDERRUNS(sound, &missed), 1);
        EXPECT_EQ(missed, 0);
        if (c.sinad_at_least == 0.0) {
            int32_t wave = -1;
            ASSERT_EQ(SNX_LOAD_FILE(path.c_str(), &wave), 1);
            const Wave& w = snx_engine.waves[static_cast<size_t>(wave)];
            ASSERT_LE(static_cast<size_t>(at * c.to.channels) + after.size(), static_cast<size_t>(w.size / 2));
            EXPECT_TRUE(std::equal(after.begin(), after.end(), static_cast<const int16_t*>(w.data) + at * c.to.channels));
            SNX_DESTROY_WAVE(&wave);
        } else {
            const double pitch = std::nearbyint(65536.0 * (48000.0f / c.to.rate)) / 65536.0 * c.to.rate / 48000.0;
            EXPECT_GE(sinad(after, 0, 440.0 * pitch, c.to.rate), c.sinad_at_least);
            EXPECT_GE(sinad(after, 1, 660.0 * pitch, c.to.rate), c.sinad_at_least);
        }
        EXPECT_EQ(SNX_DESTROY_SOUND(&sound), 1);
        SNX_SET_RESAMPLER(SNX_RESAMPLE_NEAREST);
    }
}

// SNX_OPEN_STREAMMEMORY copies the block: with no memory for the copy it
// refuses with a text (the sanitizers' own reservations need more room).
TEST(Streams, AnOpenFromMemoryWithNoRoomForItsCopyIsRefused) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit leaves the sanitizers no room";
    const size_t size = size_t{1} << 30;  // mapped, never touched
    void* block = nullptr;
    std::unique_ptr<Engine> e;
    const auto outcome = support::run_with_memory_held(
        [&] {
            e = std::make_unique<Engine>(44100, 2, 512);
            block = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            return e->ok && block != MAP_FAILED;
        },
        [&] {
            int32_t sound = 7;
            return SNX_OPEN_STREAMMEMORY(block, static_cast<int32_t>(size), &sound) == 0 && sound == -1 &&
                   std::string(SNX_GET_LASTERROR()).find("memory") != std::string::npos;
        });
    support::expect_passed_with_memory_held(outcome);
}

TEST(Streams, Refusals) {
    int32_t sound = 7;
    EXPECT_EQ(SNX_OPEN_STREAM(format_file("s44.ogg").c_str(), &sound), 0);  // before SNX_INIT
    EXPECT_EQ(sound, -1);
    Engine e(44100, 2, 512);
    ASSERT_TRUE(e.ok);
    const Bytes junk(1000, 0x5A);
    struct Case {
        const char* what;
        int32_t result;
    };
    const Case cases[] = {
        {"no file", SNX_OPEN_STREAM("/nonexistent/x.ogg", &sound)},
        {"a folder", SNX_OPEN_STREAM("/tmp", &sound)},
        {"null name", SNX_OPEN_STREAM(nullptr, &sound)},
        {"null out", SNX_OPEN_STREAM(format_file("s44.ogg").c_str(), nullptr)},
        {"junk bytes", SNX_OPEN_STREAMMEMORY(junk.data(), 1000, &sound)},
        {"size 0", SNX_OPEN_STREAMMEMORY(junk.data(), 0, &sound)},
        {"null data", SNX_OPEN_STREAMMEMORY(nullptr, 10, &sound)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, 0) << c.what;
        EXPECT_EQ(sound, -1) << c.what;
    }
    int32_t frames = 0;
    char text[8];
    int32_t wave = -1, waved = -1;
    ASSERT_EQ(SNX_LOAD_FILE(format_file("s44.ogg").c_str(), &wave), 1);
    ASSERT_EQ(SNX_CREATE_SOUND(wave, &waved), 1);
    EXPECT_EQ(SNX_GET_STREAMUNDERRUNS(waved, &frames), 0);  // not a stream
    EXPECT_EQ(SNX_GET_STREAMERROR(waved, text, sizeof text), 0);
    EXPECT_EQ(SNX_GET_STREAMUNDERRUNS(99, &frames), 0);
    EXPECT_EQ(SNX_GET_SOUNDLENGTH(waved, nullptr), 0);
}

}  // namespace
