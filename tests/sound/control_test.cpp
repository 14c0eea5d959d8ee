// SPDX-License-Identifier: Zlib
// Control of each sound: whether it plays, its end report, stopping, fades
// and smoothed setting changes, on the fake device pumped by hand (256
// stereo frames a pass), and the refusals of each of these calls.
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fake_plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_sounds.h"

namespace {

constexpr int32_t kFrames = 256;  // per pass
constexpr int16_t kLevel = 16000;

struct Ended {
    int32_t sound;
    void* user;
};
std::vector<Ended> ended;
void record_end(int32_t sound, void* user) { ended.push_back({sound, user}); }

class Control : public fake::Engine {
protected:
    int32_t wave = -1;
    int16_t* samples = nullptr;
    void SetUp() override {
        fake::Engine::SetUp();
        ended.clear();
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        // 600 frames of a constant level: the third pass mixes the last frame.
        ASSERT_EQ(SNX_CREATE_WAVE(600, &wave, &samples), 1);
        for (int i = 0; i < 2 * 600; ++i) samples[i] = kLevel;
    }
    int32_t play(int32_t loops = 1, float volume = 1.0f, float pan = 0.0f) {
        int32_t s = -1;
        EXPECT_EQ(SNX_PLAY_WAVE(wave, loops, 1.0f, volume, pan, &s), 1);
        return s;
    }
    int32_t playing(int32_t s) {
        int32_t out = -1;
        EXPECT_EQ(SNX_IS_SOUNDPLAYING(s, &out), 1) << SNX_GET_LASTERROR();
        return out;
    }
    float volume_of(int32_t s) {
        float v = NAN;
        EXPECT_EQ(SNX_GET_SOUNDVOLUME(s, &v), 1);
        return v;
    }
    // The left samples of `passes` passes, one after the other.
    std::vector<int16_t> left(int passes) {
        std::vector<int16_t> out;
        for (int p = 0; p < passes; ++p) {
            const std::vector<int16_t> b = pump();
            for (int32_t k = 0; k < kFrames; ++k) out.push_back(b[static_cast<size_t>(2 * k)]);
        }
        return out;
    }
};

// What the staged path gives for one sample at a volume: the reference a
// ramped frame must meet.
int16_t scaled(double volume, int16_t sample = kLevel) {
    const auto f = static_cast<int64_t>(std::nearbyint(65536.0 * static_cast<float>(volume)));
    return static_cast<int16_t>((int64_t{sample} * f) >> 16);
}

TEST_F(Control, IsPlayingFromPlayUntilTheLastFrameIsMixed) {
    int32_t s = -1;
    ASSERT_EQ(SNX_CREATE_SOUND(wave, &s), 1);
    EXPECT_EQ(playing(s), 0);  // created, not yet played
    ASSERT_EQ(SNX_PLAY_SOUND(s, 1), 1);
    EXPECT_EQ(playing(s), 1);  // before any pass
    SNX_SET_SOUNDPAUSED(s, 1);
    pump();
    EXPECT_EQ(playing(s), 1);  // paused, not ended
    SNX_SET_SOUNDPAUSED(s, 0);
    pump();
    pump();
    EXPECT_EQ(playing(s), 1);  // 512 of 600 frames mixed
    pump();
    EXPECT_EQ(playing(s), 0);
    ASSERT_EQ(SNX_PLAY_SOUND(s, 1), 1);
    EXPECT_EQ(playing(s), 1);
    ASSERT_EQ(SNX_STOP_SOUND(s), 1);
    EXPECT_EQ(playing(s), 0);  // at once, before the next pass
}

TEST_F(Control, EachEndIsReportedOnceAfterItsPass) {
    struct Case {
        const char* name;
        void (*end)(int32_t sound);  // null: the sound plays out
        int passes_before_report;    // passes after which the report has come
    };
    const Case cases[] = {
        {"plays out", nullptr, 3},
        {"stopped", [](int32_t s) { SNX_STOP_SOUND(s); }, 1},
        {"loops set to 0", [](int32_t s) { SNX_SET_SOUNDLOOPS(s, 0); }, 1},
        {"stopping fade of 0 ms", [](int32_t s) { SNX_FADE_SOUND(s, 0.0f, 0.0f, 1); }, 1},
        {"stopping fade of 5 ms", [](int32_t s) { SNX_FADE_SOUND(s, 0.0f, 5.0f, 1); }, 1},
        {"paused, then stopped", [](int32_t s) { SNX_SET_SOUNDPAUSED(s, 1), SNX_STOP_SOUND(s); }, 1},
    };
    int user_data = 0;
    for (const Case& c : cases) {
        ended.clear();
        const int32_t s = play();
        ASSERT_EQ(SNX_SET_SOUNDENDCALLBACK(s, record_end, &user_data), 1);
        if (c.end) c.end(s);
        for (int p = 1; p < c.passes_before_report; ++p) pump();
        EXPECT_TRUE(ended.empty()) << c.name;
        pump();
        ASSERT_EQ(ended.size(), 1u) << c.name;
        EXPECT_EQ(ended[0].sound, s);
        EXPECT_EQ(ended[0].user, &user_data);
        pump();
        pump();
        pump();
        EXPECT_EQ(ended.size(), 1u) << c.name;
        EXPECT_EQ(playing(s), 0) << c.name;
        // The routine stays with the sound: played again, it reports again.
        SNX_SET_SOUNDPAUSED(s, 0);
        ASSERT_EQ(SNX_PLAY_SOUND(s, 1), 1);
        SNX_SET_SOUNDVOLUME(s, 1.0f);
        for (int p = 0; p < 3; ++p) pump();
        EXPECT_EQ(ended.size(), 2u) << c.name;
        int32_t gone = s;
        SNX_DESTROY_SOUND(&gone);
    }
}

TEST_F(Control, NoReportWithoutAnEndOrAfterTheSoundIsGone) {
    // Stopping an ended sound, a paused sound that never ends, a sound
    // destroyed or freed with its wave before its end was reported.
    const int32_t ended_once = play();
    SNX_SET_SOUNDENDCALLBACK(ended_once, record_end, nullptr);
    for (int p = 0; p < 3; ++p) pump();
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(SNX_STOP_SOUND(ended_once), 1);
    pump();
    EXPECT_EQ(ended.size(), 1u);

    ended.clear();
    const int32_t paused = play(1000);
    SNX_SET_SOUNDENDCALLBACK(paused, record_end, nullptr);
    SNX_SET_SOUNDPAUSED(paused, 1);
    int32_t destroyed = play();
    SNX_SET_SOUNDENDCALLBACK(destroyed, record_end, nullptr);
    SNX_STOP_SOUND(destroyed);
    ASSERT_EQ(SNX_DESTROY_SOUND(&destroyed), 1);
    int32_t other_wave = -1;
    int16_t* other = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(10, &other_wave, &other), 1);
    int32_t orphan = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(other_wave, 1, 1.0f, 1.0f, 0.0f, &orphan), 1);
    SNX_SET_SOUNDENDCALLBACK(orphan, record_end, nullptr);
    ASSERT_EQ(SNX_DESTROY_WAVE(&other_wave), 1);
    for (int p = 0; p < 4; ++p) pump();
    EXPECT_TRUE(ended.empty());

    // A routine set to NULL is not called.
    const int32_t cleared = play();
    SNX_SET_SOUNDENDCALLBACK(cleared, record_end, nullptr);
    SNX_SET_SOUNDENDCALLBACK(cleared, nullptr, nullptr);
    for (int p = 0; p < 3; ++p) pump();
    EXPECT_TRUE(ended.empty());
}

