// SPDX-License-Identifier: Zlib
// The mixer and the sound table, on mixer_rig.h's device-less plug-in: the
// benchmark calls the mixer (snx_fill_buffer) itself, 2048 stereo frames at
// 44100 Hz a pass. peer_fades_bench.cpp sets the fade case against OpenAL Soft.
//
// - BM_mixing_pass: 1 to 256 voices, volume 0.7, pan 0.3, speeds 1.0, 1.5 and
//   -1.0; "realtime_%" is the pass time against the buffer's 46.4 ms.
// - BM_voices: 256 voices, each with its own volume and pan, sharing 8 looping
//   2-second waves (waves 8) or each on its own wave (waves 256, sources from
//   memory rather than cache); "us_per_voice" is the pass time per voice.
//   Speed 1.3 shows a step whose lane pattern changes from group to group.
// - BM_voices_resampled: the same 256 voices at speeds 0.77, 1.3, 1.5 and 2.9,
//   read by each resampler (SNX_SET_RESAMPLER: 0 nearest, 1 linear, 2 cubic).
// - BM_voice_controls: BM_voices (8 waves, speed 1.0) with each voice given
//   nothing (0), an end routine (1), smoothing switched on without changes
//   (2), or a fade that lasts the whole run (3): what each costs per voice.
// - BM_fades: 1 or 256 voices (BM_voices' gains, 8 waves, speed 1.0) playing
//   plainly (0) or each fading for the whole run (1): the fading voice
//   against the plain one.
// - BM_fused_floor: the same 256 voices as one hand-written AVX2 loop that
//   reads each voice's frames, scales them by a volume stepped every frame
//   (ramp 1) or held (ramp 0), pans one channel and adds them with
//   saturation: the floor the mixer's fused path is measured against.
// - BM_ramp_worker: each set's ramp worker alone (0 plain, then the vector
//   sets in the registry's order: sse2, avx2 or neon) on the
//   floor's job: the floor the kernels themselves are held to.
// - BM_pan_law: BM_voices (8 waves, speed 1.0) with the linear (0) or the
//   constant-power (1) pan law.
// - BM_one_voice_in_table: one playing voice beside 0 or 99,999 kept, stopped
//   sounds, or 99,999 free slots.
// - BM_create_kept_sounds: 65,536 SNX_CREATE_SOUND calls on an empty table.
// - BM_destroy_waves: 2,000 SNX_DESTROY_WAVE calls beside 70,000 kept sounds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "bench/sound/mixer_rig.h"
#include "sound/snx_mixer.h"
#include "sound/snx_ramp.h"
#include "sound/snx_workers.h"

namespace {

using namespace mixer_rig;

void BM_mixing_pass(benchmark::State& state) {
    const auto voices = static_cast<int32_t>(state.range(0));
    const float speed = static_cast<float>(state.range(1)) / 10.0f;
    if (!start_engine()) return state.SkipWithError("engine did not start");
    const std::vector<int32_t> waves = make_waves(8);
    for (int32_t v = 0; v < voices; ++v) {
        int32_t s = -1;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v % 8)], 1000000, speed, 0.7f, 0.3f, &s);
    }
    const double per_pass = run_passes(state);
    state.counters["realtime_%"] = 100.0 * per_pass / (2048.0 / 44100.0);
    if (SNX_GET_PLAYINGSOUNDS() != voices) state.SkipWithError("voices were lost");
    stop_engine();
}
BENCHMARK(BM_mixing_pass)
    ->ArgNames({"voices", "speed_x10"})
    ->ArgsProduct({{1, 32, 128, 256}, {10, 15, -10}})
    ->Unit(benchmark::kMicrosecond);

void BM_voices(benchmark::State& state) {
    const auto wave_count = static_cast<int>(state.range(0));
    const float speed = static_cast<float>(state.range(1)) / 10.0f;
    constexpr int32_t voices = 256;
    if (!start_engine()) return state.SkipWithError("engine did not start");
    const std::vector<int32_t> waves = make_waves(wave_count);
    for (int32_t v = 0; v < voices; ++v) {
        int32_t s = -1;
        const float volume = 0.2f + 1.5f * static_cast<float>(v) / voices;  // 0.2 ... 1.7, never 1.0 exactly
        const float pan = -0.9f + 1.8f * static_cast<float>((v * 37) % voices) / voices;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v % wave_count)], 1000000, speed, volume == 1.0f ? 0.99f : volume,
                      pan == 0.0f ? 0.01f : pan, &s);
    }
    const double per_pass = run_passes(state);
    state.counters["us_per_voice"] = 1e6 * per_pass / voices;
    if (SNX_GET_PLAYINGSOUNDS() != voices) state.SkipWithError("voices were lost");
    stop_engine();
}
BENCHMARK(BM_voices)->ArgNames({"waves", "speed_x10"})->ArgsProduct({{8, 256}, {10, 13, 15}})->Unit(benchmark::kMicrosecond);

