// SPDX-License-Identifier: Zlib
#include "snx_fft.h"

#include <cmath>
#include <utility>

namespace {

constexpr int32_t kLog2 = 10;
static_assert((1 << kLog2) == SNX_FFT_SIZE);

struct FftTables {
    // Index pairs (i, j), i < j, that the bit-reversal permutation swaps.
    int32_t swaps[SNX_FFT_SIZE][2];
    int32_t swap_count = 0;
    // Twiddles of the stage with half-width h at [h + j], j < h: cos and
    // sin of pi * j / h. Stages are contiguous so the butterfly loop reads
    // them in order.
    float cos_table[SNX_FFT_SIZE];
    float sin_table[SNX_FFT_SIZE];

    FftTables() {
        for (int32_t i = 0; i < SNX_FFT_SIZE; ++i) {
            int32_t r = 0;
            for (int32_t b = 0; b < kLog2; ++b) r |= ((i >> b) & 1) << (kLog2 - 1 - b);
            if (i < r) {
                swaps[swap_count][0] = i;
                swaps[swap_count][1] = r;
                ++swap_count;
            }
        }
        cos_table[0] = 1.0f;
        sin_table[0] = 0.0f;
        for (int32_t h = 1; h < SNX_FFT_SIZE; h <<= 1)
            for (int32_t j = 0; j < h; ++j) {
                const double a = M_PI * j / h;
                cos_table[h + j] = static_cast<float>(std::cos(a));
                sin_table[h + j] = static_cast<float>(std::sin(a));
            }
    }
};

const FftTables& tables() {
    static const FftTables t;
    return t;
}

}  // namespace

void snx_fft(float* buffer, int32_t sign) {
    const FftTables& t = tables();
    for (int32_t s = 0; s < t.swap_count; ++s) {
        float* a = buffer + 2 * t.swaps[s][0];
        float* b = buffer + 2 * t.swaps[s][1];
        std::swap(a[0], b[0]);
        std::swap(a[1], b[1]);
    }
    const float sg = sign < 0 ? -1.0f : 1.0f;
    for (int32_t h = 1; h < SNX_FFT_SIZE; h <<= 1) {
        const float* wr = t.cos_table + h;
        const float* wi = t.sin_table + h;
        for (int32_t start = 0; start < SNX_FFT_SIZE; start += 2 * h) {
            float* lo = buffer + 2 * start;
            float* hi = lo + 2 * h;
            for (int32_t j = 0; j < h; ++j) {
                const float c = wr[j];
                const float s = sg * wi[j];
                const float re = hi[2 * j] * c - hi[2 * j + 1] * s;
                const float im = hi[2 * j] * s + hi[2 * j + 1] * c;
                hi[2 * j] = lo[2 * j] - re;
                hi[2 * j + 1] = lo[2 * j + 1] - im;
                lo[2 * j] += re;
                lo[2 * j + 1] += im;
            }
        }
    }
}

