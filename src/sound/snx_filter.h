// SPDX-License-Identifier: Zlib
// Master equaliser bands: peaking biquads designed by the API and run by the
// mixer over every finished device buffer, and the band record.
#pragma once

#include <atomic>
#include <cstdint>

// A master filter band is redesigned by the API while the mixer runs it; every
// field is an atomic word so that a pass sees old or new values, never a torn
// one. The runner loads them once per buffer.
struct SnxFilterState {
    std::atomic<float> x1, x2, y1, y2;
};

struct SnxFilter {
    std::atomic<int32_t> enabled;
    std::atomic<float> gain_db;
    std::atomic<float> frequency;
    std::atomic<float> design_rate;
    std::atomic<float> octave;
    std::atomic<float> amplitude;
    std::atomic<float> c1, c2;
    std::atomic<float> b0, b1, b2;
    SnxFilterState left;
    SnxFilterState right;
};

constexpr int32_t SNX_MASTER_FILTERS = 10;

// Computes the band's coefficients for a peaking equaliser whose response at
// `frequency` is `gain_db` with a bandwidth of `octave` octaves, stores the
// parameters and clears both channel states. `enabled` is left alone.
// A design whose coefficients are not all finite (a bandwidth too wide for a
// centre near half the rate, say) leaves the band flat: it passes the sound
// unchanged.
void snx_filter_design(SnxFilter* band, float frequency, float gain_db, float octave, float rate);
// Whether that design has finite coefficients.
bool snx_filter_designable(float frequency, float gain_db, float octave, float rate);

// The largest gain, up or down, SNX_SET_MASTERFILTER takes.
constexpr float SNX_FILTER_MAX_GAIN_DB = 120.0f;

// Filter `n` bytes of 16-bit samples (mono), or of interleaved stereo frames
// (every left sample with the left state, then every right sample with the
// right state). dst may equal src. The mixer's master filter runners.
void snx_filter_mono(int16_t* dst, const int16_t* src, SnxFilter* band, int32_t n);
void snx_filter_stereo(int16_t* dst, const int16_t* src, SnxFilter* band, int32_t n);
