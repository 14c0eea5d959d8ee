// SPDX-License-Identifier: Zlib
// Numeric helpers shared by the engine's signal processing.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// y rounded to the nearest integer (ties to even) as a 16-bit sample. The
// filter and the pitch shifter do not saturate: a value that does not fit,
// or NaN, becomes -32768, the processor's value for an integer out of range.
inline int16_t snx_to_sample(double y) {
#if defined(__SSE2__)
    const int32_t r = _mm_cvtsd_si32(_mm_set_sd(y));  // INT32_MIN when out of range
#else
    const double n = std::nearbyint(y);
    const int32_t r = (n >= -2147483648.0 && n < 2147483648.0) ? static_cast<int32_t>(n) : INT32_MIN;
#endif
    return (r < -32768 || r > 32767) ? int16_t(-32768) : static_cast<int16_t>(r);
}

// One step of the engine's random generator from `state`; returns the new
// state, 0 ... 2^31 - 1.
inline int32_t snx_rnd_step(int32_t state) {
    const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(state) * 513u);
    return static_cast<int32_t>((static_cast<int64_t>(p) + 29741096258473LL) % 2147483648LL);
}