TEST_F(Control, StoppedSoundIsSilentAndAnUnkeptOneIsFreed) {
    const int32_t s = play(1000);
    pump();
    ASSERT_EQ(SNX_STOP_SOUND(s), 1);
    const std::vector<int16_t> out = pump();
    for (int16_t v : out) ASSERT_EQ(v, 0);
    EXPECT_TRUE(snx_sound_valid(s));  // kept: its handle stays
    // One played without a handle: its index is found by the slot search.
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1000, 1.0f, 1.0f, 0.0f, nullptr), 1);
    const int32_t unkept = s + 1;
    ASSERT_TRUE(snx_sound_valid(unkept));
    ASSERT_EQ(SNX_STOP_SOUND(unkept), 1);
    pump();
    EXPECT_FALSE(snx_sound_valid(unkept));
}

// A fade ramps the volume frame by frame, on both mixing paths, across
// passes, and ends exactly on its volume.
TEST_F(Control, FadesRampFrameByFrame) {
    struct Case {
        float from, to, ms;
        int32_t stop;
        float pan;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 10.0f, 1, 0.0f},   // 441 frames: ends in the second pass
        {1.0f, 0.0f, 10.0f, 0, 0.0f},
        {0.5f, 1.5f, 5.0f, 0, 0.0f},    // 220.5 -> 220 frames (to even): ends inside the first pass
        {1.0f, 0.25f, 10.0f, 0, 0.5f},  // panned: the left channel also takes its gain
        {1.0f, 0.5f, 10.0f, 1, 0.0f},   // stops where it ends: the rest is silent
    };
    for (const int32_t staged : {0, 1}) {
        for (const Case& c : cases) {
            snx_engine.staged_mixing = staged;
            const int32_t s = play(1000, c.from, c.pan);
            ASSERT_EQ(SNX_FADE_SOUND(s, c.to, c.ms, c.stop), 1);
            const auto frames = static_cast<int32_t>(std::nearbyint(static_cast<double>(c.ms) * 44100.0 / 1000.0));
            const double left_gain = c.pan > 0.0f ? 1.0 - c.pan : 1.0;
            const std::vector<int16_t> out = left(3);
            for (int32_t k = 0; k < 3 * kFrames; ++k) {
                const double volume = k < frames ? c.from + (c.to - c.from) * (k + 1) / frames : (c.stop ? 0.0 : c.to);
                int16_t want = scaled(volume);
                if (left_gain != 1.0) want = scaled(left_gain, want);
                ASSERT_NEAR(out[static_cast<size_t>(k)], want, 1) << "frame " << k << " fade " << c.from << "->" << c.to
                                                                  << " staged " << staged;
            }
            EXPECT_EQ(volume_of(s), c.to);
            EXPECT_EQ(playing(s), c.stop ? 0 : 1);
            int32_t gone = s;
            SNX_DESTROY_SOUND(&gone);
        }
    }
}

