// SPDX-License-Identifier: Zlib
// Any thread: four API threads load waves from files and from memory, play,
// change, fade, stop and destroy sounds and waves, each also on handles the
// others made, against the loop test plug-in, which calls the mixer back to
// back. Run
// under ThreadSanitizer for 30 s (label tsan), shorter elsewhere: no race,
// no crash, no call that never returns, no voice lost, and the end reports
// arrive.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sanitized.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "support/wav_file.h"
#include "support/test_plugins.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with this macro and Clang through __has_feature. The __has_feature
// test sits in a nested #if because a preprocessor that lacks it could not parse the call, even
// behind a defined() check on the same line.
constexpr int kSeconds = 30;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kSeconds = 30;
#else
constexpr int kSeconds = kSanitized ? 3 : 5;
#endif
#else
constexpr int kSeconds = kSanitized ? 3 : 5;
#endif

// Each thread has its own seed, 100 to 103, and its own slot in rounds.
constexpr int kThreads = 4;

// Handles any thread may pick up: recent ones, possibly destroyed since.
std::array<std::atomic<int32_t>, 32> shared_sounds;
// A store replaces whatever the random slot held, but the handle stays in its maker's own list.
// Relaxed order is enough, because only the number passes between threads and no other data is
// published with it.
std::array<std::atomic<int32_t>, 16> shared_waves;

// Global, so the pointer given to the engine as user data stays valid after the thread that set
// the callback has returned.
std::atomic<int64_t> reports{0};
std::atomic<int64_t> loads{0};
void count_end(int32_t, void* user) {
    static_cast<std::atomic<int64_t>*>(user)->fetch_add(1, std::memory_order_relaxed);
}

// The files' bytes, for the memory loads.
std::vector<std::vector<uint8_t>> file_bytes;

