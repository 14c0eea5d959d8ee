// SPDX-License-Identifier: Zlib
// The quality settings: the resampler workers against their plain twins, the
// interpolated reading at the wave's ends against a model of the played
// frame sequence, the tone quality of each resampler and of the load
// converter (SINAD), the constant-power pan law, and the setters' arguments.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <random>

#include "fake_plugin.h"
#include "sound/snx.h"
#include "sound/snx_cpu.h"
#include "sound/snx_engine.h"
#include "sound/snx_resample.h"
#include "sound/snx_voice.h"
#include "sound/snx_waves.h"
#include "sound/snx_workers.h"
#include "support/wav_file.h"

namespace {

using Samples = std::vector<int16_t>;

// ------------------------------------------------------------------ workers

// 16.16 steps around the window limits of the vector workers (16 and 32
// frames, two and four taps) and beyond them.
constexpr int64_t steps[] = {1,      3,      32769,  50463,  65535,  65537,  72090,  98304,  112347, 112348,
                             131072, 131073, 190054, 262144, 262145, 280868, 280869, 400000, 524287};
constexpr int64_t fractions[] = {0, 1, 777, 32768, 65532, 65535};

TEST(ResampleWorkers, MatchThePlainTwinsAndReadNoFurther) {
    // The source is put against inaccessible pages on both sides, with the
    // frames the plain twin reads ending right at them.
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* low = static_cast<uint8_t*>(map) + page;
    auto* high = low + 2 * page;
    ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(high, page, PROT_NONE), 0);
    std::mt19937 rng(18);
    for (uint8_t* p = low; p < high; ++p) *p = static_cast<uint8_t>(rng());
    // Some extreme samples, where the cubic overshoots and saturates.
    for (uint8_t* p = low; p + 16 < high; p += 37) p[1] = (p[1] & 1) ? 0x80 : 0x7F;
    // And whole frames of -32768, which a frame weighing 0 must still leave
    // out (at fractions of 65532 and above).
    for (uint8_t* p = low; p + 4 <= high; p += 4 * 11) p[0] = p[2] = 0, p[1] = p[3] = 0x80;

