// SPDX-License-Identifier: Zlib
// Vector workers for 64-bit Arm (NEON, part of every arm64 processor, so
// nothing is detected): copy, mix, scale, pan, the fused voice step, reversed
// and stepped copies. Each gives exactly its plain twin's result for every
// byte count and alignment and touches nothing beyond n bytes; the
// comparison test holds them to that.
#if defined(__aarch64__)

#include <arm_neon.h>

#include "snx_primitives_plain.h"
#include "snx_workers.h"

namespace {

void copy_neon(void* dst, const void* src, int32_t n) {
    if (n <= 0) return;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    // The low bits of n first, then 64-byte blocks; ascending, each block
    // loaded whole before it is stored, so a lower, overlapping destination
    // is a forward copy as in the plain worker.
    int32_t i = snx_copy_head8(d, s, n);
    if (n & 16) {
        vst1q_u8(d + i, vld1q_u8(s + i));
        i += 16;
    }
    if (n & 32) {
        vst1q_u8_x2(d + i, vld1q_u8_x2(s + i));
        i += 32;
    }
    for (; i < n; i += 64) vst1q_u8_x4(d + i, vld1q_u8_x4(s + i));
}

void mix16_neon(void* dst, const void* a, const void* b, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    const int32_t samples = n / 2;
    int32_t i = 0;
    for (; i + 32 <= samples; i += 32) {
        const int16x8x4_t u = vld1q_s16_x4(reinterpret_cast<const int16_t*>(x + 2 * i));
        const int16x8x4_t v = vld1q_s16_x4(reinterpret_cast<const int16_t*>(y + 2 * i));
        const int16x8x4_t s = {{vqaddq_s16(u.val[0], v.val[0]), vqaddq_s16(u.val[1], v.val[1]),
                                vqaddq_s16(u.val[2], v.val[2]), vqaddq_s16(u.val[3], v.val[3])}};
        vst1q_s16_x4(reinterpret_cast<int16_t*>(d + 2 * i), s);
    }
    for (; i + 8 <= samples; i += 8) {
        const int16x8_t u = vld1q_s16(reinterpret_cast<const int16_t*>(x + 2 * i));
        const int16x8_t v = vld1q_s16(reinterpret_cast<const int16_t*>(y + 2 * i));
        vst1q_s16(reinterpret_cast<int16_t*>(d + 2 * i), vqaddq_s16(u, v));
    }
    snx_mix16_tail(d, x, y, i, samples);
}

// ---- scaling by a 16.16 factor ----
//
// A factor f = fh * 65536 + fl with fl its low half read as a signed 16-bit
// value gives floor(s * f / 65536) = s * fh + floor(s * fl / 65536). Both
// products are exact in 32 bits while fh fits 16 bits (|f| below about 2^31,
// every factor the engine stores); a saturating narrowing gives the 16-bit
// sample. The factors go per lane, so one channel of a stereo frame can be
// scaled while the other keeps its samples (factor 1: fh 1, fl 0).
struct Factor {
    int16x4_t fl;  // low halves, per lane of a 4-lane half
    int16x4_t fh;
};

int16_t factor_low(int64_t f) { return static_cast<int16_t>(f & 0xFFFF); }
int64_t factor_high(int64_t f) { return (f - factor_low(f)) >> 16; }
bool vector_factor(int64_t f) { return factor_high(f) >= -32768 && factor_high(f) <= 32767; }

Factor uniform(int64_t f) { return {vdup_n_s16(factor_low(f)), vdup_n_s16(static_cast<int16_t>(factor_high(f)))}; }

// f on the lanes of one channel (0 left, the even lanes; 1 right), 1.0 on
// the other.
Factor one_lane(int64_t f, int32_t lane) {
    const int16_t lo = factor_low(f), hi = static_cast<int16_t>(factor_high(f));
    const int16_t l[4] = {lane == 0 ? lo : int16_t{0}, lane == 1 ? lo : int16_t{0}, lane == 0 ? lo : int16_t{0},
                          lane == 1 ? lo : int16_t{0}};
    const int16_t h[4] = {lane == 0 ? hi : int16_t{1}, lane == 1 ? hi : int16_t{1}, lane == 0 ? hi : int16_t{1},
                          lane == 1 ? hi : int16_t{1}};
    return {vld1_s16(l), vld1_s16(h)};
}

inline int16x8_t scale(int16x8_t s, const Factor& f) {
    const int16x4_t lo = vget_low_s16(s), hi = vget_high_s16(s);
    const int32x4_t a = vsraq_n_s32(vmull_s16(lo, f.fh), vmull_s16(lo, f.fl), 16);
    const int32x4_t b = vsraq_n_s32(vmull_s16(hi, f.fh), vmull_s16(hi, f.fl), 16);
    return vqmovn_high_s32(vqmovn_s32(a), b);
}

void scale16_neon(void* dst, const void* src, int64_t f, int32_t n) {
    if (!vector_factor(f)) return snx_scale16_plain(dst, src, f, n);
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    const Factor k = uniform(f);
    const int32_t samples = n / 2;
    int32_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const int16x8_t v = vld1q_s16(reinterpret_cast<const int16_t*>(s + 2 * i));
        vst1q_s16(reinterpret_cast<int16_t*>(d + 2 * i), scale(v, k));
    }
    snx_scale16_tail(d, s, f, i, samples);
}

