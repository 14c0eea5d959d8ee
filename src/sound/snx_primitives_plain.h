// SPDX-License-Identifier: Zlib
// The plain (portable) workers of the primitives that also have vector
// workers, and unaligned 16-bit access helpers shared by both.
#pragma once

#include <cstdint>
#include <cstring>

inline int16_t snx_load16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void snx_store16(uint8_t* p, int16_t v) { std::memcpy(p, &v, sizeof v); }

inline int16_t snx_saturate16(int64_t v) {
    return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// f = round(65536 * volume), ties to even, held where any 16-bit sample times
// f / 65536 still saturates the same way (|f| <= 2^32); NaN scales to 0.
int64_t snx_scale_factor(float volume);

void snx_copy_plain(void* dst, const void* src, int32_t n);
void snx_mix16_plain(void* dst, const void* a, const void* b, int32_t n);
template <int32_t Unit>
void snx_reverse_plain(uint8_t* d, const uint8_t* last, int64_t count) {
    for (int64_t k = 0; k < count; ++k) std::memcpy(d + k * Unit, last - k * Unit, Unit);
}
inline void snx_slice32_plain(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step, int64_t count,
                              int32_t forward) {
    for (int64_t k = 0; k < count; ++k, acc += step) {
        const int64_t moved = (acc >> 16) * 4;
        std::memcpy(d + k * 4, forward ? at + moved : at - moved, 4);
    }
}
void snx_scale16_plain(void* dst, const void* src, int64_t factor, int32_t n);
void snx_pan16_plain(void* dst, const void* src, int64_t factor, int32_t scaled_right, int32_t n);
void snx_voice_add_plain(uint8_t* acc, const uint8_t* src, int64_t volume, int64_t pan, int32_t pan_lane, int32_t n);

inline int16_t snx_scale_sample(int16_t s, int64_t f) { return snx_saturate16((int64_t{s} * f) >> 16); }

// Plain scaling of samples [first, count), for vector tails; `stride` 2 and
// `offset` 0 or 1 pick one channel of stereo frames.
inline void snx_scale16_tail(uint8_t* d, const uint8_t* s, int64_t f, int32_t first, int32_t count) {
    for (int32_t i = first; i < count; ++i) snx_store16(d + 2 * i, snx_scale_sample(snx_load16(s + 2 * i), f));
}

// The first bytes of a vector copy: 1, 2, 4 and 8 for the low bits of n,
// ascending, each unit read whole before it is written (a lower, overlapping
// destination is a forward copy). Returns the bytes copied.
inline int32_t snx_copy_head8(uint8_t* d, const uint8_t* s, int32_t n) {
    int32_t i = 0;
    for (int32_t unit = 1; unit <= 8; unit *= 2) {
        if (!(n & unit)) continue;
        uint8_t v[8];
        std::memcpy(v, s + i, static_cast<size_t>(unit));
        std::memcpy(d + i, v, static_cast<size_t>(unit));
        i += unit;
    }
    return i;
}

// Plain mixing of samples [first, count) of a buffer, for vector tails.
inline void snx_mix16_tail(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t first, int32_t count) {
    for (int32_t i = first; i < count; ++i)
        snx_store16(d + 2 * i, snx_saturate16(int32_t{snx_load16(a + 2 * i)} + snx_load16(b + 2 * i)));
}