    const std::vector<SnxWorker>& variants = snx_workers();
    ASSERT_FALSE(variants.empty());
    const SnxWorker& plain = variants[0];
    int compared = 0;
    bool vector_resamplers = false;
    for (size_t k = 1; k < variants.size(); ++k) {
        const SnxWorker& w = variants[k];
        if (!w.linear32) continue;
        vector_resamplers = true;
        for (const bool cubic : {false, true}) {
            const SnxResampleWorker want_fn = cubic ? plain.cubic32 : plain.linear32;
            const SnxResampleWorker got_fn = cubic ? w.cubic32 : w.linear32;
            const int64_t before = cubic ? 1 : 0, ahead = cubic ? 2 : 1;
            for (const int64_t step : steps) {
                for (const int64_t acc : fractions) {
                    for (int64_t count = 1; count <= 90; count += (count < 24 ? 1 : 7)) {
                        const int64_t last = ((acc + (count - 1) * step) >> 16) + ahead;
                        for (const int32_t forward : {1, 0}) {
                            // Forwards the last tap is the frame before `high`;
                            // backwards it is the frame at `low`. The first tap
                            // lies `before` frames the other way.
                            const uint8_t* at = forward ? high - 4 * (last + 1) : low + 4 * last;
                            if (forward ? at - 4 * before < low : at + 4 * before + 4 > high) continue;
                            Samples want(static_cast<size_t>(2 * count) + 8, 0x3C3C), got(want);
                            want_fn(reinterpret_cast<uint8_t*>(want.data()), at, acc, step, count, forward);
                            got_fn(reinterpret_cast<uint8_t*>(got.data()), at, acc, step, count, forward);
                            ASSERT_EQ(got, want) << w.name << (cubic ? " cubic" : " linear") << " step=" << step
                                                 << " acc=" << acc << " count=" << count << " forward=" << forward;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    munmap(map, 4 * page);
    if (vector_resamplers) {
        EXPECT_GT(compared, 5000);
    }
}

TEST(ResampleWorkers, TheWidestAvailableIsInUse) {
    const SnxCpuFeatures& cpu = snx_cpu();
    const SnxWorker* want = &snx_workers()[0];
    for (const SnxWorker& w : snx_workers())
        if ((cpu.avx2 && std::strcmp(w.name, "avx2") == 0) || std::strcmp(w.name, "neon") == 0) want = &w;
#if defined(__aarch64__)
    EXPECT_STREQ(want->name, "neon");
#endif
    EXPECT_EQ(snx_primitive_table.linear32, want->linear32) << want->name;
    EXPECT_EQ(snx_primitive_table.cubic32, want->cubic32) << want->name;
}

// Fixed-point weights: exact at whole frames, a constant stays (within the
// rounding of the terms) constant, and the curve passes through its frames.
TEST(ResampleWorkers, WeightsAreExactAtFramesAndAddUpToOne) {
    for (int32_t t = 0; t < 16384; ++t) {
        const SnxCubicWeights w = snx_cubic_weights(t);
        ASSERT_EQ(w.before + w.at + w.after + w.next, 16384) << t;
        for (const int32_t c : {-32768, -20001, -1, 0, 1, 12345, 32767}) {
            ASSERT_NEAR(snx_cubic(c, c, c, c, w), c, 3) << t << " " << c;
        }
    }
    for (int32_t t = 0; t < 32768; ++t) {
        ASSERT_EQ(snx_lerp(-32768, -32768, t), -32768) << t;
        ASSERT_EQ(snx_lerp(32767, 32767, t), 32767) << t;
        // Frames further apart than 16 bits: the difference is held, the
        // result stays between them.
        const int16_t v = snx_lerp(-32768, 32767, t);
        ASSERT_TRUE(v >= -32768 && v <= 32767) << t;
    }
    const SnxCubicWeights w0 = snx_cubic_weights(0);
    EXPECT_EQ(snx_cubic(100, -2000, 31000, 5, w0), -2000);
    EXPECT_EQ(snx_lerp(-2000, 31000, 0), -2000);
    EXPECT_EQ(snx_lerp(-2000, 20000, 16384), 9000);
    EXPECT_EQ(snx_lerp(20000, -2000, 8192), 14500);
    // Halfway between 0 and 16384 with the neighbours on the same line.
    EXPECT_NEAR(snx_cubic(-16384, 0, 16384, 32767, snx_cubic_weights(8192)), 8192, 1);
}

// ------------------------------------------------ reading at the wave's ends

// The frames a sound plays, in play order, as one sequence: `loops` passes
// through the wave (reversed when played backwards), then silence. The tap
// before the first frame is the wave's last one.
struct Played {
    std::vector<Samples> frames;  // the wave, one entry per frame
    int64_t loops;
    bool forward;

    int32_t sample(int64_t j, int32_t c) const {
        const auto n = static_cast<int64_t>(frames.size());
        if (j >= loops * n) return 0;
        const int64_t f = ((j % n) + n) % n;
        return frames[static_cast<size_t>(forward ? f : n - 1 - f)][static_cast<size_t>(c)];
    }
};

TEST(Resampling, EndsOfTheWaveFollowTheLoopsAcrossCalls) {
    struct Case {
        int32_t frames, channels, loops;
        float speed;
    };
    const Case cases[] = {
        {1, 2, 3, 0.3f},  {2, 2, 2, 1.3f},   {3, 1, 4, 2.9f},  {5, 2, 1, 0.77f}, {40, 2, 2, 1.1f},
        {40, 1, 3, 1.5f}, {7, 2, 3, -0.6f},  {40, 2, 2, -1.7f}, {9, 1, 2, -2.5f}, {300, 2, 2, 3.7f},
        {64, 2, 1, 0.5f}, {3, 2, 50, 7.3f},
    };
    std::mt19937 rng(3);
    for (const Case& c : cases) {
        const int32_t frame = 2 * c.channels;
        Samples wave(static_cast<size_t>(c.frames * c.channels));
        for (auto& s : wave) s = static_cast<int16_t>(rng());
        Played played{{}, c.loops, c.speed > 0.0f};
        for (int32_t f = 0; f < c.frames; ++f)
            played.frames.emplace_back(wave.begin() + f * c.channels, wave.begin() + (f + 1) * c.channels);
        const int64_t step = std::llround(65536.0 * std::fabs(static_cast<double>(c.speed)));
        for (const int32_t mode : {snx_mode_linear, snx_mode_cubic}) {
            auto* start = reinterpret_cast<uint8_t*>(wave.data());
            uint8_t* end = start + wave.size() * 2;
            // Backwards a sound starts at the wave's last frame.
            uint8_t* position = c.speed > 0.0f ? start : end - frame;
            int32_t loops = c.loops, fraction = 0;
            int64_t played_at = 0;  // 16.16 position in the played sequence
            const int32_t per_call = 13;
            for (int call = 0; call < 12; ++call) {
                Samples out(static_cast<size_t>(per_call * c.channels), 0x7777);
                snx_copy_resampled(out.data(), start, &position, end, &loops, c.speed, frame, mode, &fraction,
                                   per_call * frame);
                for (int32_t k = 0; k < per_call; ++k, played_at += step) {
                    const int64_t j = played_at >> 16;
                    for (int32_t ch = 0; ch < c.channels; ++ch) {
                        int32_t want = 0;
                        if (j < c.loops * c.frames) {
                            want = mode == snx_mode_cubic
                                       ? snx_cubic(played.sample(j - 1, ch), played.sample(j, ch),
                                                   played.sample(j + 1, ch), played.sample(j + 2, ch),
                                                   snx_cubic_weights(snx_fraction14(played_at)))
                                       : snx_lerp(played.sample(j, ch), played.sample(j + 1, ch),
                                                  snx_fraction15(played_at));
                        }
                        ASSERT_EQ(out[static_cast<size_t>(k * c.channels + ch)], want)
                            << "frames " << c.frames << " speed " << c.speed << " mode " << mode << " call " << call
                            << " frame " << k << " channel " << ch;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------- the tone

// Signal to noise and distortion in dB: the best-fitting sine of frequency
// `hz` (with an offset) is the signal, the rest the noise and distortion.
double sinad_at(const Samples& y, int32_t stride, double hz, double rate) {
    const double w = 2.0 * M_PI * hz / rate;
    const size_t n = y.size() / static_cast<size_t>(stride);
    // The normal equations of y ~ a sin + b cos + c.
    double m[3][4] = {};
    for (size_t k = 0; k < n; ++k) {
        const double basis[3] = {std::sin(w * static_cast<double>(k)), std::cos(w * static_cast<double>(k)), 1.0};
        const double v = y[k * static_cast<size_t>(stride)];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) m[i][j] += basis[i] * basis[j];
            m[i][3] += basis[i] * v;
        }
    }
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (int j = 0; j < 4; ++j) m[r][j] -= f * m[c][j];
        }
    }
    const double a = m[0][3] / m[0][0], b = m[1][3] / m[1][1], c = m[2][3] / m[2][2];
    double signal = 0.0, rest = 0.0;
    for (size_t k = 0; k < n; ++k) {
        const double fit = a * std::sin(w * static_cast<double>(k)) + b * std::cos(w * static_cast<double>(k));
        const double e = y[k * static_cast<size_t>(stride)] - fit - c;
        signal += fit * fit;
        rest += e * e;
    }
    return 10.0 * std::log10(signal / rest);
}

// The same with the frequency fitted too, within 1 % of `hz`: the nearest
// resampler starts every pass at a whole frame, which plays the tone a
// little lower on average.
double sinad(const Samples& y, int32_t stride, double hz, double rate) {
    double lo = 0.99 * hz, hi = 1.01 * hz;
    const double golden = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = hi - golden * (hi - lo), b = lo + golden * (hi - lo);
    double fa = sinad_at(y, stride, a, rate), fb = sinad_at(y, stride, b, rate);
    for (int k = 0; k < 40; ++k) {
        if (fa < fb) {
            lo = a, a = b, fa = fb;
            b = lo + golden * (hi - lo), fb = sinad_at(y, stride, b, rate);
        } else {
            hi = b, b = a, fb = fa;
            a = hi - golden * (hi - lo), fa = sinad_at(y, stride, a, rate);
        }
    }
    return std::max({fa, fb, sinad_at(y, stride, hz, rate)});
}

Samples sine(int32_t frames, int32_t channels, double hz, double rate) {
    Samples s(static_cast<size_t>(frames * channels));
    for (int32_t k = 0; k < frames; ++k)
        for (int32_t c = 0; c < channels; ++c)
            s[static_cast<size_t>(k * channels + c)] =
                static_cast<int16_t>(std::lrint(32767.0 * std::sin(2.0 * M_PI * hz * k / rate)));
    return s;
}

class Quality : public fake::Engine {
protected:
    // A full-scale 1 kHz tone, 100 whole periods in a looping wave, played at
    // `speed`; the SINAD of the mix (left channel) over about a second.
    double played_tone(int32_t mode, float speed, int32_t channels = 2) {
        EXPECT_EQ(init_engine(44100, channels, 1024), 1);
        EXPECT_EQ(SNX_SET_RESAMPLER(mode), 1);
        int32_t w = -1;
        int16_t* data = nullptr;
        EXPECT_EQ(SNX_CREATE_WAVE(4410, &w, &data), 1);
        if (!data) return 0.0;
        const Samples tone = sine(4410, channels, 1000.0, 44100.0);
        std::copy(tone.begin(), tone.end(), data);
        EXPECT_EQ(SNX_PLAY_WAVE(w, 1000000, speed, 1.0f, 0.0f, nullptr), 1);
        Samples mix;
        for (int p = 0; p < 43; ++p) {
            const Samples out = pump();
            mix.insert(mix.end(), out.begin(), out.end());
        }
        // The tone's frequency as the 16.16 step plays it.
        const double hz = 1000.0 * std::nearbyint(65536.0 * std::fabs(speed)) / 65536.0;
        return sinad(mix, channels, hz, 44100.0);
    }
};

TEST_F(Quality, EachResamplerReachesItsToneQuality) {
    struct Case {
        int32_t mode;
        float speed;
        int32_t channels;
        double at_least, at_most;
    };
    const Case cases[] = {
        {SNX_RESAMPLE_NEAREST, 1.1f, 2, 20.0, 40.0},  // the default, for reference
        {SNX_RESAMPLE_LINEAR, 1.1f, 2, 55.0, 200.0},
        {SNX_RESAMPLE_CUBIC, 1.1f, 2, 75.0, 200.0},
        {SNX_RESAMPLE_CUBIC, 1.1f, 1, 75.0, 200.0},
        {SNX_RESAMPLE_LINEAR, 0.77f, 2, 55.0, 200.0},
        {SNX_RESAMPLE_CUBIC, 0.77f, 2, 75.0, 200.0},
        {SNX_RESAMPLE_CUBIC, -1.3f, 2, 75.0, 200.0},
        {SNX_RESAMPLE_CUBIC, 1.5f, 2, 75.0, 200.0},
    };
    for (const Case& c : cases) {
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        const double db = played_tone(c.mode, c.speed, c.channels);
        std::printf("resampler %d at speed %.2f, %d channels: SINAD %.1f dB\n", c.mode, c.speed, c.channels, db);
        EXPECT_GE(db, c.at_least) << "mode " << c.mode << " speed " << c.speed << " channels " << c.channels;
        EXPECT_LE(db, c.at_most) << "mode " << c.mode << " speed " << c.speed << " channels " << c.channels;
    }
}

TEST_F(Quality, LoadConverterReachesItsToneQuality) {
    // A 1 kHz full-scale tone in a 22.05 kHz mono WAV, loaded for 44.1 kHz.
    wav::Header h;
    h.channels = 1;
    h.rate = 22050;
    const wav::Bytes bytes = wav::make(h, sine(22050, 1, 1000.0, 22050.0));
    const std::string path = wav::write("quality_22050", bytes);
    struct Case {
        int32_t mode;
        int32_t channels;
        double at_least;
    };
    const Case cases[] = {
        {SNX_RESAMPLE_NEAREST, 2, 15.0},
        {SNX_RESAMPLE_LINEAR, 2, 40.0},
        {SNX_RESAMPLE_CUBIC, 2, 60.0},
        {SNX_RESAMPLE_CUBIC, 1, 60.0},
    };
    for (const Case& c : cases) {
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        ASSERT_EQ(init_engine(44100, c.channels, 1024), 1);
        ASSERT_EQ(SNX_SET_LOADCONVERTER(c.mode), 1);
        int32_t w = -1;
        ASSERT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), 1) << SNX_GET_LASTERROR();
        const Wave& wave = snx_engine.waves[static_cast<size_t>(w)];
        EXPECT_EQ(wave.size, 44100 * 2 * c.channels) << "the same length in every mode";
        const Samples loaded(wave.data, wave.data + wave.size / 2);
        const double db = sinad(loaded, c.channels, 1000.0, 44100.0);
        std::printf("load converter %d, %d channels: SINAD %.1f dB\n", c.mode, c.channels, db);
        // The same bytes from memory convert the same way.
        int32_t m = -1;
        ASSERT_EQ(SNX_LOAD_WAVMEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &m), 1) << SNX_GET_LASTERROR();
        const Wave& from_memory = snx_engine.waves[static_cast<size_t>(m)];
        EXPECT_EQ(Samples(from_memory.data, from_memory.data + from_memory.size / 2), loaded) << "mode " << c.mode;
        EXPECT_GE(db, c.at_least) << "mode " << c.mode << " channels " << c.channels;
    }
    std::remove(path.c_str());
}

TEST_F(Quality, NearestIsTheDefaultAndGivesTheSameOutputWhenChosen) {
    // Loads and mixes with the default, then again after the other modes were
    // chosen and NEAREST chosen back: the same bytes.
    wav::Header h;
    h.rate = 32000;
    Samples noise(2 * 3000);
    std::mt19937 rng(5);
    for (auto& s : noise) s = static_cast<int16_t>(rng());
    const std::string path = wav::write("quality_default", wav::make(h, noise));
    auto run = [&](bool chosen) {
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        int32_t mode = -1, law = -1, converter = -1;
        EXPECT_EQ(SNX_GET_RESAMPLER(&mode), 1);
        EXPECT_EQ(SNX_GET_LOADCONVERTER(&converter), 1);
        EXPECT_EQ(SNX_GET_PANLAW(&law), 1);
        EXPECT_EQ(mode, SNX_RESAMPLE_NEAREST);
        EXPECT_EQ(converter, SNX_RESAMPLE_NEAREST);
        EXPECT_EQ(law, SNX_PAN_LINEAR);
        EXPECT_EQ(init_engine(44100, 2, 512), 1);
        if (chosen) {
            SNX_SET_RESAMPLER(SNX_RESAMPLE_CUBIC);
            SNX_SET_LOADCONVERTER(SNX_RESAMPLE_LINEAR);
            SNX_SET_PANLAW(SNX_PAN_CONSTANT_POWER);
            SNX_SET_RESAMPLER(SNX_RESAMPLE_NEAREST);
            SNX_SET_LOADCONVERTER(SNX_RESAMPLE_NEAREST);
            SNX_SET_PANLAW(SNX_PAN_LINEAR);
        }
        int32_t w = -1;
        EXPECT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), 1);
        const float speeds[] = {1.0f, 1.3f, 0.77f, 2.9f, -1.0f, -0.6f};
        for (int v = 0; v < 6; ++v) SNX_PLAY_WAVE(w, 3, speeds[v], 0.8f, -0.9f + 0.35f * v, nullptr);
        Samples all;
        for (int p = 0; p < 12; ++p) {
            const Samples out = pump();
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    EXPECT_EQ(run(true), run(false));
    std::remove(path.c_str());
}

// ----------------------------------------------------------------- pan law

TEST_F(Quality, ConstantPowerPanGivesCosineAndSineGains) {
    ASSERT_EQ(init_engine(44100, 2, 256), 1);
    ASSERT_EQ(SNX_SET_PANLAW(SNX_PAN_CONSTANT_POWER), 1);
    int32_t w = -1;
    int16_t* data = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(256, &w, &data), 1);
    for (int i = 0; i < 512; ++i) data[i] = 16384;
    const float pans[] = {-1.0f, -0.5f, 0.0f, 0.25f, 1.0f};
    for (const float pan : pans) {
        int32_t s = -1;
        ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f, pan, &s), 1);
        const Samples out = pump();
        SNX_DESTROY_SOUND(&s);
        const double a = (pan + 1.0) * M_PI / 4.0;
        // Two roundings down: the louder gain, then the ratio.
        EXPECT_NEAR(out[0], 16384.0 * std::cos(a), 2.0) << "left at pan " << pan;
        EXPECT_NEAR(out[1], 16384.0 * std::sin(a), 2.0) << "right at pan " << pan;
    }
    // Back to the linear law: the nearer channel at full gain.
    ASSERT_EQ(SNX_SET_PANLAW(SNX_PAN_LINEAR), 1);
    int32_t s = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f, 0.5f, &s), 1);
    const Samples out = pump();
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], 16384);
}