// The same 256 voices at speeds whose eight-frame steps are not whole
// frames, read by each resampler (0 nearest, 1 linear, 2 cubic).
void BM_voices_resampled(benchmark::State& state) {
    const auto wave_count = static_cast<int>(state.range(0));
    const float speed = static_cast<float>(state.range(1)) / 100.0f;
    constexpr int32_t voices = 256;
    if (!start_engine()) return state.SkipWithError("engine did not start");
#ifdef SNX_RESAMPLE_NEAREST
    if (SNX_SET_RESAMPLER(static_cast<int32_t>(state.range(2))) != 1) return state.SkipWithError("no such resampler");
#else
    if (state.range(2) != 0) return state.SkipWithError("no such resampler");
#endif
    const std::vector<int32_t> waves = make_waves(wave_count);
    for (int32_t v = 0; v < voices; ++v) {
        int32_t s = -1;
        const float volume = 0.2f + 1.5f * static_cast<float>(v) / voices;
        const float pan = -0.9f + 1.8f * static_cast<float>((v * 37) % voices) / voices;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v % wave_count)], 1000000, speed, volume == 1.0f ? 0.99f : volume,
                      pan == 0.0f ? 0.01f : pan, &s);
    }
    const double per_pass = run_passes(state);
    state.counters["us_per_voice"] = 1e6 * per_pass / voices;
    if (SNX_GET_PLAYINGSOUNDS() != voices) state.SkipWithError("voices were lost");
    stop_engine();
}
BENCHMARK(BM_voices_resampled)
    ->ArgNames({"waves", "speed_x100", "resampler"})
    ->ArgsProduct({{8, 256}, {77, 130, 150, 290}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

void never_ends(int32_t, void*) {}

void BM_voice_controls(benchmark::State& state) {
    const auto controls = state.range(0);
    constexpr int32_t voices = 256;
    if (!start_engine()) return state.SkipWithError("engine did not start");
    const std::vector<int32_t> waves = make_waves(8);
    SNX_SET_SMOOTHING(controls == 2 ? 1 : 0);
    for (int32_t v = 0; v < voices; ++v) {
        int32_t s = -1;
        const float volume = 0.2f + 1.5f * static_cast<float>(v) / voices;
        const float pan = -0.9f + 1.8f * static_cast<float>((v * 37) % voices) / voices;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v % 8)], 1000000, 1.0f, volume == 1.0f ? 0.99f : volume,
                      pan == 0.0f ? 0.01f : pan, &s);
        if (controls == 1) SNX_SET_SOUNDENDCALLBACK(s, never_ends, nullptr);
        if (controls == 3) SNX_FADE_SOUND(s, 0.0f, kFadeMilliseconds, 0);
    }
    const double per_pass = run_passes(state);
    state.counters["us_per_voice"] = 1e6 * per_pass / voices;
    if (SNX_GET_PLAYINGSOUNDS() != voices) state.SkipWithError("voices were lost");
    SNX_SET_SMOOTHING(0);
    stop_engine();
}
BENCHMARK(BM_voice_controls)->ArgName("controls")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// fading: 0 none, else along curve fading - 1 (linear, equal power, decibels).
void BM_fades(benchmark::State& state) {
    const auto voices = static_cast<int32_t>(state.range(0));
    const bool fading = state.range(1) != 0;
    if (!start_engine()) return state.SkipWithError("engine did not start");
    play_voices(make_waves(8), voices, fading, static_cast<int32_t>(state.range(1)) - 1);
    const double per_pass = run_passes(state);
    state.counters["us_per_voice"] = 1e6 * per_pass / voices;
    if (SNX_GET_PLAYINGSOUNDS() != voices) state.SkipWithError("voices were lost");
    stop_engine();
}
BENCHMARK(BM_fades)->ArgNames({"voices", "fading"})->ArgsProduct({{1, 256}, {0, 1, 2, 3}})->Unit(benchmark::kMicrosecond);

#if defined(__x86_64__)
// One voice of the floor: its frames, its volume as a 16.16 factor stepped
// per frame, and its pan as a factor on one channel.
struct FloorVoice {
    const int16_t* wave;
    int64_t frames;
    int64_t at;
    int32_t volume, step;
    int32_t pan, pan_lane;
};

// 16.16 factors in [0, 163840): floor(s * f / 65536) from the low half of
// f and two masks, saturated.
__attribute__((target("avx2"), always_inline)) inline __m256i floor_scale(__m256i s, __m256i low, __m256i m1,
                                                                          __m256i m2) {
    const __m256i v = _mm256_adds_epi16(_mm256_mulhi_epi16(s, low), _mm256_and_si256(s, m1));
    return _mm256_adds_epi16(v, _mm256_and_si256(s, m2));
}

