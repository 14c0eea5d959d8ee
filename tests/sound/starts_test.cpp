// SPDX-License-Identifier: Zlib
// Starts exact to the frame, on the fake device: a sound scheduled for a
// frame of the played-frames clock is first heard on that frame; a sound
// queued after another, or started from the other's end routine, begins on
// the frame after its last one, in the same buffer, with no frame of
// silence between, at any speed and with every resampler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_plugin.h"

namespace {

constexpr int32_t kFrames = 256;

int32_t g_next = -1;
void start_next(int32_t, void*) { SNX_PLAY_SOUND(g_next, 1); }

class Starts : public fake::Engine {
protected:
    void SetUp() override {
        fake::Engine::SetUp();
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
    }
    // A kept sound of `frames` frames of the constant `value`.
    int32_t constant(int32_t frames, int16_t value) {
        int32_t wave = -1, sound = -1;
        int16_t* samples = nullptr;
        EXPECT_EQ(SNX_CREATE_WAVE(frames, &wave, &samples), 1);
        for (int i = 0; i < 2 * frames; ++i) samples[i] = value;
        EXPECT_EQ(SNX_CREATE_SOUND(wave, &sound), 1);
        return sound;
    }
};

TEST_F(Starts, AScheduledSoundIsFirstHeardOnItsFrame) {
    pump();
    pump();  // the clock at 512
    const int32_t sound = constant(2000, 1000);
    struct Case {
        int64_t frame;
        int64_t heard_from;  // on the clock
    };
    const Case cases[] = {
        {600, 600}, {512, 512}, {767, 767}, {768, 768}, {1500, 1500}, {100, 512}, {0, 512},
    };
    int64_t clock = 512;
    for (const Case& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        // The case's frames are on a clock 512 frames in: shift them on.
        const int64_t shift = clock - 512;
        const int64_t frame = c.frame == 0 ? 0 : c.frame + shift;
        ASSERT_EQ(SNX_PLAY_SOUNDAT(sound, 1, frame), 1);
        const std::vector<int16_t> out = left(8);
        int64_t first = -1;
        for (size_t i = 0; i < out.size() && first < 0; ++i)
            if (out[i] != 0) first = static_cast<int64_t>(i);
        EXPECT_EQ(first + clock, c.heard_from + shift);
        int32_t playing = 0;
        ASSERT_EQ(SNX_STOP_SOUND(sound), 1);
        pump();
        ASSERT_EQ(SNX_IS_SOUNDPLAYING(sound, &playing), 1);
        EXPECT_EQ(playing, 0);
        clock += 9 * kFrames;
    }
}

TEST_F(Starts, AQueuedOrChainedSoundBeginsOnTheFrameAfter) {
    struct Case {
        float speed;
        int32_t resampler;
        bool by_end_routine;
    };
    std::vector<Case> cases;
    for (const float speed : {1.0f, 1.5f, 0.7f, 2.25f})
        for (const int32_t mode : {SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_CUBIC})
            for (const bool routine : {false, true}) cases.push_back({speed, mode, routine});
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", resampler " + std::to_string(c.resampler) +
                     (c.by_end_routine ? ", from the end routine" : ", queued"));
        SetUp();
        ASSERT_EQ(SNX_SET_RESAMPLER(c.resampler), 1);
        const int32_t first = constant(300, 1000);
        g_next = constant(3000, 2000);
        ASSERT_EQ(SNX_SET_SOUNDSPEED(first, c.speed), 1);
        if (c.by_end_routine)
            ASSERT_EQ(SNX_SET_SOUNDENDCALLBACK(first, start_next, nullptr), 1);
        else
            ASSERT_EQ(SNX_QUEUE_SOUND(first, g_next), 1);
        ASSERT_EQ(SNX_PLAY_SOUND(first, 1), 1);
        const std::vector<int16_t> out = left(8);
        // Where the first one's own frames end, as its copy routine plays it.
        size_t end = 0;
        while (end < out.size() && out[end] != 2000) ++end;
        ASSERT_LT(end, out.size()) << "the second sound never started";
        EXPECT_GT(end, 100u);
        EXPECT_LT(end, 500u);
        EXPECT_NE(out[end - 1], 0) << "a frame of silence between them";
        for (size_t i = end; i < end + 1000; ++i) ASSERT_EQ(out[i], 2000) << "frame " << i;
        // The first sound alone, to see where its last frame was.
        SetUp();
        ASSERT_EQ(SNX_SET_RESAMPLER(c.resampler), 1);
        const int32_t alone = constant(300, 1000);
        ASSERT_EQ(SNX_SET_SOUNDSPEED(alone, c.speed), 1);
        ASSERT_EQ(SNX_PLAY_SOUND(alone, 1), 1);
        const std::vector<int16_t> solo = left(4);
        size_t silent = solo.size();
        while (silent > 0 && solo[silent - 1] == 0) --silent;
        EXPECT_EQ(end, silent) << "the second begins on the frame after the first one's last";
        TearDown();
    }
}

}  // namespace
