// SPDX-License-Identifier: Zlib
// With SNX_SET_SMOOTHING(1), a pause, a resume, a mute, an unmute, a stop,
// a bus's volume, pause and mute and the master volume ramp over at most 5 ms instead of
// stepping: on a 1 kHz tone the largest second difference of the output
// across each change stays within 3 times the clean tone's own. Without
// smoothing the same changes step (the table's other rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fake_plugin.h"

namespace {

constexpr int32_t kFrames = 512;

int largest_second_difference(const std::vector<int16_t>& left) {
    int most = 0;
    for (size_t i = 1; i + 1 < left.size(); ++i) most = std::max(most, std::abs(left[i + 1] - 2 * left[i] + left[i - 1]));
    return most;
}

class Smoothing : public fake::Engine {
protected:
    int32_t sound_ = -1;
    int32_t bus_ = -1;
    int clean_ = 0;

    void start(bool smoothing) {
        SetUp();
        ASSERT_EQ(SNX_SET_SMOOTHING(smoothing ? 1 : 0), 1);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        int32_t wave = -1;
        int16_t* samples = nullptr;
        ASSERT_EQ(SNX_CREATE_WAVE(44100, &wave, &samples), 1);
        std::vector<int16_t> tone;
        for (int i = 0; i < 44100; ++i) {
            samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
            tone.push_back(samples[2 * i]);
        }
        clean_ = largest_second_difference(tone);
        ASSERT_EQ(SNX_CREATE_BUS(&bus_), 1);
        ASSERT_EQ(SNX_PLAY_WAVE(wave, 100, 1.0f, 1.0f, 0.0f, &sound_), 1);
        ASSERT_EQ(SNX_SET_SOUNDBUS(sound_, bus_), 1);
    }
};

TEST_F(Smoothing, EachChangeRampsInsteadOfStepping) {
    struct Case {
        const char* change;
        std::function<void(int32_t sound, int32_t bus)> make;
    };
    const std::vector<Case> cases = {
        {"pause", [](int32_t s, int32_t) { SNX_SET_SOUNDPAUSED(s, 1); }},
        {"mute", [](int32_t s, int32_t) { SNX_SET_SOUNDMUTED(s, 1); }},
        {"stop", [](int32_t s, int32_t) { SNX_STOP_SOUND(s); }},
        {"destroy", [](int32_t s, int32_t) { SNX_DESTROY_SOUND(&s); }},
        {"master volume down", [](int32_t, int32_t) { SNX_SET_MASTERVOLUME(0.1f); }},
        {"bus at 0", [](int32_t, int32_t b) { SNX_SET_BUSVOLUME(b, 0.0f); }},
        {"bus paused", [](int32_t, int32_t b) { SNX_SET_BUSPAUSED(b, 1); }},
        {"bus muted", [](int32_t, int32_t b) { SNX_SET_BUSMUTED(b, 1); }},
    };
    // Undone after a while: resume, unmute, master volume up again.
    const std::vector<Case> undo = {
        {"resume", [](int32_t s, int32_t) { SNX_SET_SOUNDPAUSED(s, 0); }},
        {"unmute", [](int32_t s, int32_t) { SNX_SET_SOUNDMUTED(s, 0); }},
        {"replay", [](int32_t, int32_t) {}},
        {"nothing", [](int32_t, int32_t) {}},
        {"master volume up", [](int32_t, int32_t) { SNX_SET_MASTERVOLUME(1.0f); }},
        {"bus back", [](int32_t, int32_t b) { SNX_SET_BUSVOLUME(b, 1.0f); }},
        {"bus going on", [](int32_t, int32_t b) { SNX_SET_BUSPAUSED(b, 0); }},
        {"bus heard", [](int32_t, int32_t b) { SNX_SET_BUSMUTED(b, 0); }},
    };
    for (size_t k = 0; k < cases.size(); ++k) {
        for (const bool smoothing : {true, false}) {
            SCOPED_TRACE(std::string(cases[k].change) + " and " + undo[k].change +
                         (smoothing ? ", smoothed" : ", not smoothed"));
            start(smoothing);
            std::vector<int16_t> out = left(2);
            cases[k].make(sound_, bus_);
            std::vector<int16_t> more = left(3);
            out.insert(out.end(), more.begin(), more.end());
            undo[k].make(sound_, bus_);
            more = left(3);
            out.insert(out.end(), more.begin(), more.end());
            const int most = largest_second_difference(out);
            // The bus slider ramps in either case; the rest step unsmoothed.
            if (smoothing || cases[k].change == std::string("bus at 0"))
                EXPECT_LE(most, 3 * clean_) << "clean " << clean_;
            else
                EXPECT_GT(most, 3 * clean_) << "clean " << clean_;
            TearDown();
        }
    }
}

}  // namespace
