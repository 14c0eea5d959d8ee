// SPDX-License-Identifier: Zlib
// What a call from a callback does to the pass that runs it, on the fake
// device pumped by hand: a destroy there takes effect after the pass (the
// buffer being made keeps the sound, the next one has none of it, and the
// memory goes once the pass is over, which AddressSanitizer checks), and a
// sound started from an end callback begins on the frame after the sound
// that ended, in the same buffer; a master or sound routine switched off from
// another thread has finished when the call returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fake_plugin.h"

namespace {

constexpr int32_t kFrames = 256;

int32_t g_wave = -1;
int32_t g_sound = -1;
int32_t g_result = -1;
std::function<void()> g_action;  // what the callback does, once

void act() {
    if (!g_action) return;
    auto action = std::move(g_action);
    g_action = nullptr;
    action();
}
void on_sound(int16_t*, int32_t, int32_t) { act(); }
void on_master(int16_t*, int32_t, int32_t) { act(); }
void on_end(int32_t, void*) { act(); }

class CallbacksPass : public fake::Engine {
protected:
    void SetUp() override {
        fake::Engine::SetUp();
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        int16_t* samples = nullptr;
        // A wave longer than two buffers: 1, 2, 3, ... in both channels.
        ASSERT_EQ(SNX_CREATE_WAVE(3 * kFrames, &g_wave, &samples), 1);
        for (int i = 0; i < 3 * kFrames; ++i) samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(i + 1);
        g_action = nullptr;
        g_result = -1;
    }
};

enum class Kind { Sound, Master, End };

TEST_F(CallbacksPass, ADestroyFromACallbackTakesEffectAfterThePass) {
    struct Case {
        const char* name;
        Kind kind;
        bool destroy_wave;  // else the sound
    };
    const Case cases[] = {
        {"sound callback destroys its sound", Kind::Sound, false},
        {"sound callback destroys the wave", Kind::Sound, true},
        {"master callback destroys the sound", Kind::Master, false},
        {"master callback destroys the wave", Kind::Master, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_EQ(SNX_PLAY_WAVE(g_wave, 1, 1.0f, 1.0f, 0.0f, &g_sound), 1);
        if (c.kind == Kind::Sound) {
            ASSERT_EQ(SNX_SET_SOUNDCALLBACK(g_sound, on_sound), 1);
            ASSERT_EQ(SNX_ENABLE_SOUNDCALLBACK(g_sound), 1);
        } else {
            ASSERT_EQ(SNX_SET_MASTERCALLBACK(on_master), 1);
            ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
        }
        g_action = [&] {
            g_result = c.destroy_wave ? SNX_DESTROY_WAVE(&g_wave) : SNX_DESTROY_SOUND(&g_sound);
        };
        const std::vector<int16_t> first = pump();
        EXPECT_EQ(g_result, 1);
        EXPECT_EQ(c.destroy_wave ? g_wave : g_sound, -1);
        // The buffer of the pass keeps the whole of the sound's part.
        for (int i = 0; i < kFrames; ++i) ASSERT_EQ(first[2 * static_cast<size_t>(i)], i + 1) << "frame " << i;
        const std::vector<int16_t> second = pump();
        for (int16_t v : second) ASSERT_EQ(v, 0);
        TearDown();
    }
}

TEST_F(CallbacksPass, AnEndCallbackMayDestroyItsOwnSound) {
    ASSERT_EQ(SNX_PLAY_WAVE(g_wave, 1, 1.0f, 1.0f, 0.0f, &g_sound), 1);
    ASSERT_EQ(SNX_SET_SOUNDENDCALLBACK(g_sound, on_end, nullptr), 1);
    g_action = [] { g_result = SNX_DESTROY_SOUND(&g_sound); };
    for (int pass = 0; pass < 4; ++pass) pump();
    EXPECT_EQ(g_result, 1);
    EXPECT_EQ(g_sound, -1);
    // The slot serves the next sound.
    int32_t next = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(g_wave, 1, 1.0f, 1.0f, 0.0f, &next), 1);
    EXPECT_EQ(pump()[0], 1);
}

// The master or sound routine of a pass on another thread, held until the test is
// about to switch it off and then a little longer.
std::atomic<int32_t> g_inside{0}, g_switching{0};
void slow_routine(int16_t*, int32_t, int32_t) {
    g_inside = 1;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!g_switching && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    g_inside = 0;
}
void other_routine(int16_t*, int32_t, int32_t) {}

TEST_F(CallbacksPass, ARoutineSwitchedOffHasFinishedWhenTheCallReturns) {
    struct Case {
        const char* name;
        bool sound;  // else the master routine
        int32_t (*switch_off)();
    };
    const Case cases[] = {
        {"SNX_DISABLE_MASTERCALLBACK", false, [] { return SNX_DISABLE_MASTERCALLBACK(); }},
        {"SNX_SET_MASTERCALLBACK", false, [] { return SNX_SET_MASTERCALLBACK(other_routine); }},
        {"SNX_DISABLE_SOUNDCALLBACK", true, [] { return SNX_DISABLE_SOUNDCALLBACK(g_sound); }},
        {"SNX_SET_SOUNDCALLBACK", true, [] { return SNX_SET_SOUNDCALLBACK(g_sound, other_routine); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_inside = 0;
        g_switching = 0;
        if (c.sound) {
            SNX_DISABLE_MASTERCALLBACK();
            ASSERT_EQ(SNX_PLAY_WAVE(g_wave, 1, 1.0f, 1.0f, 0.0f, &g_sound), 1);
            ASSERT_EQ(SNX_SET_SOUNDCALLBACK(g_sound, slow_routine), 1);
            ASSERT_EQ(SNX_ENABLE_SOUNDCALLBACK(g_sound), 1);
        } else {
            ASSERT_EQ(SNX_SET_MASTERCALLBACK(slow_routine), 1);
            ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
        }
        std::thread output([this] { pump(); });
        while (!g_inside) std::this_thread::yield();
        g_switching = 1;
        EXPECT_EQ(c.switch_off(), 1);
        EXPECT_EQ(g_inside.load(), 0);  // its data may be freed now
        output.join();
    }
}

}  // namespace