TEST_F(Control, AFadeKeepsItsLengthInTimeWhenSnxInitChangesTheRate) {
    struct Case {
        int32_t rate;
        bool bus;  // the sound's bus fades, else the sound
    };
    const Case cases[] = {{22050, false}, {48000, false}, {44100, false}, {22050, true}, {48000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << (c.bus ? " bus" : " sound"));
        const int32_t rate = c.rate;
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        const int32_t s = play(1000);
        // 4410 frames, silent after.
        if (c.bus) {
            int32_t bus = -1;
            ASSERT_EQ(SNX_CREATE_BUS(&bus), 1);
            ASSERT_EQ(SNX_SET_SOUNDBUS(s, bus), 1);
            ASSERT_EQ(SNX_FADE_BUS(bus, 0.0f, 100.0f, 0), 1);
        } else {
            ASSERT_EQ(SNX_FADE_SOUND(s, 0.0f, 100.0f, 1), 1);
        }
        left(1);
        ASSERT_EQ(init_engine(rate, 2, kFrames), 1);
        // The 4410 - kFrames frames still to go, in the new rate's frames.
        const double want = (4410.0 - kFrames) * rate / 44100.0;
        const std::vector<int16_t> out = left(20);
        size_t end = out.size();
        while (end > 0 && out[end - 1] == 0) --end;
        EXPECT_NEAR(static_cast<double>(end), want, 2.0);
        int32_t gone = s;
        SNX_DESTROY_SOUND(&gone);
        TearDown();
        SetUp();
    }
}

TEST_F(Control, FadeOnAMonoDevice) {
    ASSERT_EQ(init_engine(44100, 1, kFrames), 1);
    int32_t mono_wave = -1;
    int16_t* mono = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(4000, &mono_wave, &mono), 1);
    for (int i = 0; i < 4000; ++i) mono[i] = kLevel;
    int32_t s = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(mono_wave, 1, 1.0f, 1.0f, 0.7f, &s), 1);  // no pan stage on mono
    ASSERT_EQ(SNX_FADE_SOUND(s, 0.0f, 10.0f, 1), 1);
    std::vector<int16_t> out;
    for (int p = 0; p < 2; ++p) {
        const std::vector<int16_t> b = pump();
        out.insert(out.end(), b.begin(), b.begin() + kFrames);
    }
    for (int32_t k = 0; k < 2 * kFrames; ++k)
        ASSERT_NEAR(out[static_cast<size_t>(k)], k < 441 ? scaled(1.0 - (k + 1) / 441.0) : 0, 1) << k;
    EXPECT_EQ(playing(s), 0);
}