void pan16_neon(void* dst, const void* src, int64_t f, int32_t right, int32_t n) {
    if (!vector_factor(f)) return snx_pan16_plain(dst, src, f, right, n);
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    const Factor k = one_lane(f, right ? 1 : 0);
    const int32_t samples = (n / 4) * 2;
    int32_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const int16x8_t v = vld1q_s16(reinterpret_cast<const int16_t*>(s + 2 * i));
        vst1q_s16(reinterpret_cast<int16_t*>(d + 2 * i), scale(v, k));
    }
    snx_pan16_plain(d + 2 * i, s + 2 * i, f, right, n - 2 * i);
}

// The fused voice step: volume, then the pan factor on one channel, then a
// saturating add into the accumulator. A stage whose factor is 1.0 is left
// out; either stage's factor is fixed for the whole loop.
template <bool Volume, bool Pan>
void voice_loop(uint8_t* acc, const uint8_t* src, const Factor& vol, const Factor& pan, int32_t samples) {
    for (int32_t i = 0; i + 8 <= samples; i += 8) {
        int16x8_t v = vld1q_s16(reinterpret_cast<const int16_t*>(src + 2 * i));
        if constexpr (Volume) v = scale(v, vol);
        if constexpr (Pan) v = scale(v, pan);
        auto* a = reinterpret_cast<int16_t*>(acc + 2 * i);
        vst1q_s16(a, vqaddq_s16(vld1q_s16(a), v));
    }
}

void voice_add_neon(uint8_t* acc, const uint8_t* src, int64_t volume, int64_t pan, int32_t pan_lane, int32_t n) {
    const bool panned = pan_lane == 0 || pan_lane == 1;
    if (!vector_factor(volume) || (panned && !vector_factor(pan)))
        return snx_voice_add_plain(acc, src, volume, pan, pan_lane, n);
    const Factor vol = uniform(volume);
    const Factor pf = panned ? one_lane(pan, pan_lane) : uniform(65536);
    const bool scaled = volume != 65536;
    const bool pans = panned && pan != 65536;
    const int32_t samples = ((n / 2) / 8) * 8;
    if (scaled && pans)
        voice_loop<true, true>(acc, src, vol, pf, samples);
    else if (scaled)
        voice_loop<true, false>(acc, src, vol, pf, samples);
    else if (pans)
        voice_loop<false, true>(acc, src, vol, pf, samples);
    else
        voice_loop<false, false>(acc, src, vol, pf, samples);
    snx_voice_add_plain(acc + 2 * samples, src + 2 * samples, volume, pan, pan_lane, n - 2 * samples);
}

// ---- reversed copies ----

