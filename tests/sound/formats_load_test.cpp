// SPDX-License-Identifier: Zlib
// SNX_LOAD_FILE and SNX_LOAD_MEMORY on every format and coding, against the
// reference decoders' output (sox, oggdec, opusdec, flac -d) loaded as a WAV:
// the same wave sample for sample, from a file and from memory, on stereo,
// mono and rate-changing devices. MP3 is gapless: the LAME tag's delay and
// padding are cut from what SNX_LOAD_MP3FILE gives, to the source's length.
#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "mp3_support.h"
#include "sanitized.h"
#include "sound/snx_decoder.h"
#include "support/held_memory.h"
#include "support/wav_file.h"

namespace {

using namespace mp3test;
using Bytes = std::vector<uint8_t>;

std::string media(const std::string& name) { return std::string(FORMAT_FIXTURE_DIR "/") + name; }

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The wave's samples, destroyed again; empty when refused (with a text).
std::vector<int16_t> take(int32_t ok, int32_t wave) {
    if (ok != 1) {
        EXPECT_EQ(wave, -1);
        EXPECT_STRNE(SNX_GET_LASTERROR(), "");
        return {};
    }
    std::vector<int16_t> samples = wave_samples(wave);
    SNX_DESTROY_WAVE(&wave);
    return samples;
}
std::vector<int16_t> load_file(const std::string& path) {
    int32_t w = 7;
    const int32_t ok = SNX_LOAD_FILE(path.c_str(), &w);
    return take(ok, w);
}
std::vector<int16_t> load_memory(const Bytes& bytes) {
    int32_t w = 7;
    const int32_t ok = SNX_LOAD_MEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &w);
    return take(ok, w);
}

struct Device {
    int32_t rate, channels;
};

class FormatLoads : public ::testing::Test {
protected:
    void open(Device d) {
        engine_.reset();
        engine_ = std::make_unique<Engine>(d.rate, d.channels, 512);
        ASSERT_TRUE(engine_->ok);
    }
    std::unique_ptr<Engine> engine_;
};

// The largest difference of two waves' samples; INT32_MAX when their
// lengths differ.
int32_t difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    if (a.size() != b.size()) return INT32_MAX;
    int32_t most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

// Vorbis and Opus decode in floating point: where the reference decoders ran
// on another processor than the tests (a cross build), their rounding may
// differ by one step of a sample.
#if defined(FORMAT_REFERENCE_OTHER_ARCH)
constexpr int32_t kFloatDecoderSteps = 1;
#else
constexpr int32_t kFloatDecoderSteps = 0;
#endif

// Each file against its reference decoder's output, on three devices:
// sample for sample.
TEST_F(FormatLoads, EachFormatGivesItsReferenceDecodersWave) {
    struct Case {
        const char* file;
        const char* reference;
        int32_t tolerance = 0;
    };
    const int32_t f = kFloatDecoderSteps;
    const Case cases[] = {
        {"s44.ogg", "s44.ogg.ref.wav", f},      {"m22.ogg", "m22.ogg.ref.wav", f},
        {"s44.opus", "s44.opus.ref.wav", f},    {"m22.opus", "m22.opus.ref.wav", f},
        {"s44.flac", "s44.flac.ref.wav"},       {"m22.oga", "m22.oga.ref.wav"},
        {"m22_24.flac", "m22_24.flac.ref.wav"}, {"pcm24.wav", "pcm24.ref.wav"},
        {"pcm32.wav", "pcm32.ref.wav"},         {"float32.wav", "float32.ref.wav"},
        {"float64.wav", "float64.ref.wav"},     {"alaw.wav", "alaw.ref.wav"},
        {"ulaw.wav", "ulaw.ref.wav"},           {"ima.wav", "ima.ref.wav"},
        {"ima_m22.wav", "ima_m22.ref.wav"},
    };
    for (const Device d : {Device{44100, 2}, Device{44100, 1}, Device{32000, 2}}) {
        open(d);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(d.rate) + " Hz, " +
                         std::to_string(d.channels) + " channels");
            const std::vector<int16_t> expected = load_file(media(c.reference));
            ASSERT_FALSE(expected.empty());
            EXPECT_LE(difference(load_file(media(c.file)), expected), c.tolerance);
            EXPECT_LE(difference(load_memory(read_all(media(c.file))), expected), c.tolerance);
        }
    }
}