TEST_F(Control, FadeProgressFollowsThePlayState) {
    const int32_t s = play(1000);
    ASSERT_EQ(SNX_FADE_SOUND(s, 0.0f, 1000.0f, 0), 1);  // 44100 frames
    const float step = 1.0f / 44100.0f;
    pump();
    EXPECT_NEAR(volume_of(s), 1.0f - kFrames * step, 1e-6f);
    SNX_SET_SOUNDPAUSED(s, 1);  // holds it
    pump();
    EXPECT_NEAR(volume_of(s), 1.0f - kFrames * step, 1e-6f);
    SNX_SET_SOUNDPAUSED(s, 0);
    SNX_SET_SOUNDMUTED(s, 1);  // moves it on unheard
    pump();
    EXPECT_NEAR(volume_of(s), 1.0f - 2 * kFrames * step, 1e-6f);
    SNX_SET_SOUNDMUTED(s, 0);
    // A volume set by the API ends the fade there.
    ASSERT_EQ(SNX_SET_SOUNDVOLUME(s, 0.75f), 1);
    const std::vector<int16_t> out = left(2);
    for (int16_t v : out) ASSERT_EQ(v, scaled(0.75));
    EXPECT_EQ(volume_of(s), 0.75f);
    // So does a stop: played again, it plays at the volume it had.
    ASSERT_EQ(SNX_FADE_SOUND(s, 0.0f, 1000.0f, 1), 1);
    pump();
    const float reached = volume_of(s);
    ASSERT_EQ(SNX_STOP_SOUND(s), 1);
    ASSERT_EQ(SNX_PLAY_SOUND(s, 1000), 1);
    pump();
    EXPECT_EQ(volume_of(s), reached);
    EXPECT_EQ(playing(s), 1);
}

// Under the constant-power pan law the fade moves the sound's own volume;
// the law's gain is applied on top of it, frame by frame.
TEST_F(Control, FadeUnderTheConstantPowerPanLaw) {
    ASSERT_EQ(SNX_SET_PANLAW(SNX_PAN_CONSTANT_POWER), 1);
    const int32_t s = play(1000);
    ASSERT_EQ(SNX_FADE_SOUND(s, 0.5f, 10.0f, 0), 1);  // 441 frames
    const double law = std::cos(M_PI / 4.0);          // both channels at pan 0
    const std::vector<int16_t> out = left(3);
    for (int32_t k = 0; k < 3 * kFrames; ++k) {
        const double volume = k < 441 ? 1.0 - 0.5 * (k + 1) / 441.0 : 0.5;
        ASSERT_NEAR(out[static_cast<size_t>(k)], scaled(volume * law), 1) << k;
    }
    EXPECT_EQ(volume_of(s), 0.5f);
    ASSERT_EQ(SNX_SET_PANLAW(SNX_PAN_LINEAR), 1);
}

TEST_F(Control, FadeSettlesItsVolumeAsSetSoundVolumeDoes) {
    struct Case {
        float volume, want;
    };
    const Case cases[] = {{5.0f, 2.0f}, {-1.0f, 0.0f}, {NAN, 0.0f}, {0.00005f, 0.0f}, {0.5f, 0.5f}};
    for (const Case& c : cases) {
        const int32_t s = play(1000);
        ASSERT_EQ(SNX_FADE_SOUND(s, c.volume, 0.0f, 0), 1);  // 0 ms: at once
        EXPECT_EQ(volume_of(s), c.want) << c.volume;
        ASSERT_EQ(SNX_FADE_SOUND(s, c.volume, 1.0f, 0), 1);
        pump();
        EXPECT_EQ(volume_of(s), c.want) << c.volume;
    }
}

