// SPDX-License-Identifier: Zlib
// WAV loading: conversion to the device format, resampling, and the refusal
// of malformed files.
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "fake_plugin.h"
#include "sanitized.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_sounds.h"
#include "sound/snx_wav_reader.h"
#include "sound/snx_waves.h"
#include "support/wav_file.h"
#include "support/wav_reference.h"

namespace {

using Samples = std::vector<int16_t>;

// Feeds WAV files built in memory through the engine's loader and compares the converted samples
// with values worked out by hand or by a reference conversion. A test opens the engine at a device
// rate and channel count, then load() writes the bytes to disk, loads them and copies the samples
// out of the engine's wave table. That table is global, so a test covering several device formats
// calls SetUp again before each further open. Some tests skip the helper and call the loader
// directly, to check limits, error texts and out-parameters.
class Waves : public fake::Engine {
protected:
    // A failed ASSERT_EQ returns from this helper alone, so the calling test carries on after a
    // failed open.
    void open(int32_t rate, int32_t channels) { ASSERT_EQ(init_engine(rate, channels, 256), 1); }

    // Loads the file; the wave's samples, or nothing when refused.
    Samples load(const std::string& name, const wav::Bytes& file) {
        const std::string path = wav::write(name, file);
        // Starts at a value that is not -1, so the check below proves that a refused load wrote -1
        // itself.
        int32_t w = 77;
        const int32_t ok = SNX_LOAD_WAVFILE(path.c_str(), &w);
        std::remove(path.c_str());
        if (!ok) {
            EXPECT_EQ(w, -1) << name;
            return {};
        }
        const Wave& wave = snx_engine.waves[static_cast<size_t>(w)];
        // The wave's size counts bytes, hence the division by two to get 16-bit samples.
        return Samples(wave.data, wave.data + wave.size / 2);
    }
};

TEST_F(Waves, SameRateStereoIsHalved) {
    open(44100, 2);
    const Samples in{32767, -32768, 1000, 1, -1, 3, 0, -3};
    // Not a plain division: 3 gives 1 and -3 gives -1, towards zero, while 32767 gives 16384. A
    // change to the rounding must keep both ends.
    EXPECT_EQ(load("stereo", wav::make({}, in)), (Samples{16384, -16384, 500, 0, 0, 1, 0, -1}));
}

TEST_F(Waves, MonoFileOnAMonoDevice) {
    open(44100, 1);
    wav::Header s;
    s.channels = 1;
    const Samples in{32767, -32768, 1000, 0};
    // The extremes differ from the stereo device by one: 32767 and -32768 give 16383 and -16383
    // here, against 16384 and -16384 there.
    EXPECT_EQ(load("mono", wav::make(s, in)), (Samples{16383, -16383, 500, 0}));
}

TEST_F(Waves, StereoFileOnAMonoDeviceSumsBothChannels) {
    open(44100, 1);
    const Samples in{10000, 2000, -32768, -32768};
    // For the first frame, 10000 and 2000 sum to 12000, and a quarter of that is 3000. Two
    // full-scale negative channels stay at -16383 and do not wrap.
    EXPECT_EQ(load("sum", wav::make({}, in)), (Samples{3000, -16383}));  // both at half amplitude
}

TEST_F(Waves, EightBitSamples) {
    wav::Header s;
    s.bits = 8;
    s.channels = 1;
    // Eight-bit WAV samples are unsigned with silence at 128. So 255 is 127 steps up, 127 * 256 =
    // 32512, and half of that is 16256; 0 is 128 steps down and ends at -16384.
    const Samples in{128, 255, 0};
    open(44100, 2);
    EXPECT_EQ(load("u8s", wav::make(s, in)), (Samples{0, 0, 16256, 16256, -16384, -16384}));
    SetUp();
    open(44100, 1);
    EXPECT_EQ(load("u8m", wav::make(s, in)), (Samples{0, 16255, -16383}));
}

TEST_F(Waves, UpsamplingRepeatsEachSourceFrame) {
    open(44100, 2);
    wav::Header s;
    s.channels = 1;
    s.rate = 22050;
    const Samples in{2000, 4000, 6000};
    // Each sample appears four times: twice because the rate doubles, and twice because the mono
    // source fills both device channels.
    EXPECT_EQ(load("up", wav::make(s, in)),
              (Samples{1000, 1000, 1000, 1000, 2000, 2000, 2000, 2000, 3000, 3000, 3000, 3000}));
}

TEST_F(Waves, DownsamplingDecimatesAndLeavesTheLastFrameSilent) {
    open(44100, 1);
    wav::Header s;
    s.channels = 1;
    s.rate = 48000;
    Samples in(480);
    // Half of 2 * (i + 1) is i + 1, so an output value names its source frame: a 3 came from frame
    // 2.
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(2 * (i + 1));
    const Samples out = load("down", wav::make(s, in));
    ASSERT_EQ(out.size(), 441u);  // round(480 * 44100 / 48000)
    EXPECT_EQ(out[0], 1);         // source frame 0 (sample 2) at half amplitude
    EXPECT_EQ(out[1], 3);         // source frame 2 (sample 6) is the first mapping to output 1
    // Source frame 479 maps to 479 * 44100 / 48000 = 440.08, yet output frame 440 is expected to
    // stay zero. The check after it shows that the silence is one frame long.
    EXPECT_EQ(out[440], 0);
    EXPECT_NE(out[439], 0);
}

TEST_F(Waves, ChunksBeforeTheFormatAndAtOddOffsetsAreSkipped) {
    open(44100, 2);
    wav::Header s;
    // The size field says 3 and no pad byte follows the payload, so what comes next starts at an
    // odd offset.
    s.before_fmt = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c'};  // odd-sized chunk
    s.between = {'x'};
    EXPECT_EQ(load("chunks", wav::make(s, {200, 400})), (Samples{100, 200}));
}

TEST_F(Waves, DataLongerThanTheFileIsCutToTheFramesPresent) {
    open(44100, 2);
    struct Case {
        const char* name;
        int32_t rate;
        uint32_t data_size;
        Samples in;
        Samples out;
    };
    // The output length follows the frames present, not the claim. Five samples in a stereo file
    // are two and a half frames, so the 1000 is dropped. At 88200 Hz four frames become two, of
    // which the last is silent as in any downsampled wave here.
    const Case cases[] = {
        {"2^31 claimed", 44100, 0x80000000u, {200, 400, 600, 800}, {100, 200, 300, 400}},
        {"0xFFFFFFFF claimed, as streaming writers leave it", 44100, 0xFFFFFFFFu, {2, 4, 6, 8}, {1, 2, 3, 4}},
        {"six frames claimed, two present", 44100, 24, {200, 400, 600, 800}, {100, 200, 300, 400}},
        {"a gibibyte claimed, four frames present", 44100, 0x40000000, {2, 4, 6, 8, 10, 12, 14, 16},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"half a frame past the end", 44100, 400, {200, 400, 600, 800, 1000}, {100, 200, 300, 400}},
        {"upsampled", 22050, 1000, {200, 400, 600, 800}, {100, 200, 100, 200, 300, 400, 300, 400}},
        {"downsampled", 88200, 400, {200, 400, 600, 800, 1000, 1200, 1400, 1600}, {100, 200, 0, 0}},
    };
    for (const Case& c : cases) {
        wav::Header s;
        s.rate = c.rate;
        wav::Bytes file = wav::make(s, c.in);
        // Overwrites the little-endian data size at bytes 40 to 43 of the canonical header after
        // the file is built, so the claim changes while the samples stay as they are.
        for (int i = 0; i < 4; ++i) file[40 + i] = static_cast<uint8_t>(c.data_size >> (8 * i));
        EXPECT_EQ(load("short", file), c.out) << c.name;
    }
}

// Random files of every layout the loader reads, on mono and stereo devices
// at several rates: the block conversion gives the reference's bytes.
TEST_F(Waves, BlockConversionMatchesTheSampleBySampleRules) {
    // The fixed seed makes each run produce the same files, so a failure can be repeated.
    std::mt19937 rng(3);
    int32_t checked = 0;
    for (const int32_t device_channels : {1, 2}) {
        for (const int32_t device_rate : {44100, 22050, 48000}) {
            SetUp();
            open(device_rate, device_channels);
            for (const int32_t file_rate : {44100, 8000, 22050, 48000, 96000, 11025}) {
                for (const int16_t file_channels : {1, 2}) {
                    for (const int16_t bits : {8, 16}) {
                        wav::Header h;
                        h.rate = file_rate;
                        h.channels = file_channels;
                        h.bits = bits;
                        // Extreme and random samples; some files end inside a frame.
                        std::vector<int16_t> in(static_cast<size_t>(1 + rng() % 3000));
                        for (int16_t& v : in) {
                            const uint32_t pick = rng() % 8;
                            // One sample in eight is the lowest value and one in eight the
                            // highest, on average, so clamping and rounding at the ends are met
                            // often. The rest spread over the whole 16-bit range.
                            v = static_cast<int16_t>(pick == 0 ? -32768 : (pick == 1 ? 32767 : static_cast<int32_t>(rng() & 0xFFFF) - 32768));
                        }
                        const wav::Bytes file = wav::make(h, in);
                        // The sample data is the tail of the file, so its start is found by
                        // counting back from the end: one byte a sample at 8 bits, two at 16.
                        const wav::Bytes data(file.end() - static_cast<long>(in.size() * (bits / 8)), file.end());
                        const Samples want = wav::reference_conversion(h, data, device_rate, device_channels);
                        const std::string name = "block" + std::to_string(checked);
                        const Samples got = load(name, file);
                        // An input too short to give output has nothing to compare, and is not
                        // counted as checked.
                        if (want.empty()) continue;
                        ASSERT_EQ(got, want) << file_rate << " Hz " << file_channels << " ch " << bits << " bit on "
                                             << device_rate << " Hz " << device_channels << " ch";
                        ++checked;
                    }
                }
            }
        }
    }
    // The loops make 2 * 3 * 6 * 2 * 2 = 144 files. This guards against the skip above quietly
    // emptying the test.
    EXPECT_GT(checked, 100);
}

// Every 16-bit value, in a stereo file on a stereo device at the same rate
// (the block conversion's vector path and its scalar tail): each converts by
// the rule exactly.
TEST_F(Waves, EverySixteenBitValueConvertsByTheRule) {
    open(44100, 2);
    for (const size_t extra : {size_t{0}, size_t{6}}) {  // whole groups of eight, then a tail
        std::vector<int16_t> in(65536 + extra);
        // The cast wraps: indices 0 to 32767 keep their value, 32768 to 65535 become -32768 to -1,
        // and the six extra samples start again from 0.
        for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i);
        const wav::Bytes file = wav::make({}, in);
        const wav::Bytes data(file.end() - static_cast<long>(in.size() * 2), file.end());
        EXPECT_EQ(load("every_value", file), wav::reference_conversion({}, data, 44100, 2)) << extra;
    }
}

