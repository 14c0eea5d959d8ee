// SPDX-License-Identifier: Zlib
#include <sys/stat.h>

#include "mp3_support.h"
#include "sound/snx.h"
#include "sound/snx_mp3.h"
#include "sound/snx_wav_reader.h"

namespace {

using namespace mp3test;

// What SNX_LOAD_MP3FILE must give: the reference decode written as one WAV
// at the first frame's rate, loaded with SNX_LOAD_WAVFILE.
std::vector<int16_t> expected_wave(const std::string& mp3, int32_t channels, int32_t* first_rate = nullptr) {
    // The frames come back already in the device's channel count, so the WAV written below has the
    // same channel layout as the device.
    const std::vector<RefFrame> frames = decode_reference(mp3, channels);
    std::vector<int16_t> pcm;
    for (const RefFrame& f : frames) pcm.insert(pcm.end(), f.pcm.begin(), f.pcm.end());
    if (first_rate) *first_rate = frames.empty() ? 0 : frames[0].rate;
    // The name is relative, so callers build their Engine first: it enters the private folder and
    // sets the device format the WAV loader converts to. With no decoded frame, at(0) throws and
    // the test fails here.
    write_wav("reference.wav", frames.at(0).rate, channels, pcm);
    int32_t h = -1;
    EXPECT_EQ(SNX_LOAD_WAVFILE("reference.wav", &h), 1);
    std::vector<int16_t> samples = wave_samples(h);
    SNX_DESTROY_WAVE(&h);
    std::remove("reference.wav");
    return samples;
}

// The rate and channels are those the engine is opened with, not those of the file.
struct Conversion {
    const char* file;
    int32_t rate, channels;
};

TEST(Mp3Load, EqualsTheDecodedWavPathOnEveryDevice) {
    // The same file on two devices takes different paths: m22.mp3 doubles its rate on 44100/2 and
    // keeps it on 22050/1.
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
    // Decoded for one channel, so that each reference sample stands for one source frame.
    const std::vector<RefFrame> ref = decode_reference(fixture("m22.mp3"), 1);
    std::vector<int16_t> mono;
    for (const RefFrame& f : ref) mono.insert(mono.end(), f.pcm.begin(), f.pcm.end());
    int32_t h = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &h, ""), 1);
    const std::vector<int16_t> w = wave_samples(h);
    // Each mono sample becomes 44100 / 22050 = 2 frames of 2 channels, so 100 samples in give 400
    // out.
    ASSERT_EQ(w.size(), mono.size() * 4);
    for (size_t i = 0; i < mono.size(); ++i) {
        // The tolerance of 1 covers rounding of the halved level: a sample of 1001 has the exact
        // half 500.5, and both 500 and 501 pass.
        for (int k = 0; k < 4; ++k) ASSERT_NEAR(w[4 * i + k], mono[i] / 2.0, 1.0) << i;
        // Index 4i is the left sample of the first output frame and 4i + 2 that of the second.
        // They must match exactly, which shows the frame is repeated and not interpolated.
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
    // Guards the fixture: without a real change of rate the size check below would prove nothing
    // about one.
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
        // A value no check expects, so the -1 after a failure must have been written by the call
        // itself.
        int32_t h = 1234;
        const int32_t r = SNX_LOAD_MP3FILE(fixture(c.file).c_str(), &h, nullptr);
        // With -1 the result is left open, as libmad may or may not find a frame in such bytes,
        // but the checks below still bind either outcome.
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
    // The loop only showed that this file loads; here its samples are compared with the reference
    // decode.
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("truncated.mp3").c_str(), &h, nullptr), 1);
    EXPECT_EQ(wave_samples(h), expected_wave(fixture("truncated.mp3"), 2));
}