// Small WAV files of the formats the loader converts.
std::vector<std::string> write_files(const std::string& dir) {
    std::vector<std::string> files;
    const struct {
        int16_t channels, bits;
        // At their own rates these last about 68, 91, 136 and 454 ms, so sounds at normal speed
        // end many times within a run.
        int32_t rate, frames;
    } kinds[] = {{2, 16, 44100, 3000}, {1, 16, 22050, 2000}, {1, 8, 11025, 1500}, {2, 8, 44100, 20000}};
    int n = 0;
    for (const auto& k : kinds) {
        wav::Header h;
        h.channels = k.channels;
        h.bits = k.bits;
        h.rate = k.rate;
        std::vector<int16_t> samples(static_cast<size_t>(k.frames * k.channels));
        // A sawtooth that stays within int16_t: i = 206 gives 19982, and i = 207 gives 20079 %
        // 20000 = 79.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 97) % 20000);
        const wav::Bytes bytes = wav::make(h, samples);
        files.push_back(dir + "/load" + std::to_string(n++) + ".wav");
        std::FILE* f = std::fopen(files.back().c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        // Added even when the file could not be opened, so that file_bytes[f] and files[f]
        // describe the same wave. The vector is filled before the threads start and only read by
        // them, so it needs no lock.
        file_bytes.push_back(bytes);
    }
    return files;
}

// Does one random action a round and looks at the clock only between rounds, so a call that never
// returns shows as a join that hangs. The seed fixes the random numbers, not how the threads
// interleave.
void api_thread(uint32_t seed, const std::vector<std::string>& files, std::chrono::steady_clock::time_point until,
                std::atomic<int64_t>* rounds) {
    std::mt19937 rng(seed);
    std::vector<int32_t> waves, sounds;
    auto pick_sound = [&]() -> int32_t {
        // Half the picks come from this thread's own sounds; with none of its own, every pick is a
        // shared handle, which may be -1 or stale.
        if (!sounds.empty() && rng() % 2) return sounds[rng() % sounds.size()];
        return shared_sounds[rng() % shared_sounds.size()].load(std::memory_order_relaxed);
    };
    auto pick_wave = [&]() -> int32_t {
        if (!waves.empty() && rng() % 3) return waves[rng() % waves.size()];
        return shared_waves[rng() % shared_waves.size()].load(std::memory_order_relaxed);
    };
    // Zero, negative, NaN and a value far beyond the int32_t range stand beside ordinary
    // durations, so fades also meet the edges of the argument.
    const float durations[] = {0.0f, 1.0f, 20.0f, 300.0f, -5.0f, NAN, 1e12f};
    while (std::chrono::steady_clock::now() < until) {
        rounds->fetch_add(1, std::memory_order_relaxed);
        // Cases 3 and 4 share one body, so playing gets two chances in twelve; 11 falls to the
        // default.
        switch (rng() % 12) {
            case 0: {
                int32_t w = -1;
                const size_t f = rng() % files.size();
                const std::vector<uint8_t>& bytes = file_bytes[f];
                const int32_t loaded = rng() % 2 ? SNX_LOAD_WAVFILE(files[f].c_str(), &w)
                                                 : SNX_LOAD_WAVMEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &w);
                if (loaded == 1) {
                    loads.fetch_add(1, std::memory_order_relaxed);
                    waves.push_back(w);
                    shared_waves[rng() % shared_waves.size()].store(w, std::memory_order_relaxed);
                }
                break;
            }
            case 1: {
                int32_t w = -1;
                int16_t* s = nullptr;
                // Left silent: a stale handle of another thread may already play it.
                if (SNX_CREATE_WAVE(static_cast<int32_t>(64 + rng() % 2000), &w, &s) == 1) waves.push_back(w);
                break;
            }
            case 2:
                // Acts only on more than six waves, so there is usually something left to play.
                // The destroyed handle may still stand in shared_waves, and sounds may still be
                // using the wave; both are meant to happen.
                if (waves.size() > 6) {
                    const size_t k = rng() % waves.size();
                    int32_t w = waves[k];
                    SNX_DESTROY_WAVE(&w);
                    waves.erase(waves.begin() + static_cast<long>(k));
                }
                break;
            case 3:
            case 4: {
                const int32_t w = pick_wave();
                // Between 0.01 and 3.00 in either direction and never zero: a draw of 149 gives
                // 1.5 or -1.5.
                const float speed = (rng() % 2 ? 1.0f : -1.0f) * static_cast<float>(1 + rng() % 300) / 100.0f;
                if (rng() % 3) {
                    int32_t s = -1;
                    if (SNX_PLAY_WAVE(w, static_cast<int32_t>(rng() % 3), speed, 0.5f, 0.2f, &s) == 1) {
                        sounds.push_back(s);
                        shared_sounds[rng() % shared_sounds.size()].store(s, std::memory_order_relaxed);
                        // Set after the sound has started, so by now it may have ended or been
                        // destroyed by another thread; the result is therefore not checked.
                        SNX_SET_SOUNDENDCALLBACK(s, count_end, &reports);
                    }
                } else {
                    // With no place for the handle, the sound enters neither list and no thread
                    // here can stop it by handle.
                    SNX_PLAY_WAVE(w, 1, speed, 0.5f, -0.2f, nullptr);
                }
                break;
            }
            case 5: {
                // Picked once, so all the changes below go to the same sound.
                const int32_t s = pick_sound();
                // From -1.5 to 1.49, and unlike the speed at play it can be exactly zero, when the
                // draw is 150.
                SNX_SET_SOUNDSPEED(s, static_cast<float>(rng() % 300) / 100.0f - 1.5f);
                SNX_SET_SOUNDVOLUME(s, static_cast<float>(rng() % 200) / 100.0f);
                SNX_SET_SOUNDPAN(s, static_cast<float>(rng() % 200) / 100.0f - 1.0f);
                if (rng() % 4 == 0) SNX_SET_SOUNDLOOPS(s, static_cast<int32_t>(rng() % 3));
                if (rng() % 4 == 0) SNX_SET_SOUNDMUTED(s, static_cast<int32_t>(rng() % 2));
                if (rng() % 8 == 0) SNX_SET_SOUNDPAUSED(s, static_cast<int32_t>(rng() % 2));
                break;
            }
            case 6:
                SNX_FADE_SOUND(pick_sound(), static_cast<float>(rng() % 150) / 100.0f,
                               durations[rng() % (sizeof durations / sizeof durations[0])],
                               static_cast<int32_t>(rng() % 2));
                break;
            case 7:
                SNX_STOP_SOUND(pick_sound());
                // A second pick, so the sound started is often not the one just stopped.
                if (rng() % 2) SNX_PLAY_SOUND(pick_sound(), 1 + static_cast<int32_t>(rng() % 2));
                break;
            case 8:
                if (!sounds.empty()) {
                    const size_t k = rng() % sounds.size();
                    int32_t s = sounds[k];
                    SNX_DESTROY_SOUND(&s);
                    sounds.erase(sounds.begin() + static_cast<long>(k));
                }
                break;
            case 9: {
                int32_t out = 0;
                float volume = 0.0f;
                const int32_t s = pick_sound();
                SNX_IS_SOUNDPLAYING(s, &out);
                SNX_GET_SOUNDVOLUME(s, &volume);
                SNX_GET_PLAYINGSOUNDS();
                SNX_GET_PLAYTIME();
                break;
            }
            case 10:
                // These settings belong to the whole engine, so they change under the sounds of
                // all four threads.
                SNX_SET_SMOOTHING(static_cast<int32_t>(rng() % 2));
                SNX_SET_RESAMPLER(static_cast<int32_t>(rng() % 3));
                SNX_SET_PANLAW(static_cast<int32_t>(rng() % 2));
                SNX_SET_MAXCHANNELS(static_cast<int32_t>(64 + rng() % 200));
                SNX_SET_SOUNDCALLBACK(pick_sound(), nullptr);
                break;
            default:
                SNX_SET_SOUNDENDCALLBACK(pick_sound(), rng() % 4 ? count_end : nullptr, &reports);
                break;
        }
        // Sounds freed by the mixer or with their wave, or destroyed by another thread, drop out.
        if (sounds.size() > 48 || rng() % 16 == 0)
            for (size_t k = 0; k < sounds.size();) {
                // The return value tells whether the handle still exists, while playing tells its
                // state, so a stopped sound stays in the list. Erasing moves the next handle to k,
                // which is why k advances only past a kept one.
                int32_t playing = 0;
                if (SNX_IS_SOUNDPLAYING(sounds[k], &playing) == 0)
                    sounds.erase(sounds.begin() + static_cast<long>(k));
                else
                    ++k;
            }
        while (sounds.size() > 64) {
            int32_t s = sounds.front();
            SNX_DESTROY_SOUND(&s);
            sounds.erase(sounds.begin());
        }
        // Loading and creating together come up twice as often as case 2, so without this cap the
        // list would keep growing. The oldest wave goes first.
        while (waves.size() > 12) {
            int32_t w = waves.front();
            SNX_DESTROY_WAVE(&w);
            waves.erase(waves.begin());
        }
    }
}

