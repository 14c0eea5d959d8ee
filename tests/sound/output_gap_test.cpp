// SPDX-License-Identifier: Zlib
// The output thread never waits on a caller: with every thread of the
// process on one processor core, an API thread changing sounds as fast as it
// can is preempted by the output thread at any instant, also inside its
// short per-sound stores, and the passes still come once per device buffer.
// Run on a plug-in that paces its calls like a device, under SCHED_FIFO
// where the system allows it, and on the real plug-in (SDL's dummy driver,
// whose thread SDL raises itself).
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "sound/snx.h"
#include "support/build_folder.h"
#include "support/test_plugins.h"

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int64_t> last_pass{0};
std::atomic<int64_t> longest_gap{0};
std::atomic<int64_t> passes{0};
std::atomic<int64_t> late_after{0};  // a gap longer than this is counted late
std::atomic<int64_t> late{0};

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void on_pass(int16_t*, int32_t, int32_t) {
    const int64_t now = now_ns();
    const int64_t before = last_pass.exchange(now, std::memory_order_relaxed);
    if (before != 0) {
        const int64_t gap = now - before;
        if (gap > longest_gap.load(std::memory_order_relaxed)) longest_gap.store(gap, std::memory_order_relaxed);
        if (gap > late_after.load(std::memory_order_relaxed)) late.fetch_add(1, std::memory_order_relaxed);
    }
    passes.fetch_add(1, std::memory_order_relaxed);
}

// Pins the calling thread, and every thread it starts from now on, to the
// core it runs on; restores the old set when it goes.
class OneCore {
public:
    OneCore() {
        sched_getaffinity(0, sizeof old_, &old_);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    ~OneCore() { sched_setaffinity(0, sizeof old_, &old_); }

private:
    cpu_set_t old_{};
};

bool fifo_allowed() {
    bool allowed = false;
    std::thread([&] {
        const sched_param param{10};
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }).join();
    return allowed;
}

// One API thread: volume and pan of a playing sound, a sound started and
// stopped, its loops changed, for `seconds`.
void hammer(double seconds) {
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(4410, &wave, &samples), 1);
    int32_t changed = -1, restarted = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1000000, 1.0f, 1.0f, 0.0f, &changed), 1);
    ASSERT_EQ(SNX_CREATE_SOUND(wave, &restarted), 1);
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    for (uint32_t i = 0; Clock::now() < until; ++i) {
        SNX_SET_SOUNDVOLUME(changed, static_cast<float>(i % 100) / 100.0f);
        SNX_SET_SOUNDPAN(changed, static_cast<float>(i % 200) / 100.0f - 1.0f);
        SNX_SET_SOUNDSPEED(changed, 0.5f + static_cast<float>(i % 100) / 100.0f);
        SNX_PLAY_SOUND(restarted, 2);
        SNX_SET_SOUNDLOOPS(restarted, 1 + static_cast<int32_t>(i % 3));
        SNX_STOP_SOUND(restarted);
        if (i % 256 == 0) SNX_PLAY_WAVE(wave, 1, 1.0f, 0.5f, 0.0f, nullptr);
    }
    SNX_DESTROY_SOUND(&changed);
    SNX_DESTROY_SOUND(&restarted);
}

TEST(OutputGap, PassesKeepComingWhileAnApiThreadSharesTheCore) {
    struct Case {
        const char* name;
        std::string plugpath;
        bool fifo;       // the paced plug-in's thread under SCHED_FIFO
        int32_t frames;  // per device buffer
    };
    const Case cases[] = {
        {"paced plug-in, SCHED_FIFO", support::test_plugin_dir("paced"), true, 256},
        {"paced plug-in", support::test_plugin_dir("paced"), false, 256},
        {"the real plug-in", support::build_dir() + "/data/", false, 512},
    };
    const bool fifo = fifo_allowed();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fifo && !fifo) {
            std::printf("%s: skipped, SCHED_FIFO not allowed here\n", c.name);
            continue;
        }
        OneCore pinned;
        if (c.fifo) setenv("SNX_TEST_FIFO", "1", 1);
        SNX_SET_PLUGPATH(c.plugpath.c_str());
        ASSERT_EQ(SNX_INIT(44100, 2, 3, c.frames, -1), 1) << SNX_GET_LASTERROR();
        unsetenv("SNX_TEST_FIFO");
        last_pass = 0;
        longest_gap = 0;
        passes = 0;
        late = 0;
        late_after = static_cast<int64_t>(3e9 * c.frames / SNX_GET_PLUGRATE());
        ASSERT_EQ(SNX_SET_MASTERCALLBACK(on_pass), 1);
        ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
        constexpr double seconds = 1.0;
        std::thread api(hammer, seconds);
        api.join();
        SNX_DISABLE_MASTERCALLBACK();
        const double period_ms = 1000.0 * c.frames / SNX_GET_PLUGRATE();
        const double gap_ms = static_cast<double>(longest_gap.load()) / 1e6;
        std::printf("%s: %lld passes in %.1f s (a buffer is %.1f ms), %lld gaps over 3 buffers, longest %.1f ms\n",
                    c.name, static_cast<long long>(passes.load()), seconds, period_ms,
                    static_cast<long long>(late.load()), gap_ms);
        // A stall behind a preempted caller lasts until the caller runs
        // again: tens to hundreds of milliseconds. A thread under SCHED_FIFO
        // is late for nothing else; a normal one shares its core with
        // whatever else the machine runs, so only a stall fails it.
        if (c.fifo) {
            EXPECT_EQ(late.load(), 0);
        }
        EXPECT_LT(gap_ms, 10 * period_ms + 20.0);
        EXPECT_GT(passes.load(), static_cast<int64_t>(seconds * 1000.0 / period_ms / 4));
        EXPECT_EQ(SNX_EXIT(), 1);
    }
}

}  // namespace