void reverse16_neon(uint8_t* d, const uint8_t* last, int64_t count) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const int16x8_t v = vrev64q_s16(vld1q_s16(reinterpret_cast<const int16_t*>(last - k * 2 - 14)));
        vst1q_s16(reinterpret_cast<int16_t*>(d + k * 2), vextq_s16(v, v, 4));
    }
    snx_reverse_plain<2>(d + k * 2, last - k * 2, count - k);
}

void reverse32_neon(uint8_t* d, const uint8_t* last, int64_t count) {
    int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const int32x4_t v = vrev64q_s32(vld1q_s32(reinterpret_cast<const int32_t*>(last - k * 4 - 12)));
        vst1q_s32(reinterpret_cast<int32_t*>(d + k * 4), vextq_s32(v, v, 2));
    }
    snx_reverse_plain<4>(d + k * 4, last - k * 4, count - k);
}

// ---- stepped stereo copies ----

// The four frames of a group lie at most (65535 + 3 * step) >> 16 frames
// after its first one, so up to this step they all fall inside the `Window`
// frames that start there.
constexpr int64_t window_step(int64_t window) { return (window - 1) * 65536 / 3; }

// Steps up to window_step(Window): per group of four frames, one load of the
// `Window` frames from the group's first frame on (backwards: ending at it),
// and a table lookup picks each lane's frame from them. A group whose window
// would reach past the last frame the copy reads, and what is left after
// it, go to the plain worker.
template <int Window, bool Forward>
void slice32_window(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step, int64_t count) {
    static_assert(Window == 8 || Window == 16);
    if (count <= 0) return;
    const int64_t last = (acc + (count - 1) * step) >> 16;
    const auto s = static_cast<uint32_t>(step);
    const uint32_t spread_lanes[4] = {0, s, 2 * s, 3 * s};
    const uint32x4_t spread = vld1q_u32(spread_lanes);
    // Frame r of the window is bytes 4r ... 4r + 3 of the table.
    const uint32x4_t frame_bytes = vdupq_n_u32(0x04040404u), within = vdupq_n_u32(0x03020100u);
    int64_t k = 0;
    for (; count - k >= 4; k += 4, acc += 4 * step) {
        const int64_t first = acc >> 16;
        if (first + Window - 1 > last) break;
        uint32x4_t r = vshrq_n_u32(vaddq_u32(vdupq_n_u32(static_cast<uint32_t>(acc & 0xFFFF)), spread), 16);
        // Backwards the window ends at the group's first frame.
        if (!Forward) r = vsubq_u32(vdupq_n_u32(Window - 1), r);
        const uint8x16_t pick = vreinterpretq_u8_u32(vmlaq_u32(within, r, frame_bytes));
        const uint8_t* lo = Forward ? at + first * 4 : at - (first + Window - 1) * 4;
        if constexpr (Window == 8)
            vst1q_u8(d + k * 4, vqtbl2q_u8(vld1q_u8_x2(lo), pick));
        else
            vst1q_u8(d + k * 4, vqtbl4q_u8(vld1q_u8_x4(lo), pick));
    }
    const int64_t moved = (acc >> 16) * 4;
    snx_slice32_plain(d + k * 4, Forward ? at + moved : at - moved, acc & 0xFFFF, step, count - k, Forward);
}

// Faster voices (speeds above 5) read frames too far apart for a window to
// pay; they take the plain worker.
void slice32_neon(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step, int64_t count, int32_t forward) {
    if (step > 0 && step <= window_step(8))
        return forward ? slice32_window<8, true>(d, at, acc, step, count)
                       : slice32_window<8, false>(d, at, acc, step, count);
    if (step > 0 && step <= window_step(16))
        return forward ? slice32_window<16, true>(d, at, acc, step, count)
                       : slice32_window<16, false>(d, at, acc, step, count);
    snx_slice32_plain(d, at, acc, step, count, forward);
}

}  // namespace

void snx_neon_workers(std::vector<SnxWorker>& workers) {
    workers.push_back({"neon", copy_neon, mix16_neon, scale16_neon, pan16_neon, reverse16_neon, reverse32_neon,
                       slice32_neon, voice_add_neon});
}

#else

#include "snx_workers.h"

void snx_neon_workers(std::vector<SnxWorker>&) {}

#endif
