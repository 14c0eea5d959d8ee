// SPDX-License-Identifier: Zlib
// The fused voice path against the staged reference (every voice rendered into
// its own buffer, scaled, panned, then chained with MIX16), over random voice
// sets: every output sample and every slot's play state must match, with each
// fused worker (plain, SSE2, AVX2) in turn.
#include <random>

#include "fake_plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_primitives_plain.h"
#include "sound/snx_resample.h"
#include "sound/snx_sounds.h"
#include "sound/snx_workers.h"

namespace {

using Samples = std::vector<int16_t>;

// Flips every third sample of its buffer: a callback voice must keep its own
// buffer, and what the callback leaves there is what is heard.
void flip_thirds(int16_t* s, int32_t channels, int32_t frames) {
    for (int32_t i = 0; i < channels * frames; i += 3) s[i] = static_cast<int16_t>(~s[i]);
}

struct SlotState {
    uint8_t* start;
    uint8_t* position;
    int32_t loops;
    bool operator==(const SlotState&) const = default;
};

struct Outcome {
    std::vector<Samples> passes;
    std::vector<SlotState> slots;
    std::vector<int32_t> playing;  // SNX_GET_PLAYINGSOUNDS after each pass
};

class FusedMixer : public fake::Engine {
protected:
    // One random scenario, the same for every call with the same seed: the
    // device, the waves, the voices and their controls, and what changes
    // between the passes.
    // `resampler` and `panlaw` are the quality settings, `resample` the
    // resampler workers to use (the chosen ones when null). `ramp`, when
    // set, is the gain-ramp worker to use, and the voices fade and change
    // their gains, some with smoothing on.
    Outcome run(uint32_t seed, bool staged, SnxVoiceAddWorker worker, int32_t resampler = SNX_RESAMPLE_NEAREST,
                int32_t panlaw = SNX_PAN_LINEAR, const SnxWorker* resample = nullptr,
                SnxVoiceRampWorker ramp = nullptr) {
        Outcome o;
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        SNX_SET_RESAMPLER(resampler);
        SNX_SET_PANLAW(panlaw);
        std::mt19937 rng(seed);
        auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
        auto uniform = [&](float lo, float hi) { return lo + (hi - lo) * static_cast<float>(rng() % 100001) / 100000.0f; };

        const int32_t channels = pick(2) + 1;
        const int32_t frame_choices[] = {16, 64, 100, 333, 512, 2048};
        const int32_t frames = frame_choices[pick(6)];
        EXPECT_EQ(init_engine(44100, channels, frames), 1);
        SNX_SET_MAXCHANNELS(pick(4) == 0 ? 1 + pick(8) : 1 + pick(300));
        const float master[] = {1.0f, 0.5f, 1.7f, 2.0f, 0.0f};
        SNX_SET_MASTERVOLUME(master[pick(5)]);
        if (ramp) SNX_SET_SMOOTHING(pick(2));
        // A fade from a few frames to many buffers long, some of them stopping.
        auto fade = [&](int32_t h) {
            const float ms[] = {0.1f, 1.0f, 20.0f, 47.0f, 300.0f, 5000.0f};
            SNX_FADE_SOUND(h, pick(4) == 0 ? 0.0f : uniform(0.0f, 2.0f), ms[pick(6)], pick(3) == 0 ? 1 : 0);
        };

        // Waves from one frame to several buffers long; short ones wrap inside a buffer.
        std::vector<int32_t> waves;
        const int32_t wave_count = 1 + pick(6);
        for (int32_t k = 0; k < wave_count; ++k) {
            const int32_t lengths[] = {1, 3, 17, frames / 2 + 1, frames, 3 * frames + 7, 5000};
            const int32_t length = lengths[pick(7)];
            int32_t w = -1;
            int16_t* s = nullptr;
            EXPECT_EQ(SNX_CREATE_WAVE(length, &w, &s), 1);
            const int32_t loud = pick(3);
            for (int32_t i = 0; i < length * channels; ++i) {
                const int32_t r = static_cast<int32_t>(rng() & 0xFFFF) - 32768;
                s[i] = static_cast<int16_t>(loud == 0 ? r / 64 : (loud == 1 ? r / 4 : (pick(4) == 0 ? -32768 : r)));
            }
            waves.push_back(w);
        }

        const float speeds[] = {1.0f, 1.0f, -1.0f, 0.5f, 1.5f, 2.0f, 2.5f, 3.7f, 7.3f, -0.3f, -2.2f, -1.5f,
                                0.013f, 0.999f, 1.001f, 1e-6f};
        std::vector<int32_t> handles;
        const int32_t voices = pick(5) == 0 ? pick(301) : pick(40);
        for (int32_t v = 0; v < voices; ++v) {
            const int32_t w = waves[static_cast<size_t>(pick(wave_count))];
            const int32_t loops = pick(6) == 0 ? 1000 : 1 + pick(4);
            const float speed = pick(4) == 0 ? uniform(-4.0f, 4.0f) : speeds[pick(16)];
            const float volume = pick(4) == 0 ? 1.0f : (pick(8) == 0 ? 0.0f : uniform(0.0f, 2.0f));
            const float pan = pick(3) == 0 ? 0.0f : uniform(-1.0f, 1.0f);
            int32_t h = -1;
            EXPECT_EQ(SNX_PLAY_WAVE(w, loops, speed, volume, pan, pick(2) ? &h : nullptr), 1);
            if (h < 0) continue;
            handles.push_back(h);
            // Kept sounds start part-way in, and some get their controls changed.
            Sound* slot = snx_sound_slot(h);
            const int64_t frames_in = (slot->end.load() - slot->start.load()) / (2 * channels);
            slot->position.store(slot->start.load() + 2 * channels * pick(static_cast<int32_t>(frames_in)));
            switch (pick(8)) {
                case 0: SNX_SET_SOUNDMUTED(h, 1); break;
                case 1: SNX_SET_SOUNDPAUSED(h, 1); break;
                case 2:
                    SNX_SET_SOUNDCALLBACK(h, flip_thirds);
                    SNX_ENABLE_SOUNDCALLBACK(h);
                    break;
                case 3: SNX_SET_SOUNDVOLUME(h, 2.0f); break;
                default: break;
            }
            if (ramp && pick(2) == 0) fade(h);
        }

        snx_engine.staged_mixing = staged ? 1 : 0;
        const SnxVoiceAddWorker saved = snx_primitive_table.voice_add;
        if (worker) snx_primitive_table.voice_add = worker;
        const SnxResampleWorker saved_linear = snx_primitive_table.linear32;
        const SnxResampleWorker saved_cubic = snx_primitive_table.cubic32;
        if (resample) {
            snx_primitive_table.linear32 = resample->linear32;
            snx_primitive_table.cubic32 = resample->cubic32;
        }
        const SnxVoiceRampWorker saved_ramp = snx_primitive_table.voice_ramp;
        if (ramp) snx_primitive_table.voice_ramp = ramp;
        const int32_t passes = 2 + pick(4);
        for (int32_t p = 0; p < passes; ++p) {
            o.passes.push_back(pump());
            o.playing.push_back(SNX_GET_PLAYINGSOUNDS());
            // Between passes: pauses, mutes, restarts, loop changes, and new voices.
            for (int32_t c = pick(4); c > 0 && !handles.empty(); --c) {
                const int32_t h = handles[static_cast<size_t>(pick(static_cast<int32_t>(handles.size())))];
                switch (pick(6)) {
                    case 0: SNX_SET_SOUNDPAUSED(h, pick(2)); break;
                    case 1: SNX_SET_SOUNDMUTED(h, pick(2)); break;
                    case 2: SNX_PLAY_SOUND(h, 1 + pick(3)); break;
                    case 3: SNX_SET_SOUNDLOOPS(h, pick(3)); break;
                    case 4: SNX_SET_SOUNDSPEED(h, speeds[pick(16)]); break;
                    default: SNX_SET_SOUNDPAN(h, uniform(-1.0f, 1.0f)); break;
                }
                if (ramp) {
                    switch (pick(3)) {
                        case 0: fade(h); break;
                        case 1: SNX_SET_SOUNDVOLUME(h, uniform(0.0f, 2.0f)); break;
                        default: SNX_SET_SOUNDPAN(h, pick(4) == 0 ? 0.0f : uniform(-1.0f, 1.0f)); break;
                    }
                }
            }
            if (pick(3) == 0) SNX_PLAY_WAVE(waves[0], 1, speeds[pick(16)], uniform(0.0f, 2.0f), 0.25f, nullptr);
        }
        snx_primitive_table.voice_add = saved;
        snx_primitive_table.linear32 = saved_linear;
        snx_primitive_table.cubic32 = saved_cubic;
        snx_primitive_table.voice_ramp = saved_ramp;
        SNX_SET_SMOOTHING(0);
        snx_engine.staged_mixing = 0;
        const int32_t count = snx_engine.soundcount.load();
        for (int32_t i = 0; i < count; ++i) {
            Sound* s = snx_sound_slot(i);
            o.slots.push_back({s->start.load(), s->position.load(), s->loops.load()});
        }
        return o;
    }
};

// The fused run `got` gave the staged run's samples, sounds playing and
// slot states (the waves are made afresh for each run: positions are
// compared as offsets from their wave's start).
::testing::AssertionResult same_outcome(const Outcome& got, const Outcome& want) {
    if (got.passes.size() != want.passes.size())
        return ::testing::AssertionFailure() << got.passes.size() << " passes, not " << want.passes.size();
    for (size_t p = 0; p < want.passes.size(); ++p) {
        const Samples& a = want.passes[p];
        const Samples& b = got.passes[p];
        if (a.size() != b.size()) return ::testing::AssertionFailure() << "pass " << p << " has another size";
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return ::testing::AssertionFailure() << "pass " << p << ", sample " << i << ": " << b[i] << ", not " << a[i];
    }
    if (got.playing != want.playing) return ::testing::AssertionFailure() << "other sounds playing";
    if (got.slots.size() != want.slots.size()) return ::testing::AssertionFailure() << "another number of slots";
    for (size_t i = 0; i < want.slots.size(); ++i) {
        const SlotState& a = want.slots[i];
        const SlotState& b = got.slots[i];
        if ((a.start == nullptr) != (b.start == nullptr) || a.loops != b.loops ||
            (a.start && b.start && a.position - a.start != b.position - b.start))
            return ::testing::AssertionFailure() << "slot " << i << " differs";
    }
    return ::testing::AssertionSuccess();
}

TEST_F(FusedMixer, MatchesTheStagedPathSampleForSample) {
    int32_t compared = 0;
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        const Outcome want = run(seed, true, nullptr);
        for (const SnxWorker& w : snx_workers()) {
            if (!w.voice_add) continue;
            const Outcome got = run(seed, false, w.voice_add);
            ASSERT_TRUE(same_outcome(got, want)) << "seed " << seed << ", " << w.name;
            ++compared;
        }
    }
    EXPECT_GE(compared, 120);
}