// Destroying a wave detaches every sound on it however the slots were used
// before: freed by the mixer and taken by another wave, a wave handle
// reused, slots far apart in a large table. A wave nothing plays skips the
// walk over the table.
TEST_F(Waves, DestroyingAWaveDetachesItsSoundsWhereverTheyLie) {
    open(44100, 2);
    auto wave = [](int32_t frames) {
        int32_t w = -1;
        int16_t* s = nullptr;
        EXPECT_EQ(SNX_CREATE_WAVE(frames, &w, &s), 1);
        return w;
    };
    int32_t a = wave(10), b = wave(5000);
    ASSERT_EQ(SNX_PLAY_WAVE(a, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);  // slot 0, freed by the mixer
    // One pump plays the 10 frames to their end, so the mixer frees slot 0 while wave a still
    // exists.
    pump();
    ASSERT_FALSE(snx_sound_valid(0));
    int32_t on_b = -1;
    ASSERT_EQ(SNX_CREATE_SOUND(b, &on_b), 1);
    // The new sound on b must land in the slot a's sound used. Destroying a next must go by the
    // wave a slot holds now, not by the one it held before.
    ASSERT_EQ(on_b, 0);
    ASSERT_EQ(SNX_DESTROY_WAVE(&a), 1);
    EXPECT_TRUE(snx_sound_valid(on_b));

    // b's handle reused by a new wave after b went with its sound.
    std::vector<int32_t> many(300);
    for (int32_t& k : many) ASSERT_EQ(SNX_CREATE_SOUND(b, &k), 1);
    ASSERT_EQ(SNX_DESTROY_WAVE(&b), 1);
    EXPECT_FALSE(snx_sound_valid(on_b));
    for (int32_t k : many) EXPECT_FALSE(snx_sound_valid(k));
    // Both earlier waves are gone, so handles are free again and the first new wave must get 0.
    int32_t c = wave(20);
    EXPECT_EQ(c, 0);
    int32_t d = wave(20);
    int32_t on_c = -1, on_d = -1;
    // Fills many slots with d's sounds so that the one on c is created after them. Destroying d
    // must clear its own and leave that one alone.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(SNX_CREATE_SOUND(d, &on_d), 1);
    ASSERT_EQ(SNX_CREATE_SOUND(c, &on_c), 1);
    ASSERT_EQ(SNX_DESTROY_WAVE(&d), 1);
    EXPECT_TRUE(snx_sound_valid(on_c));
    ASSERT_EQ(SNX_DESTROY_WAVE(&c), 1);
    EXPECT_FALSE(snx_sound_valid(on_c));
}

TEST_F(Waves, MalformedFilesAreRefused) {
    open(44100, 2);
    const Samples some(32, 100);
    struct Case {
        const char* name;
        wav::Bytes file;
    };
    auto with = [&](auto change) {
        wav::Header s;
        change(s);
        return wav::make(s, some);
    };
    // The single-byte changes below hit fixed offsets of the canonical header: 0 is the RIFF tag,
    // 8 the WAVE tag and 36 the data tag.
    wav::Bytes no_riff = wav::make({}, some);
    no_riff[0] = 'X';
    wav::Bytes no_wave = wav::make({}, some);
    no_wave[8] = 'X';
    wav::Bytes no_data = wav::make({}, some);
    no_data[36] = 'X';
    wav::Bytes truncated_header = wav::make({}, some);
    // Forty bytes end the file just before the data size field.
    truncated_header.resize(40);
    wav::Bytes tiny = wav::make({}, {});
    wav::Header claims_data;
    claims_data.data_size = 64;
    // The extra empty chunk brings the file to 52 bytes, so it passes a minimum length of 44, yet
    // no byte follows the data size that claims 64.
    wav::Bytes ends_after_size = wav::make(claims_data, {});
    ends_after_size.insert(ends_after_size.begin() + 12, {'J', 'U', 'N', 'K', 0, 0, 0, 0});  // past 44 bytes
    wav::Header long_at_rate_1;
    // At 1 Hz each frame lasts a second: 13000 * 44100 frames of 4 bytes are 2,293,200,000 bytes,
    // above the signed 32-bit maximum of 2,147,483,647.
    long_at_rate_1.rate = 1;
    const Case cases[] = {
        {"no RIFF", no_riff},
        {"no WAVE", no_wave},
        {"no data tag", no_data},
        {"44 bytes or fewer", tiny},
        {"truncated header", truncated_header},
        {"format chunk under 16", with([](wav::Header& s) { s.fmt_size = 14; })},
        {"not PCM", with([](wav::Header& s) { s.format = 3; })},
        {"zero block_align", with([](wav::Header& s) { s.block_align = 0; })},
        {"negative block_align", with([](wav::Header& s) { s.block_align = 0x8000; })},
        {"zero sample rate", with([](wav::Header& s) { s.rate = 0; })},
        {"negative sample rate", with([](wav::Header& s) { s.rate = -44100; })},
        {"zero data size", with([](wav::Header& s) { s.data_size = 0; })},
        {"six channels", with([](wav::Header& s) { s.channels = 6; })},
        {"24-bit", with([](wav::Header& s) { s.bits = 24; })},
        {"header ends right after the data size", ends_after_size},
        {"converted size beyond 32 bits", wav::make(long_at_rate_1, Samples(2 * 13000, 7))},
    };
    for (const Case& c : cases) EXPECT_TRUE(load(c.name, c.file).empty()) << c.name;
    int32_t w = 5;
    EXPECT_EQ(SNX_LOAD_WAVFILE("no/such/file.wav", &w), 0);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(SNX_LOAD_WAVFILE(nullptr, &w), 0);
    EXPECT_EQ(SNX_LOAD_WAVFILE("x.wav", nullptr), 0);
    // No refused load may leave a wave behind in the table.
    EXPECT_EQ(snx_engine.wave_count.load(), 0);
}

// A load's converted size is limited to SNX_MAX_WAVEBYTES: a file at a low
// rate grows by the rate ratio, and 12 KB at 1 Hz used to take 2 GiB. The
// boundary to the frame under a lowered limit, then the real one.
TEST_F(Waves, ConvertedSizeIsLimited) {
    struct Case {
        const char* what;
        int32_t device_rate, file_rate, frames;
        int64_t limit;
        bool loads;
    };
    // A stereo frame takes 4 bytes, so 1024 frames are 4096. Doubling the rate turns 513 frames
    // into 1026, or 4104 bytes. From 1 Hz, 1024 * 65536 * 4 is 268,435,456 bytes, exactly 256 MiB.
    const Case cases[] = {
        {"a lowered limit exactly", 44100, 44100, 1024, 4096, true},
        {"a frame over it", 44100, 44100, 1025, 4096, false},
        {"upsampled to it exactly", 44100, 22050, 512, 4096, true},
        {"upsampled two frames over it", 44100, 22050, 513, 4096, false},
        {"the limit exactly, from 1 Hz", 65536, 1, 1024, SNX_MAX_WAVEBYTES, true},
        {"a second more at 1 Hz", 65536, 1, 1025, SNX_MAX_WAVEBYTES, false},
        {"12 KB at 1 Hz", 44100, 1, 3000, SNX_MAX_WAVEBYTES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 256 MiB to convert: too slow for the sanitizer builds.
        if (kSanitized && c.loads && c.limit == SNX_MAX_WAVEBYTES) continue;
        SetUp();
        open(c.device_rate, 2);
        snx_max_wave_bytes = c.limit;
        wav::Header h;
        h.rate = c.file_rate;
        const std::string path = wav::write("limit", wav::make(h, Samples(2 * static_cast<size_t>(c.frames), 1000)));
        int32_t w = 77;
        // An EXPECT and not an ASSERT, because a return here would leave the file on disk and the
        // lowered limit in force.
        EXPECT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), c.loads ? 1 : 0);
        std::remove(path.c_str());
        snx_max_wave_bytes = SNX_MAX_WAVEBYTES;
        if (c.loads) {
            // The size can be compared with the limit because each case that loads is built to
            // reach it exactly.
            EXPECT_EQ(snx_engine.waves[static_cast<size_t>(w)].size, c.limit);
            EXPECT_EQ(SNX_DESTROY_WAVE(&w), 1);
        } else {
            EXPECT_EQ(w, -1);
            EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("is larger than the limit of " + std::to_string(c.limit)),
                      std::string::npos)
                << SNX_GET_LASTERROR();
        }
    }
}

TEST_F(Waves, LoadingNeedsAnInitialisedEngine) {
    // The file itself is well formed and open() is left out, so the engine's state is the reason
    // for the refusal.
    const std::string path = wav::write("noinit", wav::make({}, Samples(32, 1)));
    int32_t w = 3;
    EXPECT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), 0);
    EXPECT_EQ(w, -1);
    std::remove(path.c_str());
}

TEST_F(Waves, HeaderReportsTheDataPosition) {
    const std::string path = wav::write("header", wav::make({}, Samples(32, 1)));
    SnxWavHeader h;
    int32_t pos = 0;
    ASSERT_TRUE(snx_read_wav_header(path.c_str(), &h, &pos));
    EXPECT_EQ(pos, 45);  // 1-based: the byte after the canonical 44-byte header
    EXPECT_EQ(h.channels, 2);
    EXPECT_EQ(h.sample_rate, 44100);
    EXPECT_EQ(h.data_size, 64);
    // The position is a required output: a null pointer fails the call even though the file was
    // just read successfully.
    EXPECT_FALSE(snx_read_wav_header(path.c_str(), &h, nullptr));
    std::remove(path.c_str());
}

}  // namespace
