// SPDX-License-Identifier: Zlib
// Numeric helpers shared by the engine's signal processing.
#pragma once

#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// y rounded to the nearest integer (ties to even) as a 16-bit sample,
// limited to -32768 ... 32767: a filter band or a pitch shift that overshoots
// clips instead of wrapping to the most negative value. NaN becomes silence.
inline int16_t snx_to_sample(double y) {
    if (!(y == y)) return 0;
    if (y >= 32767.0) return 32767;
    if (y <= -32768.0) return -32768;
#if defined(__SSE2__)
    return static_cast<int16_t>(_mm_cvtsd_si32(_mm_set_sd(y)));  // rounds as the processor does: ties to even
#else
    return static_cast<int16_t>(std::nearbyint(y));
#endif
}

// One step of the engine's random generator from `state`; returns the new
// state, 0 ... 2^31 - 1.
inline int32_t snx_rnd_step(int32_t state) {
    const int32_t p = static_cast<int32_t>(static_cast<uint32_t>(state) * 513u);
    return static_cast<int32_t>((static_cast<int64_t>(p) + 29741096258473LL) % 2147483648LL);
}