// The converted size limit applies while decoding: both loaders stop at the
// first frame that would pass it (the refusal names a size within a frame of
// the limit, not the whole file's), leave no temporary file, and a limit the
// wave just fits still gives the same wave.
TEST(Mp3Load, TheSizeLimitStopsTheDecodeEarly) {
    struct Case {
        const char* what;
        int32_t rate, channels;
        int64_t below;  // the limit: this many bytes under the wave's size; -1: a small limit
        bool loads;
    };
    const Case cases[] = {
        {"the wave's size exactly", 44100, 2, 0, true},
        {"a byte less", 44100, 2, 1, false},
        {"a small limit", 44100, 2, -1, false},
        {"a small limit, upsampled to 48 kHz mono", 48000, 1, -1, false},
    };
    const std::string file = fixture("s44_10s.mp3");
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> mp3((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened reads as empty, so this stops a missing fixture before it
    // reaches the loaders.
    ASSERT_GT(mp3.size(), 10000u);
    for (const Case& c : cases) {
        for (const bool memory : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (memory ? ", from memory" : ", from the file"));
            Engine engine(c.rate, c.channels, 1024);
            ASSERT_TRUE(engine.ok);
            auto load = [&](int32_t* h) {
                return memory ? SNX_LOAD_MP3MEMORY(mp3.data(), static_cast<int32_t>(mp3.size()), h)
                              : SNX_LOAD_MP3FILE(file.c_str(), h, nullptr);
            };
            int32_t h = -1;
            // The first load runs under the normal limit and measures the wave, so the tested
            // limits follow from the fixture's real size.
            ASSERT_EQ(load(&h), 1);
            const std::vector<int16_t> whole = wave_samples(h);
            SNX_DESTROY_WAVE(&h);
            const int64_t size = static_cast<int64_t>(whole.size() * 2);
            // The limit is inclusive: for a wave of 1000000 bytes, a limit of 1000000 loads and
            // 999999 is refused.
            const int64_t limit = c.below < 0 ? 65536 : size - c.below;
            snx_max_wave_bytes = limit;
            h = 77;
            const int32_t r = load(&h);
            const std::string error = SNX_GET_LASTERROR();
            // The limit is a global, so it is put back before any ASSERT can leave the test;
            // otherwise later loads would run under the small one.
            snx_max_wave_bytes = SNX_MAX_WAVEBYTES;
            EXPECT_TRUE(temp_files().empty());
            if (c.loads) {
                ASSERT_EQ(r, 1) << error;
                EXPECT_EQ(wave_samples(h), whole);
                SNX_DESTROY_WAVE(&h);
                continue;
            }
            EXPECT_EQ(r, 0);
            EXPECT_EQ(h, -1);
            const std::string limit_text = " is larger than the limit of " + std::to_string(limit) + " bytes";
            const size_t at = error.find(limit_text);
            ASSERT_NE(at, std::string::npos) << error;
            const size_t from = error.find("converted wave of ");
            ASSERT_NE(from, std::string::npos) << error;
            // 18 is the length of "converted wave of ", so atof starts at the number and stops at
            // the space after it.
            const double named = std::atof(error.c_str() + from + 18);
            // One 1152-frame frame at 44.1 kHz converted, and a rounding frame.
            const double frame = 1153.0 * c.rate / 44100.0 * 2 * c.channels + 4;
            EXPECT_GT(named, static_cast<double>(limit)) << error;
            // On 44100/2 the allowance is 1153 * 4 + 4 = 4616 bytes, so with a limit of 65536 the
            // named size may reach 70152. A loader that decoded everything first would name the
            // full size. Only the small limits can tell the two apart, as "a byte less" lies one
            // byte under the whole wave.
            EXPECT_LE(named, static_cast<double>(limit) + frame) << error;
        }
    }
}

TEST(Mp3Load, RefusesWithoutEngineOrTarget) {
    // The first calls must run before an Engine exists, so the private folder is entered by hand
    // here.
    enter_private_dir();
    int32_t h = 7;
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr), 0);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), nullptr, nullptr), 0);
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), nullptr, nullptr), 0);
    // Set again, since the earlier failure left -1 and would hide a call that does not write the
    // handle.
    h = 7;
    EXPECT_EQ(SNX_LOAD_MP3FILE(nullptr, &h, nullptr), 0);
    EXPECT_EQ(h, -1);
}

TEST(Mp3Load, AGivenWavNameIsUsedAsGivenAndRemoved) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    {
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the load replaces and removes the file.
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

// The peak of this process's resident memory (VmHWM) in bytes, after
// resetting it to the current size; -1 where the kernel allows no reset.
int64_t peak_resident() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    return -1;
}
bool reset_peak_resident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

// A large file holding a little MP3 (here 1 s and then 128 MiB of zeros, a
// sparse file) is read as it decodes: memory stays near the output's size,
// not the file's, and the wave is that of the MP3 alone.
TEST(Mp3Load, ALargeFileIsReadAsItDecodes) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    int32_t h = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr), 1);
    const std::vector<int16_t> alone = wave_samples(h);
    SNX_DESTROY_WAVE(&h);
    const std::string big = (enter_private_dir() / "big.mp3").string();
    std::filesystem::copy_file(fixture("s44.mp3"), big);
    std::filesystem::resize_file(big, std::filesystem::file_size(big) + (size_t{128} << 20));
    if (!reset_peak_resident()) GTEST_SKIP() << "no /proc/self/clear_refs to reset the peak";
    const int64_t before = peak_resident();
    ASSERT_EQ(SNX_LOAD_MP3FILE(big.c_str(), &h, nullptr), 1) << SNX_GET_LASTERROR();
    const int64_t grown = peak_resident() - before;
    EXPECT_LT(grown, int64_t{16} << 20) << "the load's peak grew by " << grown << " bytes";
    EXPECT_EQ(wave_samples(h), alone);
    SNX_DESTROY_WAVE(&h);
    std::filesystem::remove(big);
}

// Only the library's own file in its private folder is memory-mapped: a
// file the caller named may be cut short by another process while it is
// read, and a mapping of it would then kill the caller with SIGBUS.
TEST(Mp3Load, OnlyTheOwnTemporaryFileIsMapped) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    // This path lies in the private folder too, yet must not be mapped: what counts is that the
    // caller named it, not where it is.
    const std::string absolute = (enter_private_dir() / "named.wav").string();
    struct Case {
        const char* wav_name;
        int32_t maps;
    };
    const Case cases[] = {{nullptr, 1}, {"", 1}, {"given.wav", 0}, {absolute.c_str(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wav_name ? std::string("\"") + c.wav_name + "\"" : "NULL");
        // The counter runs on across loads, so each case compares the difference.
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
    // Little-endian fields: the RIFF size is 36 + 4608 = 4644 (0x1224), the byte rate 22050 * 4 =
    // 88200 (0x15888) and the data size 4608 (0x1200).
    const uint8_t want[SNX_WAV_HEADER_BYTES] = {
        'R', 'I', 'F', 'F', 0x24, 0x12, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0,
        2,   0,   0x22, 0x56, 0, 0, 0x88, 0x58, 0x01, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 0x00, 0x12, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(h, h + 44), std::vector<uint8_t>(want, want + 44));
}

}  // namespace
