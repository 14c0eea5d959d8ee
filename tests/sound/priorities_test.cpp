// SPDX-License-Identifier: Zlib
// Voice priorities at the SNX_SET_MAXCHANNELS limit, on the fake device: each
// sound plays a constant of its own, so every output sample is the sum of
// the voices heard. A higher priority takes the place of the lowest, oldest
// voice, which ends with its end report; a sound that cannot be heard ends
// too; equal priorities keep the slot order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_plugin.h"

namespace {

constexpr int32_t kFrames = 64;

std::vector<int32_t> g_ended;
void on_end(int32_t sound, void*) { g_ended.push_back(sound); }

class Priorities : public fake::Engine {
protected:
    void SetUp() override {
        fake::Engine::SetUp();
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        g_ended.clear();
    }
    // A kept, looping sound of the constant `value`, with an end report.
    int32_t play(int16_t value, int32_t priority) {
        int32_t wave = -1, sound = -1;
        int16_t* samples = nullptr;
        EXPECT_EQ(SNX_CREATE_WAVE(1000, &wave, &samples), 1);
        for (int i = 0; i < 2000; ++i) samples[i] = value;
        EXPECT_EQ(SNX_CREATE_SOUND(wave, &sound), 1);
        EXPECT_EQ(SNX_SET_SOUNDPRIORITY(sound, priority), 1);
        EXPECT_EQ(SNX_SET_SOUNDENDCALLBACK(sound, on_end, nullptr), 1);
        EXPECT_EQ(SNX_PLAY_SOUND(sound, 1000), 1);
        return sound;
    }
    int32_t playing(int32_t sound) {
        int32_t out = -1;
        EXPECT_EQ(SNX_IS_SOUNDPLAYING(sound, &out), 1);
        return out;
    }
};

TEST_F(Priorities, AHigherPriorityTakesThePlaceOfTheLowestOldestVoice) {
    ASSERT_EQ(SNX_SET_MAXCHANNELS(2), 1);
    const int32_t a = play(1, 0);
    const int32_t b = play(10, 0);
    EXPECT_EQ(pump()[0], 11);
    const int32_t c = play(100, 5);
    EXPECT_EQ(pump()[0], 110) << "c in the place of a, the older of the two";
    EXPECT_EQ(g_ended, std::vector<int32_t>{a});
    EXPECT_EQ(playing(a), 0);
    EXPECT_EQ(playing(b), 1);
    EXPECT_EQ(playing(c), 1);

    const int32_t d = play(1000, 0);  // below c and no room: cannot be heard
    EXPECT_EQ(pump()[0], 110);
    EXPECT_EQ(g_ended, (std::vector<int32_t>{a, d}));
    EXPECT_EQ(playing(d), 0);

    const int32_t e = play(1000, 5);  // as high as c: b, the lowest, gives way
    EXPECT_EQ(pump()[0], 1100);
    EXPECT_EQ(g_ended, (std::vector<int32_t>{a, d, b}));
    EXPECT_EQ(playing(e), 1);
}

TEST_F(Priorities, EqualPrioritiesKeepTheSlotOrder) {
    ASSERT_EQ(SNX_SET_MAXCHANNELS(2), 1);
    const int32_t a = play(1, 3);
    const int32_t b = play(10, 3);
    const int32_t c = play(100, 3);
    for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(pump()[0], 11);
    EXPECT_TRUE(g_ended.empty());
    EXPECT_EQ(playing(c), 1) << "beyond the limit it moves on unheard, as before";
    ASSERT_EQ(SNX_STOP_SOUND(a), 1);
    EXPECT_EQ(pump()[0], 110);
    (void)b;
}

TEST_F(Priorities, MutedAndPausedSoundsLeaveTheirPlace) {
    ASSERT_EQ(SNX_SET_MAXCHANNELS(2), 1);
    const int32_t a = play(1, 0);
    const int32_t b = play(10, 0);
    ASSERT_EQ(SNX_SET_SOUNDMUTED(a, 1), 1);
    const int32_t c = play(100, 2);
    EXPECT_EQ(pump()[0], 110);
    EXPECT_TRUE(g_ended.empty()) << "two voices to hear, two places";
    ASSERT_EQ(SNX_SET_SOUNDPAUSED(b, 1), 1);
    ASSERT_EQ(SNX_SET_SOUNDMUTED(a, 0), 1);
    EXPECT_EQ(pump()[0], 101);
    EXPECT_EQ(playing(c), 1);
}

}  // namespace
