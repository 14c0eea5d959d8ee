// SPDX-License-Identifier: Zlib
// NEON workers of the linear and cubic resamplers for stereo frames. Each
// gives exactly its plain twin's samples (snx_resample.h) and reads only the
// frames the plain twin reads; the comparison test holds them to that.
//
// Four frames a step: each lane's taps are loaded one frame at a time, the
// weights are computed for the four positions at once in the plain twin's
// integer steps, and a tap pair is combined sample by sample with rounding
// doubling high multiplies (vqrdmulh, the plain twin's mulhrs) and
// saturating additions, in the plain twin's order.
#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstring>

#include "snx_resample.h"
#include "snx_workers.h"

namespace {

// The frames at tap `d` (in play order) of the four positions acc + j * step.
inline int16x8_t taps(const uint8_t* at, const int64_t* moved, int64_t dir, int64_t d) {
    int32x4_t v = vdupq_n_s32(0);
    v = vld1q_lane_s32(reinterpret_cast<const int32_t*>(at + (moved[0] + d) * dir), v, 0);
    v = vld1q_lane_s32(reinterpret_cast<const int32_t*>(at + (moved[1] + d) * dir), v, 1);
    v = vld1q_lane_s32(reinterpret_cast<const int32_t*>(at + (moved[2] + d) * dir), v, 2);
    v = vld1q_lane_s32(reinterpret_cast<const int32_t*>(at + (moved[3] + d) * dir), v, 3);
    return vreinterpretq_s16_s32(v);
}

// A per-frame value in both samples of its frame.
inline int16x8_t both(int32x4_t x) { return vreinterpretq_s16_s32(vsliq_n_s32(x, x, 16)); }

template <bool Cubic>
void resample_neon(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step, int64_t count, int32_t forward) {
    const int64_t dir = forward ? 4 : -4;
    int64_t k = 0;
    for (; count - k >= 4; k += 4, acc += 4 * step) {
        int64_t moved[4];
        int32_t frac[4];
        for (int j = 0; j < 4; ++j) {
            const int64_t q = acc + j * step;
            moved[j] = q >> 16;
            frac[j] = static_cast<int32_t>(q & 0xFFFF);
        }
        const int32x4_t f = vld1q_s32(frac);
        int16x8_t out;
        if constexpr (!Cubic) {
            const int16x8_t a = taps(at, moved, dir, 0), b = taps(at, moved, dir, 1);
            const int16x8_t t = both(vshrq_n_s32(f, 1));
            out = vqaddq_s16(a, vqrdmulhq_s16(vqsubq_s16(b, a), t));
        } else {
            // snx_cubic_weights for the four positions.
            const int32x4_t t = vshrq_n_s32(f, 2);
            const int32x4_t t2 = vshrq_n_s32(vmulq_s32(t, t), 14);
            const int32x4_t t3 = vshrq_n_s32(vmulq_s32(t2, t), 14);
            const int32x4_t unit = vdupq_n_s32(16384);
            const int32x4_t before = vshrq_n_s32(vsubq_s32(vsubq_s32(vshlq_n_s32(t2, 1), t3), t), 1);
            const int32x4_t w_at =
                vaddq_s32(unit, vshrq_n_s32(vsubq_s32(vmulq_n_s32(t3, 3), vmulq_n_s32(t2, 5)), 1));
            const int32x4_t next = vshrq_n_s32(vsubq_s32(t3, t2), 1);
            const int32x4_t after = vsubq_s32(vsubq_s32(vsubq_s32(unit, before), w_at), next);
            const int32x4_t f_at = vshlq_n_s32(vsubq_s32(w_at, unit), 1);
            const int16x8_t k_at = both(f_at);
            const int16x8_t k_before = both(vshlq_n_s32(before, 1));
            const int16x8_t k_next = both(vshlq_n_s32(next, 1));
            const int16x8_t k_after = both(vminq_s32(vshlq_n_s32(after, 1), vdupq_n_s32(32767)));
            // A frame weighing 0 (factor -32768) adds nothing: vqrdmulh
            // would give 32767 for -32768 times -32768, not 32768.
            const uint16x8_t at_nothing = vceqq_s16(k_at, vdupq_n_s16(-32768));
            const int16x8_t g0 = taps(at, moved, dir, -1), g1 = taps(at, moved, dir, 0);
            const int16x8_t g2 = taps(at, moved, dir, 1), g3 = taps(at, moved, dir, 2);
            int16x8_t r = vbicq_s16(vqaddq_s16(g1, vqrdmulhq_s16(g1, k_at)), vreinterpretq_s16_u16(at_nothing));
            r = vqaddq_s16(r, vqrdmulhq_s16(g0, k_before));
            r = vqaddq_s16(r, vqrdmulhq_s16(g3, k_next));
            out = vqaddq_s16(r, vqrdmulhq_s16(g2, k_after));
        }
        vst1q_s16(reinterpret_cast<int16_t*>(d + k * 4), out);
    }
    if (k < count) {
        if constexpr (Cubic)
            snx_cubic_plain<4>(d + k * 4, at, acc, step, count - k, forward);
        else
            snx_linear_plain<4>(d + k * 4, at, acc, step, count - k, forward);
    }
}

}  // namespace

void snx_neon_resample_workers(std::vector<SnxWorker>& workers) {
    for (SnxWorker& w : workers) {
        if (std::strcmp(w.name, "neon") != 0) continue;
        w.linear32 = resample_neon<false>;
        w.cubic32 = resample_neon<true>;
    }
}

#else

#include "snx_workers.h"

void snx_neon_resample_workers(std::vector<SnxWorker>&) {}

#endif