// A fade along a curve: a straight line in each pass, from the curve's
// value at the pass's start to its value at the pass's end (exact there),
// on both mixing paths; a stopping one ends silent.
TEST_F(Control, FadeCurvesAreStraightWithinAPassAndExactAtItsEnd) {
    struct Case {
        int32_t curve;
        float from, to;
        int32_t stop;
        double (*law)(double t);  // the volume at t of the fade's length
    };
    const Case cases[] = {
        {SNX_FADE_EQUALPOWER, 1.0f, 0.0f, 1, [](double t) { return std::cos(t * M_PI / 2); }},
        {SNX_FADE_EQUALPOWER, 0.0f, 1.0f, 0, [](double t) { return std::sin(t * M_PI / 2); }},
        {SNX_FADE_EQUALPOWER, 0.6f, 0.6f, 0, [](double) { return 0.6; }},
        {SNX_FADE_EXPONENTIAL, 1.0f, 0.01f, 0, [](double t) { return std::pow(0.01, t); }},
        {SNX_FADE_EXPONENTIAL, 0.01f, 1.0f, 0, [](double t) { return 0.01 * std::pow(100.0, t); }},
        {SNX_FADE_EXPONENTIAL, 1.0f, 0.0f, 1, [](double t) { return std::pow(0.001, t); }},  // -60 dB, then 0
    };
    constexpr int32_t length = 882;  // 20 ms: ends in the fourth pass
    for (const int32_t staged : {0, 1}) {
        for (const Case& c : cases) {
            snx_engine.staged_mixing = staged;
            const int32_t s = play(1000, c.from);
            ASSERT_EQ(SNX_FADE_SOUNDCURVE(s, c.to, 20.0f, c.stop, c.curve), 1);
            const std::vector<int16_t> out = left(5);
            for (int32_t k = 0; k < 5 * kFrames; ++k) {
                const int32_t pass_start = k / kFrames * kFrames, pass_end = std::min(pass_start + kFrames, length);
                double volume = c.stop ? 0.0 : c.to;
                if (k < length) {
                    const double a = c.law(static_cast<double>(pass_start) / length);
                    const double b = pass_end == length ? c.to : c.law(static_cast<double>(pass_end) / length);
                    volume = a + (b - a) * (k + 1 - pass_start) / (pass_end - pass_start);
                }
                ASSERT_NEAR(out[static_cast<size_t>(k)], scaled(volume), 1)
                    << "frame " << k << ", curve " << c.curve << " " << c.from << "->" << c.to << ", staged " << staged;
            }
            EXPECT_EQ(volume_of(s), c.to);
            EXPECT_EQ(playing(s), c.stop ? 0 : 1);
            int32_t gone = s;
            SNX_DESTROY_SOUND(&gone);
        }
    }
}

// One call starts a stopped sound and fades it in while another fades out
// and stops: their powers add up to 1 at every pass's end, also when a pass
// missed the one coming in (its slot was busy), which then catches up.
TEST_F(Control, CrossFadeKeepsItsTwoSoundsInStep) {
    for (const bool busy : {false, true}) {
        const int32_t out = play(1000);
        int32_t in = -1;
        ASSERT_EQ(SNX_CREATE_SOUND(wave, &in), 1);
        ASSERT_EQ(SNX_CROSSFADE_SOUNDS(out, in, 1000, 1.0f, 20.0f, SNX_FADE_EQUALPOWER), 1);
        EXPECT_EQ(playing(in), 1);
        EXPECT_EQ(volume_of(in), 0.0f);
        for (int p = 1; p <= 4; ++p) {
            Sound* slot = snx_sound_slot(in);
            if (busy && p == 1) snx_slot_lock(slot);
            pump();
            if (busy && p == 1) snx_slot_unlock(slot);
            const double t = std::min(1.0, p * kFrames / 882.0);
            const double a = volume_of(out), b = volume_of(in);
            if (busy && p == 1) {
                EXPECT_EQ(b, 0.0);  // not seen yet
                continue;
            }
            EXPECT_NEAR(a, std::cos(t * M_PI / 2), 1e-6) << "pass " << p << (busy ? ", busy" : "");
            EXPECT_NEAR(b, std::sin(t * M_PI / 2), 1e-6) << "pass " << p << (busy ? ", busy" : "");
        }
        EXPECT_EQ(playing(out), 0);
        EXPECT_EQ(playing(in), 1);
        EXPECT_EQ(volume_of(in), 1.0f);
        // Back again, from where each one is, the stopped one started anew.
        ASSERT_EQ(SNX_CROSSFADE_SOUNDS(in, out, 1, 0.5f, 0.0f, SNX_FADE_LINEAR), 1);  // 0 ms: at once
        EXPECT_EQ(playing(in), 0);
        EXPECT_EQ(volume_of(out), 0.5f);
        int32_t gone = out;
        SNX_DESTROY_SOUND(&gone);
        gone = in;
        SNX_DESTROY_SOUND(&gone);
    }
}

