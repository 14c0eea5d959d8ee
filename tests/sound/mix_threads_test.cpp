// SPDX-License-Identifier: Zlib
// The bus, priority, queue, scheduled-start and smoothing calls from four
// API threads at once, and from end callbacks, a bus callback and the master
// callback, while the loop plug-in's thread mixes back to back at a small
// channel limit (so voices are stolen). A fixed number of rounds; run under
// ThreadSanitizer in CI. No thread may hang (the one that does is named),
// every sound played reports its end exactly once, no refusal comes without
// a reason, and the engine shuts down cleanly.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "sanitized.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_last_error.h"
#include "support/test_plugins.h"

namespace {

#if defined(SKY_EMULATED)
constexpr int kRounds = 1000;
#elif defined(SKY_SANITIZED)
constexpr int kRounds = 8000;
#else
constexpr int kRounds = 8000;
#endif
constexpr int kThreads = 4;
using Clock = std::chrono::steady_clock;

// Refusals without a reason: how many, and the first call that gave one.
std::atomic<int32_t> silent_refusals{0};
std::atomic<const char*> first_silent{nullptr};

int32_t checked(int32_t result, const char* call) {
    if (result == 0 && *SNX_GET_LASTERROR() == '\0') {
        silent_refusals.fetch_add(1);
        const char* none = nullptr;
        first_silent.compare_exchange_strong(none, call);
    }
    return result;
}
// Runs an API call with the thread's error text cleared first.
#define CALL(expr) (snx_error_clear(), checked((expr), #expr))

// Bus handles any thread or callback may pick up; -1 = empty slot.
std::array<std::atomic<int32_t>, 8> buses;
std::atomic<bool> quiet{false};  // set before the buses are cleared away
int32_t g_wave = -1;

// A cheap per-thread random source the callbacks can use too.
uint32_t next_random() {
    thread_local std::minstd_rand rng(std::hash<std::thread::id>()(std::this_thread::get_id()) | 1u);
    return static_cast<uint32_t>(rng());
}
int32_t pick_bus() { return buses[next_random() % buses.size()].load(); }

// One play of one sound, and the end reports it got.
struct Play {
    int32_t handle = -1;     // set before its end routine
    bool started = false;
    bool queued = false;     // started only if the queue was not dropped
    bool destroyed = false;  // destroyed before its end, which may not come
    std::atomic<int32_t> ends{0};
    std::atomic<int32_t> wrong_handle{0};
};

void on_end(int32_t sound, void* user) {
    Play* play = static_cast<Play*>(user);
    if (sound != play->handle) play->wrong_handle.fetch_add(1);
    play->ends.fetch_add(1);
    if (quiet.load()) return;
    switch (next_random() % 4) {
        case 0: CALL(SNX_SET_SOUNDPRIORITY(sound, static_cast<int32_t>(next_random() % 5))); break;
        case 1: CALL(SNX_SET_BUSVOLUME(pick_bus(), 0.5f)); break;
        case 2: CALL(SNX_SET_SOUNDBUS(sound, pick_bus())); break;
        default: CALL(SNX_PLAY_WAVE(g_wave, 1, 0.2f, 1.0f, 0.0f, nullptr)); break;
    }
}

void on_bus(int16_t*, int32_t, int32_t, void*) {
    if (quiet.load()) return;
    switch (next_random() % 4) {
        case 0: CALL(SNX_FADE_BUS(pick_bus(), 0.8f, 3.0f, 0)); break;
        case 1: CALL(SNX_SET_BUSPARENT(pick_bus(), 0)); break;
        case 2: CALL(SNX_SET_BUSPAUSED(pick_bus(), 0)); break;
        default: {
            int32_t b = -1;
            if (CALL(SNX_CREATE_BUS(&b)) == 1) CALL(SNX_DESTROY_BUS(b));
            break;
        }
    }
}

void on_master(int16_t*, int32_t, int32_t) {
    if (quiet.load()) return;
    switch (next_random() % 3) {
        case 0: CALL(SNX_SET_SMOOTHING(static_cast<int32_t>(next_random() % 2))); break;
        case 1: CALL(SNX_SET_MAXCHANNELS(static_cast<int32_t>(3 + next_random() % 4))); break;
        default: CALL(SNX_SET_BUSMUTED(pick_bus(), 0)); break;
    }
}

// One API thread: `rounds` of bus changes and sounds played on them, each
// kept until its end has been reported (or destroyed early now and then).
void api_thread(std::deque<Play>* plays, std::atomic<bool>* finished) {
    std::vector<Play*> live;
    auto play_one = [&](Play* p, bool at) {
        CALL(SNX_SET_SOUNDENDCALLBACK(p->handle, on_end, p));
        CALL(SNX_SET_SOUNDPRIORITY(p->handle, static_cast<int32_t>(next_random() % 5)));
        CALL(SNX_SET_SOUNDBUS(p->handle, pick_bus()));
        if (at)
            p->started = CALL(SNX_PLAY_SOUNDAT(p->handle, 1, SNX_GET_PLAYEDSAMPLES() + next_random() % 2000)) == 1;
        else
            p->started = CALL(SNX_PLAY_SOUND(p->handle, 1)) == 1;
    };
    for (int round = 0; round < kRounds; ++round) {
        const int32_t bus = pick_bus();
        switch (next_random() % 10) {
            case 0: {
                int32_t b = -1;
                if (CALL(SNX_CREATE_BUS(&b)) == 1) {
                    const int32_t old = buses[next_random() % buses.size()].exchange(b);
                    if (old > 0) CALL(SNX_DESTROY_BUS(old));
                }
                break;
            }
            case 1: CALL(SNX_SET_BUSPARENT(bus, pick_bus())); break;
            case 2: CALL(SNX_SET_BUSVOLUME(bus, static_cast<float>(next_random() % 200) / 100.0f)); break;
            case 3: CALL(SNX_FADE_BUS(bus, 0.3f, static_cast<float>(next_random() % 20), next_random() % 2)); break;
            case 4:
                CALL(SNX_SET_BUSPAUSED(bus, next_random() % 3 == 0));
                CALL(SNX_SET_BUSMUTED(bus, next_random() % 3 == 0));
                break;
            case 5: CALL(SNX_SET_SMOOTHING(static_cast<int32_t>(next_random() % 2))); break;
            default: {
                // A sound played, now or at a frame soon, sometimes with a
                // second one queued behind it.
                Play* p = &plays->emplace_back();
                if (CALL(SNX_CREATE_SOUND(g_wave, &p->handle)) != 1) break;
                play_one(p, next_random() % 2);
                live.push_back(p);
                if (next_random() % 3 == 0) {
                    Play* q = &plays->emplace_back();
                    q->queued = true;
                    if (CALL(SNX_CREATE_SOUND(g_wave, &q->handle)) != 1) break;
                    CALL(SNX_SET_SOUNDENDCALLBACK(q->handle, on_end, q));
                    CALL(SNX_QUEUE_SOUND(p->handle, q->handle));
                    live.push_back(q);
                }
                break;
            }
        }
        // Sounds whose end came are destroyed; past a few, the oldest goes early.
        auto destroy = [](Play* p) {
            int32_t s = p->handle;
            CALL(SNX_DESTROY_SOUND(&s));
        };
        for (size_t k = 0; k < live.size();) {
            if (live[k]->ends.load() > 0) {
                destroy(live[k]);
                live.erase(live.begin() + static_cast<long>(k));
            } else {
                ++k;
            }
        }
        if (live.size() > 12) {
            live.front()->destroyed = true;
            destroy(live.front());
            live.erase(live.begin());
        }
    }
    finished->store(true);
}

// Waits until `done` holds, up to `seconds`.
template <typename F>
bool wait_for(F done, int seconds) {
    const auto give_up = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(MixThreads, FourApiThreadsAndCallbacksOnBusesAtASmallChannelLimit) {
    snx_engine_reset();
    for (auto& b : buses) b = -1;
    int32_t keeper = -1;
    ASSERT_TRUE(support::start_on_loop_plugin(&keeper));
    // The keeper is never stolen; the others share what is left of the limit.
    ASSERT_EQ(SNX_SET_SOUNDPRIORITY(keeper, INT32_MAX), 1);
    ASSERT_EQ(SNX_SET_MAXCHANNELS(4), 1);
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(300, &g_wave, &samples), 1);
    for (int i = 0; i < 600; ++i) samples[i] = static_cast<int16_t>(50 * (i % 64));
    ASSERT_EQ(SNX_SET_MASTERCALLBACK(on_master), 1);
    ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
    int32_t with_callback = -1;
    ASSERT_EQ(SNX_CREATE_BUS(&with_callback), 1);
    ASSERT_EQ(SNX_SET_BUSCALLBACK(with_callback, on_bus, nullptr), 1);
    buses[0] = with_callback;

    std::array<std::deque<Play>, kThreads> plays;
    std::array<std::atomic<bool>, kThreads> finished{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(api_thread, &plays[t], &finished[t]);
    for (int t = 0; t < kThreads; ++t) {
        if (!wait_for([&] { return finished[t].load(); }, 120)) {
            std::fprintf(stderr, "API thread %d did not finish its rounds: a call hung\n", t);
            std::fflush(stderr);
            std::_Exit(1);
        }
        threads[t].join();
    }

    // Callbacks go quiet, then every bus goes: what was held plays out.
    quiet.store(true);
    const uint32_t serial = snx_engine.pass_serial.load();
    ASSERT_TRUE(wait_for([&] { return snx_engine.pass_serial.load() - serial > 4; }, 20)) << "the mixer stopped";
    for (int32_t b = 1; b <= 255; ++b) SNX_DESTROY_BUS(b);
    auto pending = [&] {
        int32_t n = 0;
        for (const auto& list : plays)
            for (const Play& p : list)
                if (p.started && !p.destroyed && p.ends.load() == 0) ++n;
        return n;
    };
    EXPECT_TRUE(wait_for([&] { return pending() == 0; }, 30)) << pending() << " sounds never reported their end";

    int32_t played = 0;
    for (const auto& list : plays)
        for (const Play& p : list) {
            EXPECT_EQ(p.wrong_handle.load(), 0) << "an end report named another sound";
            if (p.destroyed || p.queued) {
                EXPECT_LE(p.ends.load(), 1) << "sound " << p.handle;
            } else if (p.started) {
                ++played;
                EXPECT_EQ(p.ends.load(), 1) << "sound " << p.handle;
            }
        }
    EXPECT_GT(played, kRounds / 2);
    EXPECT_EQ(silent_refusals.load(), 0) << first_silent.load() << " returned 0 without a reason";
    int32_t playing = 0;
    ASSERT_EQ(SNX_IS_SOUNDPLAYING(keeper, &playing), 1);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(SNX_EXIT(), 1);
    snx_engine_reset();
}

}  // namespace
