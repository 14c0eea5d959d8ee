// SPDX-License-Identifier: Zlib
// The master equaliser through the mixer: API rules and the measured band.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "mp3_support.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_filter.h"
#include "sound/snx_pitch.h"

namespace {

using namespace mp3test;

TEST(MasterFilter, RefusesBadIndexesAndAnUninitialisedEngine) {
    enter_private_dir();
    EXPECT_EQ(SNX_SET_MASTERFILTER(0, 1000, 6, 1, 1), 0);
    EXPECT_EQ(SNX_ENABLE_MASTERFILTER(0), 0);
    Engine engine(44100, 2, 2048);
    ASSERT_TRUE(engine.ok);
    for (int32_t index : {-1, 10, 1000}) {
        EXPECT_EQ(SNX_SET_MASTERFILTER(index, 1000, 6, 1, 1), 0) << index;
        EXPECT_EQ(SNX_ENABLE_MASTERFILTER(index), 0) << index;
        EXPECT_EQ(SNX_DISABLE_MASTERFILTER(index), 0) << index;
    }
    EXPECT_EQ(SNX_SET_MASTERFILTER(9, 1000, 6, 1, 7), 1);
    EXPECT_EQ(snx_engine.masterfilter[9].enabled.load(), 7);
    EXPECT_EQ(snx_engine.masterfilter[9].design_rate.load(), 44100.0f);
    EXPECT_EQ(SNX_DISABLE_MASTERFILTER(9), 1);
    EXPECT_EQ(snx_engine.masterfilter[9].enabled.load(), 0);
    EXPECT_EQ(SNX_ENABLE_MASTERFILTER(9), 1);
    EXPECT_EQ(snx_engine.masterfilter[9].enabled.load(), 1);
    // Centre frequencies outside the representable band are held inside it.
    EXPECT_EQ(SNX_SET_MASTERFILTER(0, 0, 6, 1, 1), 1);
    EXPECT_EQ(snx_engine.masterfilter[0].frequency.load(), 1.0f);
    EXPECT_EQ(SNX_SET_MASTERFILTER(0, 30000, 6, 1, 1), 1);
    EXPECT_EQ(snx_engine.masterfilter[0].frequency.load(), 22049.0f);
    EXPECT_TRUE(std::isfinite(snx_engine.masterfilter[0].b0.load()));
    for (int i = 0; i < SNX_MASTER_FILTERS; ++i) SNX_DISABLE_MASTERFILTER(i);
}

// Level in dB of the mixer's output of a looping sine, after the filter
// has settled.
double output_level_db(Engine& engine, int32_t channels, int32_t rate = 44100) {
    const int32_t frames = rate;
    int32_t wave = -1;
    int16_t* samples = nullptr;
    EXPECT_EQ(SNX_CREATE_WAVE(frames, &wave, &samples), 1);
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = int16_t(std::lrint(4000 * std::sin(2 * M_PI * 1000 * i / double(rate))));
    int32_t sound = -1;
    EXPECT_EQ(SNX_PLAY_WAVE(wave, 1000, 1, 1, 0, &sound), 1);
    double energy = 0;
    size_t n = 0;
    for (int pass = 0; pass < 40; ++pass) {
        engine.pass();
        if (pass < 8) continue;
        for (int16_t s : engine.buffer) energy += double(s) * s, ++n;
    }
    SNX_DESTROY_SOUND(&sound);
    SNX_DESTROY_WAVE(&wave);
    return 10 * std::log10(energy / n);
}

TEST(MasterFilter, TheMixerRunsSwitchedOnBandsAtTheirGain) {
    struct Case {
        int32_t channels;
        float gain_db;
        int32_t enabled;
        double want_db;
    };
    const Case cases[] = {
        {2, 6, 1, 6}, {2, -9, 1, -9}, {1, 12, 1, 12}, {2, 6, 0, 0}, {2, 6, 2, 0}, {2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " ch, " + std::to_string(c.gain_db) + " dB, switch " +
                     std::to_string(c.enabled));
        Engine engine(44100, c.channels, 1024);
        ASSERT_TRUE(engine.ok);
        const double flat = output_level_db(engine, c.channels);
        ASSERT_EQ(SNX_SET_MASTERFILTER(3, 1000, c.gain_db, 1, c.enabled), 1);
        EXPECT_NEAR(output_level_db(engine, c.channels) - flat, c.want_db, 0.5);
        SNX_DISABLE_MASTERFILTER(3);
    }
}

// A repeated SNX_INIT on a device of another rate designs the bands again
// for it: a band keeps its centre in hertz, and so its gain there.
TEST(MasterFilter, BandsFollowARepeatedInitToAnotherRate) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(SNX_SET_MASTERFILTER(3, 1000, 6, 1, 1), 1);
    ASSERT_EQ(SNX_SET_MASTERFILTER(5, 20000, 3, 1, 0), 1);
    ASSERT_EQ(SNX_INIT(22050, 2, 3, 1024, -1), 1);
    SnxFilter want;
    snx_filter_design(&want, 1000, 6, 1, 22050);
    const SnxFilter& band = snx_engine.masterfilter[3];
    EXPECT_EQ(band.design_rate.load(), 22050.0f);
    EXPECT_EQ(band.frequency.load(), 1000.0f);
    EXPECT_EQ(band.b0.load(), want.b0.load());
    EXPECT_EQ(band.c2.load(), want.c2.load());
    EXPECT_EQ(band.enabled.load(), 1);
    // Held below the new half rate, and still switched off.
    EXPECT_EQ(snx_engine.masterfilter[5].frequency.load(), 11024.0f);
    EXPECT_EQ(snx_engine.masterfilter[5].enabled.load(), 0);
    // A band never set stays undesigned.
    EXPECT_EQ(snx_engine.masterfilter[7].design_rate.load(), 0.0f);