// A WAV that SNX_LOAD_WAVFILE reads gives the same wave through SNX_LOAD_FILE,
// and a 16-bit one marked WAVE_FORMAT_EXTENSIBLE gives it too.
TEST_F(FormatLoads, PlainAndExtensibleWavGiveTheWavLoadersWave) {
    open({44100, 2});
    std::vector<int16_t> samples;
    for (int i = 0; i < 3000; ++i) samples.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    wav::Header h;
    h.channels = 2;
    const Bytes plain = wav::make(h, samples);
    const std::string path = wav::write("plain", plain);
    int32_t w = -1;
    ASSERT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), 1);
    const std::vector<int16_t> expected = take(1, w);
    EXPECT_EQ(load_file(path), expected);
    EXPECT_EQ(load_memory(plain), expected);

    // fmt of 40 bytes: tag 0xFFFE, valid bits, channel mask, PCM's GUID.
    Bytes ext(plain.begin(), plain.begin() + 12);
    const uint8_t fmt[] = {'f', 'm', 't', ' ', 40, 0, 0, 0, 0xFE, 0xFF, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0,
                           16, 0, 22, 0, 16, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B,
                           0x71};
    ext.insert(ext.end(), fmt, fmt + sizeof fmt);
    ext.insert(ext.end(), plain.begin() + 36, plain.end());
    EXPECT_EQ(load_memory(ext), expected);
    int32_t refused = 7;
    EXPECT_EQ(SNX_LOAD_WAVMEMORY(ext.data(), static_cast<int32_t>(ext.size()), &refused), 0);
}

// A data size of 0xFFFFFFFF (writers that stream leave it) or one past the
// file is cut to the frames present, in every coding.
TEST_F(FormatLoads, DataSizesBeyondTheFileAreCutToTheFramesPresent) {
    open({44100, 2});
    for (const char* name : {"pcm24.wav", "float32.wav", "alaw.wav", "ima.wav"}) {
        SCOPED_TRACE(name);
        const Bytes whole = read_all(media(name));
        const std::vector<int16_t> expected = load_memory(whole);
        ASSERT_FALSE(expected.empty());
        size_t at = 12;
        while (at + 8 <= whole.size() && std::memcmp(whole.data() + at, "data", 4) != 0)
            at += 8 + (whole[at + 4] | whole[at + 5] << 8 | whole[at + 6] << 16 | size_t{whole[at + 7]} << 24);
        ASSERT_LT(at + 8, whole.size());
        for (const uint32_t claimed : {0xFFFFFFFFu, 0x80000000u}) {
            Bytes file = whole;
            for (int i = 0; i < 4; ++i) file[at + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(claimed >> (8 * i));
            EXPECT_EQ(load_memory(file), expected) << std::hex << claimed;
        }
    }
}

// Gapless MP3: exactly the source's frames, which are SNX_LOAD_MP3FILE's
// wave without the tag frame (1152), LAME's delay (576) and libmad's (529).
TEST_F(FormatLoads, Mp3IsGaplessAndOtherwiseTheMp3LoadersWave) {
    struct Case {
        const char* file;
        int32_t device_rate;
        int64_t frames;  // of the source at the device rate
        int64_t skipped;
    };
    const Case cases[] = {
        {"s44.mp3", 44100, 44100, 1152 + 576 + 529},
        {"m22.mp3", 22050, 22050, 576 + 576 + 529},
    };
    for (const Case& c : cases) {
        for (const int32_t channels : {2, 1}) {
            SCOPED_TRACE(std::string(c.file) + ", " + std::to_string(channels) + " channels");
            open({c.device_rate, channels});
            int32_t w = -1;
            ASSERT_EQ(SNX_LOAD_MP3FILE(media(c.file).c_str(), &w, nullptr), 1);
            const std::vector<int16_t> all = take(1, w);
            const std::vector<int16_t> gapless = load_file(media(c.file));
            ASSERT_EQ(static_cast<int64_t>(gapless.size()), c.frames * channels);
            const auto from = all.begin() + c.skipped * channels;
            EXPECT_TRUE(std::equal(gapless.begin(), gapless.end(), from));
            EXPECT_EQ(load_memory(read_all(media(c.file))), gapless);
            // An ID3v2 tag before the frames is skipped whole, whatever it holds.
            Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 0};  // 128 bytes of tag
            for (int i = 0; i < 64; ++i) tagged.insert(tagged.end(), {0xFF, 0xFB});
            const Bytes mp3 = read_all(media(c.file));
            tagged.insert(tagged.end(), mp3.begin(), mp3.end());
            EXPECT_EQ(load_memory(tagged), gapless);
        }
    }
}

