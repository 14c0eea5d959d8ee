// SPDX-License-Identifier: Zlib
// Gain ramps for the fused voice path: a voice whose volume (a fade, or a
// smoothed change) or pan gains move during a pass is scaled frame by frame
// while it is added into the device buffer, with the staged path's rounding
// at each step. Every form computes in integers only, so the plain and the
// vector workers, and the builds for every processor, give the same samples.
#pragma once

#include <cstdint>
#include "snx_primitives_plain.h"
#include "snx_workers.h"

// A 16.16 factor stepped per frame in fixed point with 24 more fraction
// bits: frame k of the pass (from 0) is scaled by (at + (k + 1) * step + 2^23)
// >> 24. A held factor f is {f << 24, 0}.
struct SnxGainRamp {
    static constexpr int kFraction = 24;
    int64_t at;
    int64_t step;
};

inline int64_t snx_ramp_factor(const SnxGainRamp& r, int64_t k) {
    return (r.at + (k + 1) * r.step + (int64_t{1} << (SnxGainRamp::kFraction - 1))) >> SnxGainRamp::kFraction;
}

// n / d rounded toward 0, as the integer division gives it, for |n| < 2^60
// and d > 0: a floating-point estimate put right by its remainder, cheaper
// than a 64-bit division for the one step each moving gain needs a pass.
inline int64_t snx_quotient(int64_t n, int32_t d) {
    int64_t q = static_cast<int64_t>(static_cast<double>(n) / d);
    if (n >= 0) {
        while (q * d > n) --q;
        while ((q + 1) * d <= n) ++q;
    } else {
        while (q * d < n) ++q;
        while ((q - 1) * d >= n) --q;
    }
    return q;
}

inline SnxGainRamp snx_held_ramp(int64_t factor) { return {factor * (int64_t{1} << SnxGainRamp::kFraction), 0}; }

// The gains of one voice over a run of frames: both channels scaled by
// `volume`, then the pan stage: none, one channel (`pan_lane` 0 left, 1
// right) by the held factor `pan`, or each channel by its own ramp.
struct SnxRampGains {
    enum Pan : int32_t { kNoPan = 0, kOneChannel = 1, kBothRamped = 2 };
    SnxGainRamp volume;
    int32_t pan_mode;
    int64_t pan;
    int32_t pan_lane;
    SnxGainRamp left, right;
};

// Adds `frames` stereo frames from src into acc with saturation, frame j
// scaled by the gains of pass frame first + j: the plain twin of the vector
// workers in the registry's voice_ramp slot (snx_workers.h). The mono form
// has only the volume stage.
void snx_voice_ramp_plain(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t frames);
void snx_voice_ramp_mono(uint8_t* acc, const uint8_t* src, const SnxGainRamp& volume, int64_t first, int32_t frames);

// The vector workers' range: frames whose factors all lie in [0, 163840)
// (volumes below 2.5) and whose pan ramps stay in [0, 98304). The factors
// of a ramp move in one direction, so its ends decide.
bool snx_ramp_vector_range(const SnxRampGains& g, int64_t first, int32_t frames, bool* wide);

// A voice's gains over a whole pass: `moving` for the frames before `until`,
// `after` from there on (a fade that ends within the pass holds its last
// volume, or silence, after it). Frames are counted from the pass's first.
struct SnxVoiceRamp {
    SnxRampGains moving;
    SnxRampGains after;
    int64_t until;
};

// The fused voice path with moving gains: plays a sound as snx_voice_add
// does and adds it into the n bytes at `acc`, each frame scaled by `ramp`.
void snx_voice_ramp_add(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                        int32_t frame, const SnxVoiceRamp& ramp, int32_t mode, int32_t* fraction, int32_t n);