TEST_F(Control, RefusalsChangeNothingAndSayWhy) {
    const int32_t s = play(1000, 0.5f);
    int32_t destroyed = play();
    const int32_t destroyed_handle = destroyed;
    ASSERT_EQ(SNX_DESTROY_SOUND(&destroyed), 1);
    struct Case {
        const char* name;
        int32_t (*call)(int32_t sound);
        bool on_good_sound;
        const char* text;
    };
    static int32_t out = 0;
    const Case cases[] = {
        {"fade NaN ms", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, NAN, 0); }, true, "fade of nan ms"},
        {"fade -1 ms", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, -1.0f, 1); }, true, "fade of -1 ms"},
        {"fade -0 .. tiny negative", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, -1e-30f, 0); }, true, "fade of"},
        {"fade over an hour", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, 3600001.0f, 0); }, true, "fade of"},
        {"fade 1e30 ms", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, 1e30f, 0); }, true, "must be 0 ... 3600000 ms"},
        {"fade infinite", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, INFINITY, 0); }, true, "fade of inf ms"},
        {"fade destroyed", [](int32_t x) { return SNX_FADE_SOUND(x, 0.0f, 10.0f, 0); }, false, "invalid sound handle"},
        {"stop destroyed", [](int32_t x) { return SNX_STOP_SOUND(x); }, false, "invalid sound handle"},
        {"is playing destroyed", [](int32_t x) { return SNX_IS_SOUNDPLAYING(x, &out); }, false, "invalid sound handle"},
        {"is playing NULL", [](int32_t x) { return SNX_IS_SOUNDPLAYING(x, nullptr); }, true,
         "SNX_IS_SOUNDPLAYING: out is NULL"},
        {"end callback destroyed", [](int32_t x) { return SNX_SET_SOUNDENDCALLBACK(x, record_end, nullptr); }, false,
         "invalid sound handle"},
        {"get smoothing NULL", [](int32_t) { return SNX_GET_SMOOTHING(nullptr); }, true,
         "SNX_GET_SMOOTHING: out is NULL"},
    };
    const std::vector<int16_t> before = pump();
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(c.on_good_sound ? s : destroyed_handle), 0) << c.name;
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find(c.text), std::string::npos)
            << c.name << ": " << SNX_GET_LASTERROR();
    }
    for (int32_t bad : {-1, 1 << 20}) {
        EXPECT_EQ(SNX_FADE_SOUND(bad, 0.0f, 10.0f, 0), 0);
        EXPECT_EQ(SNX_STOP_SOUND(bad), 0);
        EXPECT_EQ(SNX_IS_SOUNDPLAYING(bad, &out), 0);
        EXPECT_EQ(SNX_SET_SOUNDENDCALLBACK(bad, record_end, nullptr), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("invalid sound handle"), std::string::npos);
    }
    // The sound plays on exactly as before, at its volume.
    EXPECT_EQ(pump(), before);
    EXPECT_EQ(volume_of(s), 0.5f);
    EXPECT_EQ(playing(s), 1);
    // Accepted calls clear the text.
    EXPECT_EQ(SNX_FADE_SOUND(s, 0.5f, 3600000.0f, 0), 1);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
}

TEST_F(Control, CallsBeforeInitAreRefused) {
    const int32_t s = play();
    ASSERT_EQ(SNX_EXIT(), 1);
    int32_t out = 0;
    EXPECT_EQ(SNX_IS_SOUNDPLAYING(s, &out), 0);
    EXPECT_EQ(SNX_STOP_SOUND(s), 0);
    EXPECT_EQ(SNX_FADE_SOUND(s, 0.0f, 1.0f, 0), 0);
    EXPECT_EQ(SNX_SET_SOUNDENDCALLBACK(s, record_end, nullptr), 0);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "not initialised: SNX_INIT has not succeeded");
    // Smoothing is an engine setting: it works without a device.
    EXPECT_EQ(SNX_SET_SMOOTHING(7), 1);
    EXPECT_EQ(SNX_GET_SMOOTHING(&out), 1);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(SNX_SET_SMOOTHING(0), 1);
}