// The limit holds the wave and, where the rate changes, the decoded sound at
// its own rate: 1 s of 44100 Hz stereo (176400 bytes) for an 8000 Hz device
// (32000 bytes) passes a limit of 200000 bytes and is refused under one of
// 100000, with the limit's text.
TEST_F(FormatLoads, TheLimitHoldsTheDecodedSoundAtItsOwnRate) {
    open({8000, 2});
    const int64_t kept = snx_max_wave_bytes.load();
    for (const int64_t limit : {int64_t{200000}, int64_t{100000}}) {
        snx_max_wave_bytes.store(limit);
        int32_t w = 7;
        const int32_t ok = SNX_LOAD_FILE(media("s44.flac").c_str(), &w);
        EXPECT_EQ(ok, limit == 200000 ? 1 : 0) << limit;
        if (ok == 1) {
            EXPECT_EQ(take(ok, w).size(), 2u * 8000);
        } else {
            EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("at its own rate"), std::string::npos);
        }
    }
    snx_max_wave_bytes.store(kept);
}

// A load that finds no memory for the frames it holds on the way is refused
// with a text: 48000 Hz WAV (zeros, mapped) for a 44100 Hz device, in a
// child held a little above its use. Float samples stop at the decoded
// frames (at their own rate); 16-bit ones are read in place and stop at the
// converter's copy of them, after the wave's own block was made.
TEST_F(FormatLoads, ALoadWithNoRoomForItsFramesIsRefused) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit leaves the sanitizers no room";
    struct Case {
        const char* name;
        uint16_t coding, bits;
        size_t data, headroom;  // bytes
    };
    const Case cases[] = {{"float: the decoded frames", 3, 32, size_t{200} << 20, size_t{64} << 20},
                          {"16-bit: the converter's frames", 1, 16, size_t{32} << 20, size_t{48} << 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t size = 44 + c.data;
        uint8_t* block = nullptr;
        const auto outcome = support::run_with_memory_held(
            [&] {
                open({44100, 2});
                void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (at == MAP_FAILED || !engine_->ok) return false;
                block = static_cast<uint8_t*>(at);
                const auto le = [&](size_t offset, uint32_t value, int bytes) {
                    for (int b = 0; b < bytes; ++b) block[offset + b] = static_cast<uint8_t>(value >> (8 * b));
                };
                const uint32_t frame = 2u * c.bits / 8;
                std::memcpy(block, "RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20);
                le(4, static_cast<uint32_t>(size - 8), 4);
                le(20, c.coding, 2), le(22, 2, 2), le(24, 48000, 4), le(28, 48000 * frame, 4), le(32, frame, 2);
                le(34, c.bits, 2);
                std::memcpy(block + 36, "data", 4);
                le(40, static_cast<uint32_t>(c.data), 4);
                return true;
            },
            [&] {
                int32_t wave = 7;
                return SNX_LOAD_MEMORY(block, static_cast<int32_t>(size), &wave) == 0 && wave == -1 &&
                       std::string(SNX_GET_LASTERROR()).find("memory") != std::string::npos;
            },
            c.headroom);
        support::expect_passed_with_memory_held(outcome);
    }
}

// Full-scale floats s / 32768 convert exactly as the 16-bit samples s do.
TEST_F(FormatLoads, FloatsConvertAsTheSixteenBitSamplesTheyHold) {
    std::vector<int16_t> s16;
    std::vector<float> f32;
    for (int32_t s = -32768; s < 32768; s += 3) {
        s16.push_back(static_cast<int16_t>(s));
        f32.push_back(static_cast<float>(s) / 32768.0f);
    }
    for (const int32_t channels : {1, 2}) {
        for (const int32_t in_channels : {1, 2}) {
            const int64_t frames = static_cast<int64_t>(s16.size()) / in_channels;
            std::vector<int16_t> a(static_cast<size_t>(frames * channels)), b(a.size());
            snx_convert_frames(s16.data(), SnxSampleKind::s16le, in_channels, frames, a.data(), channels);
            snx_convert_frames(f32.data(), SnxSampleKind::f32, in_channels, frames, b.data(), channels);
            EXPECT_EQ(a, b) << in_channels << " to " << channels << " channels";
        }
    }
}

// Every cut of a small file loads to no more than the whole, or is refused
// with a text; never a crash or a hang. (50 ms of FLAC sit in one frame:
// cut, nothing of them is left; Vorbis and Opus give the packets whole in
// their cut page.)
TEST_F(FormatLoads, FilesCutAtEveryLengthLoadAPrefixOrAreRefused) {
    open({44100, 2});
    struct Case {
        const char* name;
        bool prefixes_load;
    };
    for (const Case c : {Case{"tiny.ogg", true}, Case{"tiny.opus", true}, Case{"tiny.flac", false},
                         Case{"tiny.mp3", true}, Case{"tiny_ima.wav", true}}) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        const Bytes whole = read_all(media(name));
        const size_t full = load_memory(whole).size();
        ASSERT_GT(full, 0u);
        int32_t loaded = 0;
        for (size_t n = 0; n < whole.size(); ++n) {
            const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            const size_t got = load_memory(cut).size();
            EXPECT_LE(got, full + 2 * 44100 / 10) << n << " bytes";
            loaded += got > 0;
        }
        EXPECT_EQ(loaded > 0, c.prefixes_load);
    }
}