// The same with the interpolating resamplers and the constant-power pan law:
// the staged path reads with the plain resampler workers, the fused one with
// each variant in turn (beside each fused worker).
TEST_F(FusedMixer, ResampledAndConstantPowerMatchTheStagedPath) {
    const SnxWorker& plain = snx_workers()[0];
    int32_t compared = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        const int32_t resampler = seed % 2 == 0 ? SNX_RESAMPLE_LINEAR : SNX_RESAMPLE_CUBIC;
        const int32_t panlaw = seed % 3 == 0 ? SNX_PAN_LINEAR : SNX_PAN_CONSTANT_POWER;
        const Outcome want = run(seed, true, nullptr, resampler, panlaw, &plain);
        for (const SnxWorker& r : snx_workers()) {
            if (!r.linear32) continue;
            for (const SnxWorker& w : snx_workers()) {
                if (!w.voice_add) continue;
                const Outcome got = run(seed, false, w.voice_add, resampler, panlaw, &r);
                ASSERT_TRUE(same_outcome(got, want)) << "seed " << seed << ", " << r.name << ", " << w.name;
                ++compared;
            }
        }
    }
    EXPECT_GE(compared, 40);
}

// Fades (ending inside a pass, stopping or not) and gains changed between
// passes with smoothing on or off: the fused path scales each frame in the
// ramp workers, the staged one in its own buffer; both must give the same
// samples, under every resampler and both pan laws, with each ramp worker.
TEST_F(FusedMixer, FadesAndSmoothingMatchTheStagedPath) {
    const SnxWorker& plain = snx_workers()[0];
    int32_t compared = 0;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        const int32_t resampler = static_cast<int32_t>(seed % 3);
        const int32_t panlaw = seed % 4 == 0 ? SNX_PAN_CONSTANT_POWER : SNX_PAN_LINEAR;
        const Outcome want = run(seed, true, nullptr, resampler, panlaw, &plain, plain.voice_ramp);
        for (const SnxWorker& w : snx_workers()) {
            if (!w.voice_ramp) continue;
            const Outcome got = run(seed, false, nullptr, resampler, panlaw, nullptr, w.voice_ramp);
            ASSERT_TRUE(same_outcome(got, want)) << "seed " << seed << ", " << w.name;
            ++compared;
        }
    }
    EXPECT_GE(compared, 60);
}

}  // namespace