TEST_F(Control, SmoothingRampsSettingChangesAcrossOneBuffer) {
    int32_t flag = -1;
    ASSERT_EQ(SNX_GET_SMOOTHING(&flag), 1);
    EXPECT_EQ(flag, 0);
    for (const int32_t staged : {0, 1}) {
        snx_engine.staged_mixing = staged;
        // Off: the new volume holds from the first frame of the next buffer.
        ASSERT_EQ(SNX_SET_SMOOTHING(0), 1);
        int32_t s = play(1000);
        pump();
        SNX_SET_SOUNDVOLUME(s, 0.5f);
        for (int16_t v : left(1)) ASSERT_EQ(v, scaled(0.5));

        ASSERT_EQ(SNX_SET_SMOOTHING(1), 1);
        pump();  // the gains are remembered from here on
        SNX_SET_SOUNDVOLUME(s, 1.0f);
        std::vector<int16_t> out = left(2);
        for (int32_t k = 0; k < kFrames; ++k)
            ASSERT_NEAR(out[static_cast<size_t>(k)], scaled(0.5 + 0.5 * (k + 1) / kFrames), 1) << k;
        for (int32_t k = kFrames; k < 2 * kFrames; ++k) ASSERT_EQ(out[static_cast<size_t>(k)], kLevel);

        // A pan change ramps the channel's gain: right, from 1.0 to 0.5.
        SNX_SET_SOUNDPAN(s, -0.5f);
        const std::vector<int16_t> both = pump();
        for (int32_t k = 0; k < kFrames; ++k) {
            ASSERT_EQ(both[static_cast<size_t>(2 * k)], kLevel);
            ASSERT_NEAR(both[static_cast<size_t>(2 * k + 1)], scaled(1.0 - 0.5 * (k + 1) / kFrames), 1) << k;
        }
        const std::vector<int16_t> after = pump();
        EXPECT_EQ(after[1], scaled(0.5));

        // Switched off and on again, the gains of the earlier period are not used.
        ASSERT_EQ(SNX_SET_SMOOTHING(0), 1);
        SNX_SET_SOUNDVOLUME(s, 0.25f);
        pump();
        ASSERT_EQ(SNX_SET_SMOOTHING(1), 1);
        out = left(1);
        for (int16_t v : out) ASSERT_EQ(v, scaled(0.25));
        ASSERT_EQ(SNX_SET_SMOOTHING(0), 1);
        SNX_DESTROY_SOUND(&s);
    }
}

// With smoothing off and no fade, a sound with an end routine mixes exactly
// as one without.
TEST_F(Control, EndRoutineLeavesTheOutputAlone) {
    const int32_t a = play(1000, 0.7f, 0.3f);
    const std::vector<int16_t> plain = pump();
    SNX_PLAY_SOUND(a, 1000);
    ASSERT_EQ(SNX_SET_SOUNDENDCALLBACK(a, record_end, nullptr), 1);
    EXPECT_EQ(pump(), plain);
}

// The output thread destroying nothing itself: a sound destroyed while the
// pass that ends it runs (here inside its own buffer routine, which the pass
// calls once it has played the sound to its end, and which waits for the
// destroy's stores) is reported once, before SNX_DESTROY_SOUND returns, and
// nothing faults.
std::atomic<int32_t> in_pass{0};
std::atomic<int32_t> doomed{-1};
void hold_the_pass(int16_t*, int32_t, int32_t) {
    in_pass = 1;
    Sound* s = snx_sound_slot(doomed.load());
    while (s && s->start.load() != nullptr) std::this_thread::yield();
}

TEST_F(Control, SoundDestroyedInsideThePassThatEndsItIsNotReported) {
    int32_t s = -1;
    int32_t short_wave = -1;
    int16_t* few = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(100, &short_wave, &few), 1);  // ends in its first pass
    ASSERT_EQ(SNX_PLAY_WAVE(short_wave, 1, 1.0f, 1.0f, 0.0f, &s), 1);
    doomed = s;
    ASSERT_EQ(SNX_SET_SOUNDENDCALLBACK(s, record_end, nullptr), 1);
    ASSERT_EQ(SNX_SET_SOUNDCALLBACK(s, hold_the_pass), 1);
    ASSERT_EQ(SNX_ENABLE_SOUNDCALLBACK(s), 1);
    std::thread output([&] { pump(); });
    while (in_pass.load() == 0) std::this_thread::yield();
    const int32_t index = s;
    ASSERT_EQ(SNX_DESTROY_SOUND(&s), 1);  // returns once the pass is over
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].sound, index);
    output.join();
    pump();
    EXPECT_EQ(ended.size(), 1u);
}

}  // namespace
