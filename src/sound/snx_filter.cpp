// SPDX-License-Identifier: Zlib
#include "snx_atomic.h"
#include "snx_filter.h"

#include <cmath>
#include <initializer_list>

#include "snx_numeric.h"

namespace {

struct Coefficients {
    float b0, b1, b2, c1, c2;
    bool finite() const {
        return std::isfinite(b0) && std::isfinite(b1) && std::isfinite(b2) && std::isfinite(c1) && std::isfinite(c2);
    }
};

Coefficients design(float frequency, float gain_db, float octave, float rate) {
    using ld = long double;
    const ld w = static_cast<ld>(frequency) / rate * static_cast<ld>(6.2831855f);
    // The peaking design's centre gain is A squared, so A is the square root
    // of the band's amplitude and the centre gain comes out as gain_db.
    const ld a = std::pow(10.0L, static_cast<ld>(gain_db) / 40.0L);
    const ld s = std::sin(w);
    const ld t = (w / s) * octave * static_cast<ld>(0.34657359f);  // ln 2 / 2
    const ld alpha = s * 0.5L * (std::exp(t) - std::exp(-t));
    const ld k = 1.0L / (1.0L + alpha / a);
    const float b1 = static_cast<float>(std::cos(w) * k * -2.0L);
    return {static_cast<float>((1.0L + alpha * a) * k), b1, static_cast<float>((1.0L - alpha * a) * k), -b1,
            static_cast<float>((-1.0L + alpha / a) * k)};
}

}  // namespace

bool snx_filter_designable(float frequency, float gain_db, float octave, float rate) {
    return design(frequency, gain_db, octave, rate).finite();
}

void snx_filter_design(SnxFilter* band, float frequency, float gain_db, float octave, float rate) {
    Coefficients c = design(frequency, gain_db, octave, rate);
    // A band the numbers cannot represent passes the sound unchanged rather
    // than turning the whole mix into NaN.
    if (!c.finite()) c = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f};

    band->frequency.store(frequency, snx_relaxed);
    band->gain_db.store(gain_db, snx_relaxed);
    band->octave.store(octave, snx_relaxed);
    band->design_rate.store(rate, snx_relaxed);
    band->amplitude.store(static_cast<float>(std::pow(10.0L, static_cast<long double>(0.05f * gain_db))), snx_relaxed);
    band->b0.store(c.b0, snx_relaxed);
    band->b1.store(c.b1, snx_relaxed);
    band->b2.store(c.b2, snx_relaxed);
    band->c1.store(c.c1, snx_relaxed);
    band->c2.store(c.c2, snx_relaxed);
    for (SnxFilterState* st : {&band->left, &band->right}) {
        st->x1.store(0.0f, snx_relaxed);
        st->x2.store(0.0f, snx_relaxed);
        st->y1.store(0.0f, snx_relaxed);
        st->y2.store(0.0f, snx_relaxed);
    }
}

namespace {

// Runs n samples spaced `stride` apart through one channel. Coefficients and
// state are loaded once and stay in registers for the whole buffer: five
// multiplications and four additions per sample.
void run_channel(int16_t* dst, const int16_t* src, int32_t n, int32_t stride, const SnxFilter& band,
                 SnxFilterState& st) {
    const double b0 = band.b0.load(snx_relaxed), b1 = band.b1.load(snx_relaxed), b2 = band.b2.load(snx_relaxed);
    const double c1 = band.c1.load(snx_relaxed), c2 = band.c2.load(snx_relaxed);
    float x1 = st.x1.load(snx_relaxed), x2 = st.x2.load(snx_relaxed);
    float y1 = st.y1.load(snx_relaxed), y2 = st.y2.load(snx_relaxed);
    for (int32_t i = 0; i < n; ++i) {
        const float x = src[i * stride];
        const double y = c2 * y2 + c1 * y1 + b2 * x2 + b1 * x1 + b0 * x;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = static_cast<float>(y);
        dst[i * stride] = snx_to_sample(y);
    }
    st.x1.store(x1, snx_relaxed);
    st.x2.store(x2, snx_relaxed);
    st.y1.store(y1, snx_relaxed);
    st.y2.store(y2, snx_relaxed);
}

}  // namespace

void snx_filter_mono(int16_t* dst, const int16_t* src, SnxFilter* band, int32_t n) {
    if (!dst || !src || !band || n < 2) return;
    run_channel(dst, src, n / 2, 1, *band, band->left);
}

void snx_filter_stereo(int16_t* dst, const int16_t* src, SnxFilter* band, int32_t n) {
    if (!dst || !src || !band || n < 4) return;
    const int32_t frames = n / 4;
    run_channel(dst, src, frames, 2, *band, band->left);
    run_channel(dst + 1, src + 1, frames, 2, *band, band->right);
}