    SNX_DISABLE_MASTERFILTER(3);
    const double flat = output_level_db(engine, 2, 22050);
    SNX_ENABLE_MASTERFILTER(3);
    EXPECT_NEAR(output_level_db(engine, 2, 22050) - flat, 6, 0.5);
    SNX_DISABLE_MASTERFILTER(3);
}

}  // namespace

namespace {

TEST(PitchShiftApi, UsesTheShifterOfTheDevicesChannelCount) {
    std::vector<int16_t> src(2 * 4096), dst(src.size(), 77);
    for (size_t i = 0; i < src.size(); ++i) src[i] = int16_t(8000 * std::sin(0.07 * double(i / 2)));
    enter_private_dir();
    SNX_PITCHSHIFT(dst.data(), src.data(), 2.0f, 4096);
    EXPECT_EQ(dst[0], 77) << "does nothing before SNX_INIT";

    mp3test::Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    SNX_PITCHSHIFT(dst.data(), src.data(), 2.0f, 4096);
    // Stereo frames: both channels silent for the first hop, then sound,
    // and both channels alike because the input's are.
    for (int i = 0; i < 2 * SNX_PITCH_HOP; ++i) ASSERT_EQ(dst[i], 0) << i;
    bool sound = false;
    for (size_t i = 2 * 2048; i < dst.size(); i += 2) {
        sound |= dst[i] != 0;
        ASSERT_EQ(dst[i], dst[i + 1]) << i;
    }
    EXPECT_TRUE(sound);
}

}  // namespace

namespace {

using namespace mp3test;

// Gains and bandwidths that would make the band's output NaN or infinite
// (a silent mix) are refused and leave the band as it was; the extremes
// still taken keep the mix going.
TEST(MasterFilter, HostileParametersAreRefusedAndTheMixPlaysOn) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    const double flat = output_level_db(engine, 2);
    const SnxFilter& band = snx_engine.masterfilter[4];
    ASSERT_EQ(SNX_SET_MASTERFILTER(4, 1000, 6, 1, 1), 1);
    const float b0 = band.b0.load(), c2 = band.c2.load();
    struct Case {
        float frequency, gain_db, octave;
    };
    const Case refused[] = {
        {1000, NAN, 1},  {1000, INFINITY, 1}, {1000, -INFINITY, 1}, {1000, 1e30f, 1},     {1000, -1e30f, 1},
        {1000, 121, 1},  {1000, 6, NAN},      {1000, 6, 0},         {1000, 6, -2},        {1000, 6, INFINITY},
        {22049, 6, 3},   {30000, 6, 40},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(std::to_string(c.frequency) + " Hz, " + std::to_string(c.gain_db) + " dB, " +
                     std::to_string(c.octave) + " octaves");
        EXPECT_EQ(SNX_SET_MASTERFILTER(4, c.frequency, c.gain_db, c.octave, 1), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()), "");
        EXPECT_EQ(band.b0.load(), b0);
        EXPECT_EQ(band.c2.load(), c2);
        EXPECT_EQ(band.gain_db.load(), 6.0f);
    }
    EXPECT_NEAR(output_level_db(engine, 2) - flat, 6, 0.5);

    struct Taken {
        Case c;
        double low_db, high_db;  // the output level against the flat one
    };
    const Taken taken[] = {
        {{1000, 120, 1}, 10, 60},       {{1000, -120, 1}, -INFINITY, -60}, {{1000, 6, 1e-6f}, -0.5, 0.5},
        {{100, 6, 20}, 5.5, 6.5},       {{22049, 6, 1}, 5.5, 6.5},         {{1000, 0.001f, 1}, -0.1, 0.1},
    };
    for (const Taken& t : taken) {
        SCOPED_TRACE(std::to_string(t.c.frequency) + " Hz, " + std::to_string(t.c.gain_db) + " dB, " +
                     std::to_string(t.c.octave) + " octaves");
        ASSERT_EQ(SNX_SET_MASTERFILTER(4, t.c.frequency, t.c.gain_db, t.c.octave, 1), 1) << SNX_GET_LASTERROR();
        const double level = output_level_db(engine, 2) - flat;
        EXPECT_GE(level, t.low_db);
        EXPECT_LE(level, t.high_db);
    }
    SNX_DISABLE_MASTERFILTER(4);
}

// A long shift holds up no other call: another thread's calls go on while
// it runs (they used to wait for its end behind the engine's lock).
TEST(PitchShiftApi, ALongShiftLeavesOtherCallsRunning) {
    enter_private_dir();
    mp3test::Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    constexpr int32_t frames = 5 * 44100;
    std::vector<int16_t> src(2 * frames, 1000), dst(src.size());
    std::atomic<int> state{0};  // 1 shifting, 2 done
    std::thread shifter([&] {
        state = 1;
        SNX_PITCHSHIFT(dst.data(), src.data(), 1.5f, frames);
        state = 2;
    });
    while (state.load() == 0) std::this_thread::yield();
    // No call of ours meanwhile: the shift is under way, whatever locks it takes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t calls_meanwhile = 0;
    for (int32_t channels = 0; state.load() == 1; ++calls_meanwhile) SNX_GET_MAXCHANNELS(&channels);
    shifter.join();
    EXPECT_GT(calls_meanwhile, 1000);
}

}  // namespace
