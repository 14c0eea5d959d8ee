// SPDX-License-Identifier: Zlib
// The plain (portable) workers of the primitives that also have vector
// workers (snx_primitives_x86.cpp, snx_primitives_neon.cpp): the reference
// each vector twin is compared against, and the workers in use where no
// vector set runs.
#include "snx_primitives_plain.h"

#include <cmath>
#include <cstring>

int64_t snx_scale_factor(float volume) {
    if (std::isnan(volume)) return 0;
    constexpr double limit = 4294967296.0;  // beyond this every non-zero sample saturates anyway
    double f = 65536.0 * static_cast<double>(volume);
    if (f > limit) f = limit;
    if (f < -limit) f = -limit;
    return static_cast<int64_t>(std::nearbyint(f));
}

void snx_copy_plain(void* dst, const void* src, int32_t n) {
    // Four-byte moves in ascending order, then the last bytes. Each unit is
    // read before it is written, so a lower, overlapping destination is safe.
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t v;
        std::memcpy(&v, s + i, 4);
        std::memcpy(d + i, &v, 4);
    }
    for (; i < n; ++i) d[i] = s[i];
}

void snx_mix16_plain(void* dst, const void* a, const void* b, int32_t n) {
    snx_mix16_tail(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), 0,
                   n / 2);
}

void snx_scale16_plain(void* dst, const void* src, int64_t f, int32_t n) {
    snx_scale16_tail(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(src), f, 0, n / 2);
}

void snx_voice_add_plain(uint8_t* acc, const uint8_t* src, int64_t volume, int64_t pan, int32_t pan_lane, int32_t n) {
    const int32_t samples = n / 2;
    for (int32_t i = 0; i < samples; ++i) {
        int16_t v = snx_scale_sample(snx_load16(src + 2 * i), volume);
        if ((i & 1) == pan_lane) v = snx_scale_sample(v, pan);
        snx_store16(acc + 2 * i, snx_saturate16(int32_t{snx_load16(acc + 2 * i)} + v));
    }
}

void snx_pan16_plain(void* dst, const void* src, int64_t f, int32_t scaled_right, int32_t n) {
    const int32_t copied = scaled_right ? 0 : 2;
    const int32_t scaled = scaled_right ? 2 : 0;
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i + 4 <= n; i += 4) {
        snx_store16(d + i + copied, snx_load16(s + i + copied));
        snx_store16(d + i + scaled, snx_scale_sample(snx_load16(s + i + scaled), f));
    }
}