template <bool Ramp, bool Wide>
__attribute__((target("avx2"))) void floor_voice(int16_t* acc, FloorVoice& fv, int32_t frames) {
    const __m256i low_words = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                                               0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    {
        if (fv.at + frames > fv.frames) fv.at = 0;
        const int16_t* src = fv.wave + 2 * fv.at;
        __m256i f = _mm256_add_epi32(_mm256_set1_epi32(fv.volume),
                                     _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                        _mm256_set1_epi32(Ramp ? fv.step : 0)));
        const __m256i step8 = _mm256_set1_epi32(8 * fv.step);
        const int16_t pl = static_cast<int16_t>(fv.pan & 0xFFFF);
        const int16_t pm = fv.pan >= 32768 ? -1 : 0;
        const __m256i pan_low = fv.pan_lane ? _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(pl)) << 16)
                                            : _mm256_set1_epi32(static_cast<uint16_t>(pl));
        const __m256i pan_m1 = fv.pan_lane ? _mm256_set1_epi32(static_cast<int32_t>(0x0000FFFF | (pm << 16)))
                                           : _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u | static_cast<uint16_t>(pm)));
        const __m256i zero = _mm256_setzero_si256();
        for (int32_t k = 0; k < frames; k += 8) {
            __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 2 * k));
            const __m256i low = _mm256_shuffle_epi8(f, low_words);
            s = floor_scale(s, low, _mm256_cmpgt_epi32(f, _mm256_set1_epi32(32767)),
                            Wide ? _mm256_cmpgt_epi32(f, _mm256_set1_epi32(98303)) : zero);
            s = floor_scale(s, pan_low, pan_m1, zero);
            auto* a = reinterpret_cast<__m256i*>(acc + 2 * k);
            _mm256_storeu_si256(a, _mm256_adds_epi16(_mm256_loadu_si256(a), s));
            if constexpr (Ramp) f = _mm256_add_epi32(f, step8);
        }
        fv.at += frames;
    }
}

// Each voice with the narrow scale when its factors stay below 98304.
template <bool Ramp>
void floor_pass(int16_t* acc, std::vector<FloorVoice>& voices, int32_t frames) {
    std::memset(acc, 0, static_cast<size_t>(frames) * 4);
    for (FloorVoice& fv : voices) {
        if (fv.volume >= 98304)
            floor_voice<Ramp, true>(acc, fv, frames);
        else
            floor_voice<Ramp, false>(acc, fv, frames);
    }
}
#endif

