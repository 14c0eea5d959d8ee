// SPDX-License-Identifier: Zlib
// fork() while other threads use the API: the child never hangs. An engine
// that was open in the parent (its plug-in's thread and device stay there)
// refuses in the child with a text; one that was not works there.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sound/snx.h"
#include "support/test_plugins.h"

namespace {

// The child's verdict as its exit status; -1 when it had to be killed.
int wait_for(pid_t child) {
    for (int i = 0; i < 1000; ++i) {  // 10 s
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

bool says(const char* text) { return std::strstr(SNX_GET_LASTERROR(), text) != nullptr; }

// In the child of an open engine: every call returns, refusing what needs
// the engine, with the reason. 0 when all is as it should be.
int child_of_open_engine(int32_t wave) {
    int32_t sound = -1, channels = 0;
    if (SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, &sound) != 0 || !says("forked")) return 1;
    if (SNX_GET_MAXCHANNELS(&channels) != 1) return 2;
    if (SNX_INIT(44100, 2, 3, 256, -1) != 0 || !says("forked")) return 3;
    int16_t* samples = nullptr;
    if (SNX_CREATE_WAVE(100, &wave, &samples) != 0) return 4;
    if (SNX_EXIT() != 1) return 5;
    return 0;
}

// In the child of an engine that was never opened: it works.
int child_of_closed_engine() {
    if (SNX_INIT(44100, 2, 3, 256, -1) != 1) return 1;
    int32_t wave = -1, sound = -1, playing = 0;
    int16_t* samples = nullptr;
    if (SNX_CREATE_WAVE(44100, &wave, &samples) != 1) return 2;
    if (SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, &sound) != 1) return 3;
    if (SNX_IS_SOUNDPLAYING(sound, &playing) != 1 || playing != 1) return 4;
    if (SNX_DESTROY_SOUND(&sound) != 1) return 5;
    if (SNX_EXIT() != 1) return 6;
    return 0;
}

TEST(Fork, ChildOfAnEngineInUseRefusesWithoutHanging) {
    support::use_test_plugin("loop");
    int32_t keeper = -1;
    ASSERT_TRUE(support::start_on_loop_plugin(&keeper));
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(2000, &wave, &samples), 1);
    // Threads inside the API all the time, the mixer running.
    std::atomic<bool> stop{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t)
        callers.emplace_back([&, t] {
            for (uint32_t i = 0; !stop.load(); ++i) {
                int32_t s = -1;
                if (SNX_PLAY_WAVE(wave, 1, 1.0f + 0.1f * t, 0.5f, 0.0f, &s) == 1) {
                    SNX_SET_SOUNDVOLUME(s, static_cast<float>(i % 10) / 10.0f);
                    SNX_DESTROY_SOUND(&s);
                }
                float factor = 0.0f;
                SNX_GET_SOUNDVOLUME(keeper, &factor);
            }
        });
    constexpr int forks = 8;
    for (int k = 0; k < forks; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(child_of_open_engine(wave));
        EXPECT_EQ(wait_for(child), 0) << "fork " << k << " (-1: the child hung)";
    }
    stop = true;
    for (std::thread& t : callers) t.join();
    // The parent goes on as before.
    int32_t playing = 0;
    EXPECT_EQ(SNX_IS_SOUNDPLAYING(keeper, &playing), 1);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(SNX_EXIT(), 1);
}

TEST(Fork, ChildOfAnEngineNeverOpenedUsesItsOwn) {
    support::use_test_plugin("loop");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(child_of_closed_engine());
    EXPECT_EQ(wait_for(child), 0);
}

}  // namespace
