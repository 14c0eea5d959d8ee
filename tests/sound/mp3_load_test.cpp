// SPDX-License-Identifier: Zlib
#include <sys/stat.h>

#include "mp3_support.h"
#include "sound/snx_mp3.h"

namespace {

using namespace mp3test;

// What SNX_LOAD_MP3FILE must give: the reference decode written as one WAV
// at the first frame's rate, loaded with SNX_LOAD_WAVFILE.
std::vector<int16_t> expected_wave(const std::string& mp3, int32_t channels, int32_t* first_rate = nullptr) {
    const std::vector<RefFrame> frames = decode_reference(mp3, channels);
    std::vector<int16_t> pcm;
    for (const RefFrame& f : frames) pcm.insert(pcm.end(), f.pcm.begin(), f.pcm.end());
    if (first_rate) *first_rate = frames.empty() ? 0 : frames[0].rate;
    write_wav("reference.wav", frames.at(0).rate, channels, pcm);
    int32_t h = -1;
    EXPECT_EQ(SNX_LOAD_WAVFILE("reference.wav", &h), 1);
    std::vector<int16_t> samples = wave_samples(h);
    SNX_DESTROY_WAVE(&h);
    std::remove("reference.wav");
    return samples;
}

struct Conversion {
    const char* file;
    int32_t rate, channels;
};

TEST(Mp3Load, EqualsTheDecodedWavPathOnEveryDevice) {
    const Conversion cases[] = {
        {"s44.mp3", 44100, 2}, {"m22.mp3", 44100, 2}, {"s48.mp3", 44100, 2}, {"s44.mp3", 22050, 1},
        {"m22.mp3", 22050, 1}, {"change.mp3", 44100, 2}, {"m8.mp3", 44100, 2},
    };
    for (const Conversion& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " on " + std::to_string(c.rate) + "/" + std::to_string(c.channels));
        Engine engine(c.rate, c.channels, 1024);
        ASSERT_TRUE(engine.ok);
        const std::vector<int16_t> want = expected_wave(fixture(c.file), c.channels);
        int32_t h = -1;
        ASSERT_EQ(SNX_LOAD_MP3FILE(fixture(c.file).c_str(), &h, nullptr), 1);
        EXPECT_GE(h, 0);
        EXPECT_EQ(wave_samples(h), want);
        EXPECT_TRUE(temp_files().empty());
    }
}

TEST(Mp3Load, MonoAt22050BecomesEqualStereoAtTwiceTheFramesAndHalfTheLevel) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    const std::vector<RefFrame> ref = decode_reference(fixture("m22.mp3"), 1);
    std::vector<int16_t> mono;
    for (const RefFrame& f : ref) mono.insert(mono.end(), f.pcm.begin(), f.pcm.end());
    int32_t h = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &h, ""), 1);
    const std::vector<int16_t> w = wave_samples(h);
    ASSERT_EQ(w.size(), mono.size() * 4);
    for (size_t i = 0; i < mono.size(); ++i) {
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(w[4 * i + k], mono[i] / 2.0, 1.0) << i;
        ASSERT_EQ(w[4 * i], w[4 * i + 2]);
    }
}

TEST(Mp3Load, ARateChangeMidwayKeepsTheFirstFramesRate) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    const std::vector<RefFrame> ref = decode_reference(fixture("change.mp3"), 2);
    size_t frames = 0;
    bool changed = false;
    for (const RefFrame& f : ref) {
        frames += f.pcm.size() / 2;
        changed |= f.rate != ref[0].rate;
    }
    ASSERT_TRUE(changed);
    int32_t h = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("change.mp3").c_str(), &h, nullptr), 1);
    // 44100 Hz file rate on a 44100 Hz device: no conversion, one output
    // frame per decoded frame, the 22050 Hz part included.
    EXPECT_EQ(wave_samples(h).size(), frames * 2);
}

TEST(Mp3Load, BrokenInputFailsCleanlyOrKeepsWhatDecodes) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    struct Case {
        const char* file;
        int expect;  // 1 loads, 0 fails, -1 either
    };
    const Case cases[] = {
        {"empty.mp3", 0}, {"missing.mp3", 0}, {"truncated.mp3", 1}, {"random.mp3", -1}, {"wav_renamed.mp3", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        int32_t h = 1234;
        const int32_t r = SNX_LOAD_MP3FILE(fixture(c.file).c_str(), &h, nullptr);
        if (c.expect >= 0) {
            EXPECT_EQ(r, c.expect);
        }
        if (r == 1) {
            EXPECT_GE(h, 0);
            EXPECT_FALSE(wave_samples(h).empty());
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(h, -1);
        }
        EXPECT_TRUE(temp_files().empty());
    }
    // The truncated file keeps its whole frames.
    int32_t h = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("truncated.mp3").c_str(), &h, nullptr), 1);
    EXPECT_EQ(wave_samples(h), expected_wave(fixture("truncated.mp3"), 2));
}

TEST(Mp3Load, RefusesWithoutEngineOrTarget) {
    enter_private_dir();
    int32_t h = 7;
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr), 0);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), nullptr, nullptr), 0);
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), nullptr, nullptr), 0);
    h = 7;
    EXPECT_EQ(SNX_LOAD_MP3FILE(nullptr, &h, nullptr), 0);
    EXPECT_EQ(h, -1);
}

TEST(Mp3Load, AGivenWavNameIsUsedAsGivenAndRemoved) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    {
        std::ofstream("given.wav") << "an older file of that name";
    }
    int32_t h = -1;
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, "given.wav"), 1);
    EXPECT_FALSE(std::filesystem::exists("given.wav"));
    // A name that cannot be created fails the call.
    h = 5;
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, "no/such/folder/x.wav"), 0);
    EXPECT_EQ(h, -1);
}

// Only the library's own file in its private folder is memory-mapped: a
// file the caller named may be cut short by another process while it is
// read, and a mapping of it would then kill the caller with SIGBUS.
TEST(Mp3Load, OnlyTheOwnTemporaryFileIsMapped) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    const std::string absolute = (enter_private_dir() / "named.wav").string();
    struct Case {
        const char* wav_name;
        int32_t maps;
    };
    const Case cases[] = {{nullptr, 1}, {"", 1}, {"given.wav", 0}, {absolute.c_str(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wav_name ? std::string("\"") + c.wav_name + "\"" : "NULL");
        const int32_t before = snx_wav_mapped_loads.load();
        int32_t h = -1;
        ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, c.wav_name), 1) << SNX_GET_LASTERROR();
        EXPECT_EQ(snx_wav_mapped_loads.load() - before, c.maps);
        EXPECT_EQ(SNX_DESTROY_WAVE(&h), 1);
    }
}

TEST(Mp3Load, WavHeaderIsTheCanonicalLayout) {
    uint8_t h[SNX_WAV_HEADER_BYTES];
    snx_wav_header(h, 2, 22050, 4608);
    const uint8_t want[SNX_WAV_HEADER_BYTES] = {
        'R', 'I', 'F', 'F', 0x24, 0x12, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
        2,   0,   0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0x00, 0x12, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(h, h + 44), std::vector<uint8_t>(want, want + 44));
}

}  // namespace
