// SPDX-License-Identifier: Zlib
// The plain gain-ramp workers, and the range the vector ones take.
#include "snx_ramp.h"


// Volume is applied first and its result held in 16 bits before the pan stage, so merging the two
// factors into one would change samples. The vector workers hand their leftover frames here with
// first moved past the frames already done, which keeps the ramps continuous.
void snx_voice_ramp_plain(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t frames) {
    for (int32_t j = 0; j < frames; ++j) {
        const int64_t k = first + j;
        const int64_t f = snx_ramp_factor(g.volume, k);
        int16_t left = snx_scale_sample(snx_load16(src + 4 * j), f);
        int16_t right = snx_scale_sample(snx_load16(src + 4 * j + 2), f);
        if (g.pan_mode == SnxRampGains::kOneChannel) {
            if (g.pan_lane == 0)
                left = snx_scale_sample(left, g.pan);
            else
                right = snx_scale_sample(right, g.pan);
        } else if (g.pan_mode == SnxRampGains::kBothRamped) {
            left = snx_scale_sample(left, snx_ramp_factor(g.left, k));
            right = snx_scale_sample(right, snx_ramp_factor(g.right, k));
        }
        uint8_t* a = acc + 4 * j;
        // The sum is formed in 32 bits and then clamped: 30000 + 10000 gives 32767 instead of
        // wrapping.
        snx_store16(a, snx_saturate16(int32_t{snx_load16(a)} + left));
        snx_store16(a + 2, snx_saturate16(int32_t{snx_load16(a + 2)} + right));
    }
}

void snx_voice_ramp_mono(uint8_t* acc, const uint8_t* src, const SnxGainRamp& volume, int64_t first, int32_t frames) {
    for (int32_t j = 0; j < frames; ++j) {
        const int16_t v = snx_scale_sample(snx_load16(src + 2 * j), snx_ramp_factor(volume, first + j));
        snx_store16(acc + 2 * j, snx_saturate16(int32_t{snx_load16(acc + 2 * j)} + v));
    }
}

// On false the vector workers fall back to the plain one; wide is written only once the volume has
// passed.
bool snx_ramp_vector_range(const SnxRampGains& g, int64_t first, int32_t frames, bool* wide) {
    if (frames < 1) return false;
    auto inside = [&](const SnxGainRamp& r, int64_t limit, int64_t* high) {
        const int64_t a = snx_ramp_factor(r, first), b = snx_ramp_factor(r, first + frames - 1);
        *high = a > b ? a : b;
        return a >= 0 && b >= 0 && a < limit && b < limit;
    };
    int64_t high = 0, pan_high = 0;
    // Volume factors from 98304 up need the sample added twice, since 98304 = 2 * 65536 - 32768
    // with the low half read as signed; wide reports them.
    if (!inside(g.volume, 163840, &high)) return false;
    *wide = high >= 98304;
    // The x86 pan stage adds the sample at most once, hence the lower limit.
    if (g.pan_mode == SnxRampGains::kOneChannel) return g.pan >= 0 && g.pan < 98304;
    if (g.pan_mode == SnxRampGains::kBothRamped)
        return inside(g.left, 98304, &pan_high) && inside(g.right, 98304, &pan_high);
    return true;
}
