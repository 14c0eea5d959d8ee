#include "snx_filter.h"

#include <cmath>

#include "snx_numeric.h"

void snx_filter_design(FilterBand* band, float frequency, float gain_db, float octave, float rate) {
    using ld = long double;
    const ld w = static_cast<ld>(frequency) / rate * static_cast<ld>(6.2831855f);
    // The peaking design's centre gain is the square of A, so A is the
    // square root of the band's amplitude.
    const ld a = std::pow(10.0L, static_cast<ld>(gain_db) / 40.0L);
    const ld s = std::sin(w);
    const ld t = (w / s) * octave * static_cast<ld>(0.34657359f);
    const ld alpha = s * 0.5L * (std::exp(t) - std::exp(-t));
    const ld k = 1.0L / (1.0L + alpha / a);

    band->frequency = frequency;
    band->gain_db = gain_db;
    band->octave = octave;
    band->design_rate = rate;
    band->amplitude = static_cast<float>(std::pow(10.0L, static_cast<ld>(0.05f * gain_db)));
    band->b0 = static_cast<float>((1.0L + alpha * a) * k);
    band->b1 = static_cast<float>(std::cos(w) * k * -2.0L);
    band->b2 = static_cast<float>((1.0L - alpha * a) * k);
    band->c1 = -band->b1;
    band->c2 = static_cast<float>((-1.0L + alpha / a) * k);
    band->left = FilterChannelState{};
    band->right = FilterChannelState{};
}

namespace {

// Runs n samples spaced `stride` apart through one channel's state. The
// coefficients and the state stay in registers for the whole buffer.
void run_channel(int16_t* dst, const int16_t* src, int32_t n, int32_t stride, const FilterBand& band,
                 FilterChannelState& st) {
    const double b0 = band.b0, b1 = band.b1, b2 = band.b2, c1 = band.c1, c2 = band.c2;
    float x1 = st.x1, x2 = st.x2, y1 = st.y1, y2 = st.y2;
    for (int32_t i = 0; i < n; ++i) {
        const float x = src[i * stride];
        const double y = c2 * y2 + c1 * y1 + b2 * x2 + b1 * x1 + b0 * x;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = static_cast<float>(y);
        dst[i * stride] = snx_to_sample(y);
    }
    st = FilterChannelState{x1, x2, y1, y2};
}

}  // namespace

void snx_filter_mono(int16_t* dst, const int16_t* src, FilterBand* band, int32_t bytes) {
    if (!dst || !src || !band || bytes < 2) return;
    run_channel(dst, src, bytes / 2, 1, *band, band->left);
}

void snx_filter_stereo(int16_t* dst, const int16_t* src, FilterBand* band, int32_t bytes) {
    if (!dst || !src || !band || bytes < 4) return;
    const int32_t frames = bytes / 4;
    run_channel(dst, src, frames, 2, *band, band->left);
    run_channel(dst + 1, src + 1, frames, 2, *band, band->right);
}