// A file cut after its head loads, from memory or from a file, to the start of
// the whole: the frames before the cut, also those in a cut Ogg page
// (Vorbis and Opus).
TEST_F(FormatLoads, CutFilesLoadTheFramesBeforeTheCut) {
    open({44100, 2});
    struct Case {
        const char* name;
        double cut;        // of the file's bytes kept
        double at_least;   // of the whole's frames loaded
    };
    for (const Case c : {Case{"s44.ogg", 0.6, 0.05}, Case{"s44.ogg", 0.95, 0.85}, Case{"s44.ogg", 0.999, 0.95},
                         Case{"long.ogg", 0.3, 0.15}, Case{"long.ogg", 0.95, 0.9}, Case{"long.ogg", 0.999, 0.99},
                         Case{"s44.opus", 0.6, 0.05}, Case{"s44.opus", 0.95, 0.85}, Case{"long.opus", 0.3, 0.15},
                         Case{"long.opus", 0.999, 0.99}, Case{"s44.flac", 0.6, 0.4}, Case{"long.flac", 0.95, 0.9}}) {
        SCOPED_TRACE(std::string(c.name) + " cut at " + std::to_string(c.cut));
        const std::vector<int16_t> whole = load_memory(read_all(media(c.name)));
        Bytes bytes = read_all(media(c.name));
        bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * c.cut));
        const std::string path = ::testing::TempDir() + "cut_" + c.name;
        {
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));
        }
        for (const bool from_file : {false, true}) {
            const std::vector<int16_t> got = from_file ? load_file(path) : load_memory(bytes);
            EXPECT_GE(static_cast<double>(got.size()), c.at_least * static_cast<double>(whole.size())) << from_file;
            ASSERT_LT(got.size(), whole.size()) << from_file;
            // Opus is at 48000 Hz: the last frame at 44100 Hz was made with one cut off.
            EXPECT_TRUE(std::equal(got.begin(), got.end() - 2, whole.begin())) << from_file;
        }
        std::remove(path.c_str());
    }
}

// The decoders seek: reading on from a frame gives what a read from the
// start gives there. Opus decodes its pre-roll after a seek, which leaves
// the decoder's state near, not equal to, that of a read from the start: its
// samples come within a tenth of full scale.
TEST_F(FormatLoads, DecodersSeekToAFrame) {
    struct Case {
        const char* name;
        int32_t tolerance;  // of 16-bit samples
    };
    for (const Case c : {Case{"s44.ogg", 0}, Case{"s44.opus", 3277}, Case{"s44.flac", 0}, Case{"s44.mp3", 0},
                         Case{"ima.wav", 0}, Case{"pcm24.wav", 0}}) {
        const char* name = c.name;
        SCOPED_TRACE(name);
        SnxDecoder d;
        ASSERT_TRUE(snx_decoder_open_file(&d, media(name).c_str(), 2)) << SNX_GET_LASTERROR();
        const size_t frame = static_cast<size_t>(d.format.channels * snx_sample_bytes(d.format.kind));
        std::vector<uint8_t> all(frame * 60000);
        const int64_t n = snx_decoder_read(&d, all.data(), 60000);
        ASSERT_GT(n, 30000);
        if (d.format.frames >= 0) {
            EXPECT_EQ(d.format.frames, n);
        }
        for (const int64_t at : {int64_t{0}, int64_t{1001}, int64_t{25000}}) {
            ASSERT_TRUE(snx_decoder_seek(&d, at));
            std::vector<uint8_t> part(frame * 1000);
            ASSERT_EQ(snx_decoder_read(&d, part.data(), 1000), 1000);
            const uint8_t* from = all.data() + at * static_cast<int64_t>(frame);
            if (c.tolerance == 0) {
                EXPECT_EQ(std::memcmp(part.data(), from, part.size()), 0) << "at " << at;
                continue;
            }
            int32_t worst = 0;
            for (size_t i = 0; i < part.size() / 2; ++i) {
                int16_t a, b;
                std::memcpy(&a, part.data() + 2 * i, 2);
                std::memcpy(&b, from + 2 * i, 2);
                worst = std::max(worst, std::abs(a - b));
            }
            EXPECT_LE(worst, c.tolerance) << "at " << at;
        }
        snx_decoder_close(&d);
    }
}

}  // namespace
