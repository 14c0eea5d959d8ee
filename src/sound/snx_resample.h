// SPDX-License-Identifier: Zlib
// Interpolated reading of waves: the linear and 4-point cubic (Catmull-Rom)
// resamplers the mixer uses for voices at speeds other than 1 when asked to,
// and the load converter. Every form computes in the same fixed point, so
// that the plain and the vector workers, the wave-edge frames and the load
// converter give the same samples for the same positions.
#pragma once

#include <cstdint>
#include <vector>

#include "snx_primitives_plain.h"

// The modes of SNX_SET_RESAMPLER and SNX_SET_LOADCONVERTER.
constexpr int32_t snx_mode_nearest = 0;
constexpr int32_t snx_mode_linear = 1;
constexpr int32_t snx_mode_cubic = 2;

// A position's fraction of a frame (the low 16 bits of a 16.16 position) in
// 14 bits, the cubic weights' unit, or in 15 bits for the linear step.
inline int32_t snx_fraction14(int64_t position) { return static_cast<int32_t>((position & 0xFFFF) >> 2); }
inline int32_t snx_fraction15(int64_t position) { return static_cast<int32_t>((position & 0xFFFF) >> 1); }

// a + (b - a) * t / 32768, rounded, with the difference and the result held
// in 16 bits (exact unless the two frames lie more than 32767 apart).
inline int16_t snx_lerp(int32_t a, int32_t b, int32_t t15) {
    const int32_t d = snx_saturate16(b - a);
    return snx_saturate16(a + ((d * t15 + 16384) >> 15));
}

// Catmull-Rom weights of the frames before, at, after and two after the
// position, in 14 bits (they add up to 16384 exactly), and as the 15-bit
// factors the sum is made of: the frame at the position plus each frame
// times its factor, rounded term by term (pmulhrsw) and added with 16-bit
// saturation, the two small outer terms before the one after the position,
// so that a partial sum saturates only where the result does (but for
// frames swinging between the extremes). A constant comes out within 3 of
// itself.
struct SnxCubicWeights {
    int32_t before, at, after, next;  // 14 bits
    int32_t f_before, f_at, f_after, f_next;  // 15 bits; f_at is the weight less one
};
inline SnxCubicWeights snx_cubic_weights(int32_t t) {
    const int32_t t2 = (t * t) >> 14;
    const int32_t t3 = (t2 * t) >> 14;
    SnxCubicWeights w;
    w.before = (2 * t2 - t3 - t) >> 1;
    w.at = 16384 + ((3 * t3 - 5 * t2) >> 1);
    w.next = (t3 - t2) >> 1;
    w.after = 16384 - w.before - w.at - w.next;
    w.f_before = 2 * w.before;
    w.f_at = 2 * (w.at - 16384);
    w.f_after = 2 * w.after < 32767 ? 2 * w.after : 32767;
    w.f_next = 2 * w.next;
    return w;
}
inline int32_t snx_mulhrs(int32_t a, int32_t b) { return (a * b + 16384) >> 15; }
inline int16_t snx_cubic(int32_t before, int32_t at, int32_t after, int32_t next, const SnxCubicWeights& w) {
    int32_t r = snx_saturate16(at + snx_mulhrs(at, w.f_at));
    r = snx_saturate16(r + snx_mulhrs(before, w.f_before));
    r = snx_saturate16(r + snx_mulhrs(next, w.f_next));
    return snx_saturate16(r + snx_mulhrs(after, w.f_after));
}

// Writes `count` frames of `Frame` bytes (2 mono, 4 stereo) to dst: frame k
// interpolated at 16.16 position acc + k * step from `at`, forwards or
// backwards. Linear reads the frames at and after each position, cubic also
// the one before and the second after; the caller keeps all of them inside
// the wave. The plain twins of the vector workers (SnxResampleWorker in
// snx_workers.h).
template <int32_t Frame>
void snx_linear_plain(uint8_t* dst, const uint8_t* at, int64_t acc, int64_t step, int64_t count, int32_t forward) {
    const int64_t dir = forward ? Frame : -Frame;
    for (int64_t k = 0; k < count; ++k, acc += step) {
        const uint8_t* p = at + (acc >> 16) * dir;
        const int32_t t = snx_fraction15(acc);
        for (int32_t c = 0; c < Frame; c += 2)
            snx_store16(dst + k * Frame + c, snx_lerp(snx_load16(p + c), snx_load16(p + dir + c), t));
    }
}

template <int32_t Frame>
void snx_cubic_plain(uint8_t* dst, const uint8_t* at, int64_t acc, int64_t step, int64_t count, int32_t forward) {
    const int64_t dir = forward ? Frame : -Frame;
    for (int64_t k = 0; k < count; ++k, acc += step) {
        const uint8_t* p = at + (acc >> 16) * dir;
        const SnxCubicWeights w = snx_cubic_weights(snx_fraction14(acc));
        for (int32_t c = 0; c < Frame; c += 2)
            snx_store16(dst + k * Frame + c, snx_cubic(snx_load16(p - dir + c), snx_load16(p + c),
                                                       snx_load16(p + dir + c), snx_load16(p + 2 * dir + c), w));
    }
}

// Converts `frames_in` frames of `channels` (1 or 2) samples to `frames_out`
// frames, output frame i taken at source position i * ratio with the
// `mode`'s interpolation (linear or cubic); the frames before the first and
// after the last repeat them. `out` has room for frames_out * stride
// samples; each output frame's first `channels` samples are written.
void snx_convert_interpolated(int16_t* out, int64_t frames_out, int32_t stride, const int16_t* in,
                              int64_t frames_in, int32_t channels, double ratio, int32_t mode);
