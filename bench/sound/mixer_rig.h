// SPDX-License-Identifier: Zlib
// The mixer benchmarks' shared set-up: a device-less plug-in, so that a
// benchmark calls the mixer (snx_fill_buffer) itself, 2048 stereo frames at
// 44100 Hz a pass; the eight test waves; and the 256 voices' volumes and pans.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "dynlib.h"
#include "sound/plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_mixer.h"
#include "tests/support/null_plugin.h"

namespace mixer_rig {

// The engine at 44100 Hz stereo, 2048-frame buffers, 256 voices.
inline bool start_engine() {
    snx_engine_reset();
    dynlib_set_ops(support::null_plugin_ops());
    SNX_SET_PLUGPATH("bench/");
    if (SNX_INIT(44100, 2, 3, 2048, -1) != 1) return false;
    SNX_SET_MAXCHANNELS(256);
    return true;
}

inline void stop_engine() {
    snx_engine_reset();
    dynlib_set_ops(nullptr);
}

// Wave k's two seconds of stereo frames (88200), interleaved.
inline std::vector<int16_t> wave_samples(int k) {
    std::vector<int16_t> s(2 * 88200);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((static_cast<int32_t>(i) * (k % 61 + 3)) & 0x3FFF);
    return s;
}

// Waves 0 to count - 1 in the engine.
inline std::vector<int32_t> make_waves(int count) {
    std::vector<int32_t> waves;
    for (int k = 0; k < count; ++k) {
        int32_t w = -1;
        int16_t* s = nullptr;
        SNX_CREATE_WAVE(88200, &w, &s);
        const std::vector<int16_t> samples = wave_samples(k);
        std::copy(samples.begin(), samples.end(), s);
        waves.push_back(w);
    }
    return waves;
}

// Runs passes for the state's iterations; returns seconds per pass.
inline double run_passes(benchmark::State& state) {
    std::vector<int16_t> device(2 * 2048);
    Plugin* opened = support::null_plugin_record();
    opened->buffer = device.data();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        snx_fill_buffer(opened);
        benchmark::DoNotOptimize(device.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return seconds / static_cast<double>(state.iterations());
}

// Voice v of 256: volume 0.2 ... 1.7 (never 1.0 exactly), pan -0.9 ... 0.9
// (never 0) in a scattered order.
inline float voice_volume(int32_t v) {
    const float volume = 0.2f + 1.5f * static_cast<float>(v) / 256;
    return volume == 1.0f ? 0.99f : volume;
}
inline float voice_pan(int32_t v) {
    const float pan = -0.9f + 1.8f * static_cast<float>((v * 37) % 256) / 256;
    return pan == 0.0f ? 0.01f : pan;
}

// The fade every fading case uses: to silence over an hour, so that it
// lasts the whole run.
inline constexpr float kFadeMilliseconds = 3600000.0f;

// Voices 0 to count - 1 looping on the eight waves at speed 1.0, each
// fading for the whole run when asked.
// With `fading`, each voice fades along `curve` (SNX_FADE_*).
inline void play_voices(const std::vector<int32_t>& waves, int32_t count, bool fading, int32_t curve = SNX_FADE_LINEAR) {
    for (int32_t v = 0; v < count; ++v) {
        int32_t s = -1;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v) % waves.size()], 1000000, 1.0f, voice_volume(v), voice_pan(v), &s);
        if (fading) SNX_FADE_SOUNDCURVE(s, 0.0f, kFadeMilliseconds, 0, curve);
    }
}

}  // namespace mixer_rig
