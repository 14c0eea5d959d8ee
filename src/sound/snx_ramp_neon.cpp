// SPDX-License-Identifier: Zlib
// The NEON gain-ramp worker for stereo frames (part of every arm64
// processor, so nothing is detected). It gives exactly its plain twin's
// samples (snx_ramp.h); the comparison test holds it to that.
//
// Four frames a step. Each ramp is kept as four 64-bit positions shifted
// left by 8, so that a frame's 16.16 factor is the upper half of its lane.
// A sample s times a factor f = h * 65536 + l (l f's low half read as
// signed) is s * h + floor(s * l / 65536), exact in 32 bits, then narrowed
// with saturation.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstring>

#include "snx_ramp.h"

namespace {

// A ramp's factors for four frames: `a` follows frames 0 and 1 of the step,
// `b` frames 2 and 3.
struct Ramp4 {
    int64x2_t a, b, step;

    Ramp4(const SnxGainRamp& r, int64_t first) {
        auto at = [&](int64_t j) { return (r.at + (first + j + 1) * r.step + (int64_t{1} << 23)) * 256; };
        const int64_t lo[2] = {at(0), at(1)}, hi[2] = {at(2), at(3)};
        a = vld1q_s64(lo);
        b = vld1q_s64(hi);
        step = vdupq_n_s64(r.step * 4 * 256);
    }
    int32x4_t factors() const { return vuzp2q_s32(vreinterpretq_s32_s64(a), vreinterpretq_s32_s64(b)); }
    void next() {
        a = vaddq_s64(a, step);
        b = vaddq_s64(b, step);
    }
};

// A factor per sample as its two halves.
struct Halves {
    int16x8_t low, high;
};

// Per frame: the same factor in both samples.
inline Halves per_frame(int32x4_t f) {
    const int32x4_t h = vrshrq_n_s32(f, 16);  // (f + 0x8000) >> 16: f less its signed low half, over 65536
    return {vreinterpretq_s16_s32(vsliq_n_s32(f, f, 16)), vreinterpretq_s16_s32(vsliq_n_s32(h, h, 16))};
}

// The left channel's factor in the even samples, the right one's in the odd.
inline Halves per_channel(int32x4_t l, int32x4_t r) {
    return {vreinterpretq_s16_s32(vsliq_n_s32(l, r, 16)),
            vreinterpretq_s16_s32(vsliq_n_s32(vrshrq_n_s32(l, 16), vrshrq_n_s32(r, 16), 16))};
}

inline int16x8_t scale(int16x8_t s, const Halves& f) {
    const int32x4_t a =
        vsraq_n_s32(vmull_s16(vget_low_s16(s), vget_low_s16(f.high)), vmull_s16(vget_low_s16(s), vget_low_s16(f.low)), 16);
    const int32x4_t b = vsraq_n_s32(vmull_high_s16(s, f.high), vmull_high_s16(s, f.low), 16);
    return vqmovn_high_s32(vqmovn_s32(a), b);
}

template <int32_t PanMode>
void ramp_loop(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t steps) {
    Ramp4 volume(g.volume, first);
    Ramp4 left(PanMode == SnxRampGains::kBothRamped ? g.left : SnxGainRamp{}, first);
    Ramp4 right(PanMode == SnxRampGains::kBothRamped ? g.right : SnxGainRamp{}, first);
    // The held pan factor on its channel, 1.0 on the other.
    const int32x4_t held = vdupq_n_s32(static_cast<int32_t>(g.pan)), unit = vdupq_n_s32(65536);
    const Halves held_pan = g.pan_lane == 0 ? per_channel(held, unit) : per_channel(unit, held);
    for (int32_t n = 0; n < steps; ++n, src += 16, acc += 16) {
        int16x8_t s = vld1q_s16(reinterpret_cast<const int16_t*>(src));
        s = scale(s, per_frame(volume.factors()));
        volume.next();
        if constexpr (PanMode == SnxRampGains::kOneChannel) {
            s = scale(s, held_pan);
        } else if constexpr (PanMode == SnxRampGains::kBothRamped) {
            s = scale(s, per_channel(left.factors(), right.factors()));
            left.next();
            right.next();
        }
        auto* a = reinterpret_cast<int16_t*>(acc);
        vst1q_s16(a, vqaddq_s16(vld1q_s16(a), s));
    }
}

void voice_ramp_neon(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t frames) {
    bool wide = false;
    const int32_t steps = frames / 4;
    if (steps == 0 || !snx_ramp_vector_range(g, first, frames, &wide))
        return snx_voice_ramp_plain(acc, src, g, first, frames);
    if (g.pan_mode == SnxRampGains::kOneChannel)
        ramp_loop<SnxRampGains::kOneChannel>(acc, src, g, first, steps);
    else if (g.pan_mode == SnxRampGains::kBothRamped)
        ramp_loop<SnxRampGains::kBothRamped>(acc, src, g, first, steps);
    else
        ramp_loop<SnxRampGains::kNoPan>(acc, src, g, first, steps);
    const int32_t done = steps * 4;
    snx_voice_ramp_plain(acc + 4 * done, src + 4 * done, g, first + done, frames - done);
}

}  // namespace

void snx_neon_ramp_workers(std::vector<SnxWorker>& workers) {
    for (SnxWorker& w : workers)
        if (std::strcmp(w.name, "neon") == 0) w.voice_ramp = voice_ramp_neon;
}

#else

#include "snx_ramp.h"

void snx_neon_ramp_workers(std::vector<SnxWorker>&) {}

#endif
