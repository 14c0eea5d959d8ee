// SPDX-License-Identifier: Zlib
// Streamed sounds under load: 16 streams of 44.1 kHz Ogg Vorbis and 64
// voices of loaded waves, the output paced as a device plays it (a pass
// every 2048 frames at 44100 Hz) while the engine's decoder thread keeps
// the streams' rings filled. Run it on two cores (taskset -c 0,1) for the
// target: no underrun. Counters: frames of underrun, the mixer's time per
// pass, and the share of one core the passes took.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_streams.h"
#include "tests/support/mp3_engine.h"

namespace {

std::string fixture(const char* name) { return std::string(FORMAT_FIXTURE_DIR "/") + name; }

void StreamsWithVoicesInRealTime(benchmark::State& state) {
    const int32_t streams = static_cast<int32_t>(state.range(0));
    const int32_t voices = static_cast<int32_t>(state.range(1));
    constexpr int32_t frames = 2048;
    mp3test::Engine e(44100, 2, frames);
    if (!e.ok) return state.SkipWithError("no engine");
    int32_t wave = -1;
    if (SNX_LOAD_FILE(fixture("s44.flac").c_str(), &wave) != 1) return state.SkipWithError(SNX_GET_LASTERROR());
    SNX_SET_MAXCHANNELS(256);
    SNX_SET_MASTERVOLUME(0.05f);
    double underruns = 0, busy = 0, passes = 0;
    for (auto _ : state) {
        std::vector<int32_t> sounds;
        for (int32_t k = 0; k < streams; ++k) {
            int32_t s = -1;
            if (SNX_OPEN_STREAM(fixture("long.ogg").c_str(), &s) != 1) return state.SkipWithError(SNX_GET_LASTERROR());
            SNX_SET_SOUNDPAN(s, -1.0f + 2.0f * k / streams);
            sounds.push_back(s);
        }
        // The rings fill as a program's would between opening and playing.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        for (int32_t s : sounds) SNX_PLAY_SOUND(s, 1);
        for (int32_t k = 0; k < voices; ++k) SNX_PLAY_WAVE(wave, 100, 0.5f + 0.02f * k, 1.0f, 0.0f, nullptr);
        // Two seconds of output, each pass due when the device would want it.
        const auto period = std::chrono::microseconds(1000000LL * frames / 44100);
        auto due = std::chrono::steady_clock::now();
        for (int32_t pass = 0; pass < 44100 * 2 / frames; ++pass) {
            std::this_thread::sleep_until(due);
            const auto t0 = std::chrono::steady_clock::now();
            e.pass();
            busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            passes += 1;
            due += period;
        }
        for (int32_t& s : sounds) {
            int32_t missed = 0;
            SNX_GET_STREAMUNDERRUNS(s, &missed);
            underruns += missed;
            SNX_DESTROY_SOUND(&s);
        }
        for (int32_t i = 0; i < snx_engine.soundcount.load(); ++i) SNX_STOP_SOUND(i);
        e.pass();
    }
    SNX_DESTROY_WAVE(&wave);
    state.counters["underrun_frames"] = underruns;
    state.counters["pass_us"] = busy / passes * 1e6;
    state.counters["output_core_share"] = busy / (passes * frames / 44100.0);
}
BENCHMARK(StreamsWithVoicesInRealTime)->Args({16, 64})->Args({2, 0})->Iterations(1)->Unit(benchmark::kSecond)
    ->UseRealTime();

// How fast the decoder fills rings: 16 streams decoded on this thread,
// as many frames as the rings take, pass after pass, in multiples of real
// time per stream.
void StreamsDecoding(benchmark::State& state) {
    constexpr int32_t frames = 2048;
    mp3test::Engine e(44100, 2, frames);
    if (!e.ok) return state.SkipWithError("no engine");
    std::vector<int32_t> sounds;
    for (int32_t k = 0; k < 16; ++k) {
        int32_t s = -1;
        if (SNX_OPEN_STREAM(fixture("long.ogg").c_str(), &s) != 1) return state.SkipWithError(SNX_GET_LASTERROR());
        SNX_PLAY_SOUND(s, 1000);
        sounds.push_back(s);
    }
    int64_t played = 0;
    for (auto _ : state) {
        while (snx_streams_pump()) {
        }
        e.pass();
        played += frames;
    }
    state.counters["x_realtime_per_stream"] =
        benchmark::Counter(static_cast<double>(played) / 44100.0, benchmark::Counter::kIsRate);
    for (int32_t& s : sounds) SNX_DESTROY_SOUND(&s);
}
BENCHMARK(StreamsDecoding)->Unit(benchmark::kMicrosecond);

}  // namespace
