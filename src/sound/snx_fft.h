// SPDX-License-Identifier: Zlib
// 1024-point complex FFT used by the pitch shifter.
#pragma once

#include <cstdint>

constexpr int32_t SNX_FFT_SIZE = 1024;

// In-place radix-2 transform of SNX_FFT_SIZE points stored as interleaved
// single-precision (re, im) pairs. sign -1 is the forward transform, +1 the
// inverse; neither is normalised. The tables are built on the first call and
// are read-only afterwards, so concurrent calls on different buffers are safe.
void snx_fft(float* buffer, int32_t sign);