void BM_fused_floor(benchmark::State& state) {
#if defined(__x86_64__)
    if (!__builtin_cpu_supports("avx2")) return state.SkipWithError("no AVX2");
    const bool ramp = state.range(0) != 0;
    // make_waves' content, without the engine.
    std::vector<std::vector<int16_t>> waves;
    for (int k = 0; k < 8; ++k) waves.push_back(wave_samples(k));
    std::vector<FloorVoice> voices;
    for (int32_t v = 0; v < 256; ++v) {
        const int16_t* samples = waves[static_cast<size_t>(v % 8)].data();
        const int32_t bytes = 4 * 88200;
        const float volume = voice_volume(v), pan = voice_pan(v);
        const float other = pan < 0.0f ? 1.0f + pan : 1.0f - pan;  // the linear law's quieter channel
        voices.push_back({samples, bytes / 4, 0, static_cast<int32_t>(volume * 65536.0f),
                          -static_cast<int32_t>(volume * 65536.0f / 158760000.0f), static_cast<int32_t>(other * 65536.0f),
                          pan < 0.0f ? 1 : 0});
    }
    std::vector<int16_t> acc(2 * 2048);
    for (auto _ : state) {
        if (ramp)
            floor_pass<true>(acc.data(), voices, 2048);
        else
            floor_pass<false>(acc.data(), voices, 2048);
        benchmark::DoNotOptimize(acc.data());
    }
    state.counters["us_per_voice"] =
        benchmark::Counter(256.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
#else
    state.SkipWithError("an x86-64 floor");
#endif
}
BENCHMARK(BM_fused_floor)->ArgName("ramp")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// The ramp workers alone on the floor's job: 256 voices' 2048 frames each,
// volume falling per frame, one channel panned.
void BM_ramp_worker(benchmark::State& state) {
    const auto index = static_cast<size_t>(state.range(0));
    if (index >= snx_workers().size() || !snx_workers()[index].voice_ramp)
        return state.SkipWithError("no such worker on this processor");
    const SnxWorker& variant = snx_workers()[index];
    std::vector<std::vector<int16_t>> waves;
    for (int k = 0; k < 8; ++k) waves.push_back(wave_samples(k));
    std::vector<SnxRampGains> gains(256);
    for (int32_t v = 0; v < 256; ++v) {
        const double volume = voice_volume(v), pan = voice_pan(v);
        const auto at = static_cast<int64_t>(volume * 65536.0 * 16777216.0);
        gains[static_cast<size_t>(v)] = {{at, -at / 158760000}, SnxRampGains::kOneChannel,
                                         static_cast<int64_t>((pan < 0 ? 1.0 + pan : 1.0 - pan) * 65536.0),
                                         pan < 0 ? 1 : 0, {}, {}};
    }
    std::vector<int16_t> acc(2 * 2048);
    int64_t at = 0;
    for (auto _ : state) {
        std::memset(acc.data(), 0, acc.size() * 2);
        if (at + 2048 > 88200) at = 0;
        for (int32_t v = 0; v < 256; ++v)
            variant.voice_ramp(reinterpret_cast<uint8_t*>(acc.data()),
                               reinterpret_cast<const uint8_t*>(waves[static_cast<size_t>(v % 8)].data() + 2 * at),
                               gains[static_cast<size_t>(v)], 0, 2048);
        at += 2048;
        benchmark::DoNotOptimize(acc.data());
    }
    state.SetLabel(variant.name);
}
BENCHMARK(BM_ramp_worker)->ArgName("variant")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_pan_law(benchmark::State& state) {
    if (!start_engine()) return state.SkipWithError("engine did not start");
    SNX_SET_PANLAW(static_cast<int32_t>(state.range(0)));
    const std::vector<int32_t> waves = make_waves(8);
    for (int32_t v = 0; v < 256; ++v) {
        int32_t s = -1;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v % 8)], 1000000, 1.0f, voice_volume(v), voice_pan(v), &s);
    }
    const double per_pass = run_passes(state);
    state.counters["us_per_voice"] = 1e6 * per_pass / 256;
    if (SNX_GET_PLAYINGSOUNDS() != 256) state.SkipWithError("voices were lost");
    stop_engine();
}
BENCHMARK(BM_pan_law)->ArgName("law")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// table: 0 = only the voice, 1 = beside 99,999 kept stopped sounds, 2 = beside 99,999 free slots.
void BM_one_voice_in_table(benchmark::State& state) {
    const auto table = state.range(0);
    if (!start_engine()) return state.SkipWithError("engine did not start");
    const std::vector<int32_t> waves = make_waves(1);
    std::vector<int32_t> kept;
    if (table != 0) {
        kept.resize(99999);
        for (int32_t& s : kept) SNX_CREATE_SOUND(waves[0], &s);
        if (table == 2)
            for (int32_t& s : kept) SNX_DESTROY_SOUND(&s);
    }
    int32_t voice = -1;
    SNX_PLAY_WAVE(waves[0], 1000000, 1.0f, 0.7f, 0.3f, &voice);
    const double per_pass = run_passes(state);
    state.counters["slots"] = static_cast<double>(snx_engine.soundcount.load());
    benchmark::DoNotOptimize(per_pass);
    if (SNX_GET_PLAYINGSOUNDS() != 1) state.SkipWithError("the voice was lost");
    stop_engine();
}
BENCHMARK(BM_one_voice_in_table)->ArgName("table")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_create_kept_sounds(benchmark::State& state) {
    if (!start_engine()) return state.SkipWithError("engine did not start");
    const std::vector<int32_t> waves = make_waves(1);
    std::vector<int32_t> sounds(65536);
    for (auto _ : state) {
        for (int32_t& s : sounds)
            if (SNX_CREATE_SOUND(waves[0], &s) != 1) return state.SkipWithError("create failed");
        state.PauseTiming();
        for (int32_t& s : sounds) SNX_DESTROY_SOUND(&s);
        state.ResumeTiming();
    }
    stop_engine();
}
BENCHMARK(BM_create_kept_sounds)->Unit(benchmark::kMillisecond);

void BM_destroy_waves(benchmark::State& state) {
    if (!start_engine()) return state.SkipWithError("engine did not start");
    const std::vector<int32_t> waves = make_waves(1);
    std::vector<int32_t> kept(70000);
    for (int32_t& s : kept) SNX_CREATE_SOUND(waves[0], &s);
    std::vector<int32_t> doomed(2000);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t& w : doomed) {
            int16_t* samples = nullptr;
            SNX_CREATE_WAVE(64, &w, &samples);
        }
        state.ResumeTiming();
        for (int32_t& w : doomed)
            if (SNX_DESTROY_WAVE(&w) != 1) return state.SkipWithError("destroy failed");
    }
    stop_engine();
}
BENCHMARK(BM_destroy_waves)->Unit(benchmark::kMillisecond);

}  // namespace