TEST(ControlThreads, FourApiThreadsAgainstAFastMixer) {
    snx_engine_reset();
    // Static atomics start at zero, so -1 is stored to mark a slot that has no handle yet.
    for (auto& h : shared_sounds) h = -1;
    for (auto& h : shared_waves) h = -1;
    char dir_template[] = "/tmp/snx-control-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    const std::vector<std::string> files = write_files(dir);

    // A kept sound on a long looping wave that nothing else touches.
    int32_t keeper = -1;
    ASSERT_TRUE(support::start_on_loop_plugin(&keeper));

    // Taken before the threads start; 2002 further steps would make 1001 passes, just enough for
    // the check below.
    const uint32_t passes_before = snx_engine.pass_serial.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    std::atomic<int64_t> rounds[kThreads] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(api_thread, 100u + static_cast<uint32_t>(t), std::cref(files), until, &rounds[t]);
    // The threads hold references to files and rounds, so both must outlive this join.
    for (std::thread& t : threads) t.join();

    for (int t = 0; t < kThreads; ++t) EXPECT_GT(rounds[t].load(), 1000) << "thread " << t;
    // The mixer ran all along (two serial steps a pass).
    EXPECT_GT((snx_engine.pass_serial.load() - passes_before) / 2, 1000u);
    EXPECT_GT(reports.load(), 0);
    EXPECT_GT(loads.load(), 100);
    int32_t playing = 0;
    ASSERT_EQ(SNX_IS_SOUNDPLAYING(keeper, &playing), 1);
    EXPECT_EQ(playing, 1);
    uint8_t *position = nullptr, *later = nullptr;
    SNX_SET_SOUNDPAUSED(keeper, 0);
    SNX_GET_SOUNDPOINTERS(keeper, nullptr, &position, nullptr, nullptr, nullptr);
    // The wait has no time limit: it ends only if the device goes on playing after the threads are
    // gone. After 8192 more bytes the kept sound's position must have moved.
    const int32_t before = SNX_GET_PLAYEDBYTES();
    while (SNX_GET_PLAYEDBYTES() - before < 8 * 1024) std::this_thread::yield();
    SNX_GET_SOUNDPOINTERS(keeper, nullptr, &later, nullptr, nullptr, nullptr);
    EXPECT_NE(later, position);
    EXPECT_EQ(SNX_EXIT(), 1);
    snx_engine_reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
