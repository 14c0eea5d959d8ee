// SPDX-License-Identifier: Zlib
// 256 fading voices against a peer mixer, OpenAL Soft, on the same job: 256
// voices looping on the eight 16-bit stereo test waves at 44100 Hz (speed
// 1.0), rendered 2048 frames at a time into memory.
//
// - BM_libsnx: the voices of the mixer benchmark's fade case, through the
//   engine's own mix, playing plainly (fading 0) or each fading for the whole
//   run (fading 1).
// - BM_openal: the same voices as 256 OpenAL sources on a loopback device
//   (ALC_SOFT_loopback), output 44100 Hz stereo, 16-bit (float 0) or float
//   (float 1), HRTF and the output limiter off, no effect sends, distance
//   attenuation off. Each buffer the benchmark sets every source's AL_GAIN as
//   a game would, in one deferred batch, and OpenAL ramps the change across
//   its mix: gains 0 holds the gains (the reference), gains 1 steps them as
//   BM_libsnx's hour-long fade does, gains 2 moves each by about 2% of its
//   level a buffer (between its full and its half level over a second).
//   Stereo sources are not panned: each wave channel goes to its own side.
#include <benchmark/benchmark.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/sound/mixer_rig.h"

namespace {

using namespace mixer_rig;

constexpr int32_t kVoices = 256;
constexpr int32_t kFrames = 2048;

void BM_libsnx(benchmark::State& state) {
    if (!start_engine()) return state.SkipWithError("engine did not start");
    play_voices(make_waves(8), kVoices, state.range(0) != 0);
    run_passes(state);
    state.counters["us_per_voice"] =
        benchmark::Counter(kVoices * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (SNX_GET_PLAYINGSOUNDS() != kVoices) state.SkipWithError("voices were lost");
    stop_engine();
}
BENCHMARK(BM_libsnx)->ArgName("fading")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

// A loopback device with its context current, 8 buffers and 256 sources.
struct OpenAlMix {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::vector<ALuint> buffers, sources;
    const char* failure = nullptr;

    explicit OpenAlMix(ALCenum type) {
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
            failure = "no ALC_SOFT_loopback";
            return;
        }
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = open ? open(nullptr) : nullptr;
        if (!device || !render) {
            failure = "the loopback device did not open";
            return;
        }
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,     type,
                                     ALC_FREQUENCY,            44100,
                                     ALC_HRTF_SOFT,            ALC_FALSE,
                                     ALC_OUTPUT_LIMITER_SOFT,  ALC_FALSE,
                                     ALC_MONO_SOURCES,         0,
                                     ALC_STEREO_SOURCES,       kVoices,
                                     ALC_MAX_AUXILIARY_SENDS,  0,
                                     0};
        context = alcCreateContext(device, attributes);
        if (!context || !alcMakeContextCurrent(context)) {
            failure = "no context on the loopback device";
            return;
        }
        defer = reinterpret_cast<LPALDEFERUPDATESSOFT>(alGetProcAddress("alDeferUpdatesSOFT"));
        process = reinterpret_cast<LPALPROCESSUPDATESSOFT>(alGetProcAddress("alProcessUpdatesSOFT"));
        if (!defer || !process) {
            failure = "no AL_SOFT_deferred_updates";
            return;
        }
        alDistanceModel(AL_NONE);
        buffers.resize(8);
        alGenBuffers(8, buffers.data());
        for (int k = 0; k < 8; ++k) {
            const std::vector<int16_t> samples = wave_samples(k);
            alBufferData(buffers[static_cast<size_t>(k)], AL_FORMAT_STEREO16, samples.data(),
                         static_cast<ALsizei>(samples.size() * sizeof(int16_t)), 44100);
        }
        sources.resize(kVoices);
        alGenSources(kVoices, sources.data());
        for (int32_t v = 0; v < kVoices; ++v) {
            const ALuint s = sources[static_cast<size_t>(v)];
            alSourcei(s, AL_BUFFER, static_cast<ALint>(buffers[static_cast<size_t>(v % 8)]));
            alSourcei(s, AL_LOOPING, AL_TRUE);
            alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
            alSourcef(s, AL_MAX_GAIN, 2.0f);
            alSourcef(s, AL_GAIN, voice_volume(v));
        }
        alSourcePlayv(kVoices, sources.data());
        if (alGetError() != AL_NO_ERROR) failure = "the sources did not start";
    }

    ~OpenAlMix() {
        if (context) {
            if (!sources.empty()) alDeleteSources(static_cast<ALsizei>(sources.size()), sources.data());
            if (!buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device) alcCloseDevice(device);
    }

    void render_frames(void* out, ALCsizei frames) const { render(device, out, frames); }
    // Gain changes between these two calls take effect together.
    void begin_changes() const { defer(); }
    void end_changes() const { process(); }

    ALint playing() const {
        ALint count = 0;
        for (const ALuint s : sources) {
            ALint st = 0;
            alGetSourcei(s, AL_SOURCE_STATE, &st);
            count += st == AL_PLAYING;
        }
        return count;
    }

   private:
    LPALCRENDERSAMPLESSOFT render = nullptr;
    LPALDEFERUPDATESSOFT defer = nullptr;
    LPALPROCESSUPDATESSOFT process = nullptr;
};

void BM_openal(benchmark::State& state) {
    const auto gains = state.range(0);
    const bool as_float = state.range(1) != 0;
    OpenAlMix mix(as_float ? ALC_FLOAT_SOFT : ALC_SHORT_SOFT);
    if (mix.failure) return state.SkipWithError(mix.failure);
    std::vector<uint32_t> out(2 * kFrames);  // room for either sample type
    std::vector<float> level(kVoices);
    for (int32_t v = 0; v < kVoices; ++v) level[static_cast<size_t>(v)] = voice_volume(v);
    // The hour-long fade's step a buffer, and a second's half-level swing.
    const float hour_step = static_cast<float>(kFrames) / (kFadeMilliseconds * 44.1f);
    const float buffers_a_second = 44100.0f / kFrames;
    int64_t pass = 0;
    for (auto _ : state) {
        if (gains != 0) {
            mix.begin_changes();
            for (int32_t v = 0; v < kVoices; ++v) {
                const float full = voice_volume(v);
                float& g = level[static_cast<size_t>(v)];
                if (gains == 1) {
                    g = std::fmax(0.0f, g - full * hour_step);
                } else {
                    const float phase = std::fmod(static_cast<float>(pass) / buffers_a_second, 2.0f);
                    g = full * (1.0f - 0.5f * (phase < 1.0f ? phase : 2.0f - phase));
                }
                alSourcef(mix.sources[static_cast<size_t>(v)], AL_GAIN, g);
            }
            mix.end_changes();
        }
        mix.render_frames(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        ++pass;
    }
    if (std::all_of(out.begin(), out.end(), [](uint32_t word) { return word == 0; }))
        state.SkipWithError("the mix was silent");
    if (mix.playing() != kVoices) state.SkipWithError("voices were lost");
    state.counters["us_per_voice"] =
        benchmark::Counter(kVoices * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_openal)
    ->ArgNames({"gains", "float"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