TEST_F(Quality, MonoDeviceHasNoPanLaw) {
    ASSERT_EQ(init_engine(44100, 1, 256), 1);
    ASSERT_EQ(SNX_SET_PANLAW(SNX_PAN_CONSTANT_POWER), 1);
    int32_t w = -1;
    int16_t* data = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(256, &w, &data), 1);
    for (int i = 0; i < 256; ++i) data[i] = 1000;
    ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f, -0.5f, nullptr), 1);
    EXPECT_EQ(pump()[0], 1000);
}

// --------------------------------------------------------------- arguments

TEST_F(Quality, SettersRefuseUnknownModesWithAReason) {
    using Setter = int32_t (*)(int32_t);
    using Getter = int32_t (*)(int32_t*);
    struct Case {
        const char* name;
        Setter set;
        Getter get;
        int32_t value;
        int32_t result;
        const char* error;  // part of SNX_GET_LASTERROR, "" when accepted
    };
    const Case cases[] = {
        {"SNX_SET_RESAMPLER", SNX_SET_RESAMPLER, SNX_GET_RESAMPLER, SNX_RESAMPLE_LINEAR, 1, ""},
        {"SNX_SET_RESAMPLER", SNX_SET_RESAMPLER, SNX_GET_RESAMPLER, SNX_RESAMPLE_CUBIC, 1, ""},
        {"SNX_SET_RESAMPLER", SNX_SET_RESAMPLER, SNX_GET_RESAMPLER, 3, 0,
         "SNX_SET_RESAMPLER: mode 3 is not SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR or SNX_RESAMPLE_CUBIC"},
        {"SNX_SET_RESAMPLER", SNX_SET_RESAMPLER, SNX_GET_RESAMPLER, -1, 0, "mode -1 is not"},
        {"SNX_SET_RESAMPLER", SNX_SET_RESAMPLER, SNX_GET_RESAMPLER, INT_MIN, 0, "mode -2147483648 is not"},
        {"SNX_SET_RESAMPLER", SNX_SET_RESAMPLER, SNX_GET_RESAMPLER, SNX_RESAMPLE_NEAREST, 1, ""},
        {"SNX_SET_LOADCONVERTER", SNX_SET_LOADCONVERTER, SNX_GET_LOADCONVERTER, SNX_RESAMPLE_CUBIC, 1, ""},
        {"SNX_SET_LOADCONVERTER", SNX_SET_LOADCONVERTER, SNX_GET_LOADCONVERTER, INT_MAX, 0,
         "SNX_SET_LOADCONVERTER: mode 2147483647 is not SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR or "
         "SNX_RESAMPLE_CUBIC"},
        {"SNX_SET_LOADCONVERTER", SNX_SET_LOADCONVERTER, SNX_GET_LOADCONVERTER, SNX_RESAMPLE_LINEAR, 1, ""},
        {"SNX_SET_PANLAW", SNX_SET_PANLAW, SNX_GET_PANLAW, SNX_PAN_CONSTANT_POWER, 1, ""},
        {"SNX_SET_PANLAW", SNX_SET_PANLAW, SNX_GET_PANLAW, 2, 0,
         "SNX_SET_PANLAW: law 2 is not SNX_PAN_LINEAR or SNX_PAN_CONSTANT_POWER"},
        {"SNX_SET_PANLAW", SNX_SET_PANLAW, SNX_GET_PANLAW, -7, 0, "law -7 is not"},
        {"SNX_SET_PANLAW", SNX_SET_PANLAW, SNX_GET_PANLAW, SNX_PAN_LINEAR, 1, ""},
    };
    for (const Case& c : cases) {
        int32_t before = -1, after = -1;
        ASSERT_EQ(c.get(&before), 1);
        EXPECT_EQ(c.set(c.value), c.result) << c.name << "(" << c.value << ")";
        const std::string error = SNX_GET_LASTERROR();
        if (*c.error)
            EXPECT_NE(error.find(c.error), std::string::npos) << c.name << "(" << c.value << "): " << error;
        else
            EXPECT_EQ(error, "") << c.name << "(" << c.value << ")";
        ASSERT_EQ(c.get(&after), 1);
        EXPECT_EQ(after, c.result == 1 ? c.value : before) << c.name << "(" << c.value << ")";
    }
    const Getter getters[] = {SNX_GET_RESAMPLER, SNX_GET_LOADCONVERTER, SNX_GET_PANLAW};
    for (const Getter get : getters) {
        EXPECT_EQ(get(nullptr), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("out is NULL"), std::string::npos);
    }
    // The settings survive SNX_INIT and SNX_EXIT.
    ASSERT_EQ(SNX_SET_RESAMPLER(SNX_RESAMPLE_CUBIC), 1);
    ASSERT_EQ(init_engine(), 1);
    SNX_EXIT();
    int32_t mode = -1;
    SNX_GET_RESAMPLER(&mode);
    EXPECT_EQ(mode, SNX_RESAMPLE_CUBIC);
}

}  // namespace
