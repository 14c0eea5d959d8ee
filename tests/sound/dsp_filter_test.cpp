// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/snx_filter.h"
#include "sound/snx_numeric.h"

namespace {

// Reference peaking-EQ design (Bristow-Johnson, bandwidth form) in double.
struct Coeffs {
    // c1 and c2 are the feedback terms with their signs already turned, so they are added to the
    // output rather than subtracted.
    double b0, b1, b2, c1, c2;
};
Coeffs reference(double f, double gain_db, double octave, double rate) {
    const double w = 2 * M_PI * f / rate;
    // Divided by 40, not 20, because a enters both numerator and denominator: the gain at the
    // centre is a squared. For 6 dB, a is 1.4125 and the peak about 1.995.
    const double a = std::pow(10.0, gain_db / 40.0);
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2 * octave * w / std::sin(w));
    const double a0 = 1 + alpha / a;
    return {(1 + alpha * a) / a0, -2 * std::cos(w) / a0, (1 - alpha * a) / a0, 2 * std::cos(w) / a0,
            -(1 - alpha / a) / a0};
}

struct BandCase {
    float frequency, gain_db, octave, rate;
};
// Boosts, cuts and a flat band, from 60 Hz up to 15 kHz, at three device rates.
const BandCase kBands[] = {
    {1000, 6, 1, 44100}, {100, -12, 2, 44100}, {8000, 12, 0.5f, 48000}, {60, 3, 1, 22050},
    {15000, -6, 0.3f, 44100}, {440, 0, 1, 44100},
};

TEST(FilterDesign, CoefficientsAreThePeakingBiquadForTheBand) {
    for (const BandCase& c : kBands) {
        SnxFilter band{};
        // Leftover history is planted in both channels to show that a design clears it; the last
        // two checks expect zeros.
        band.left.y1 = 5;
        band.right.x2 = 7;
        snx_filter_design(&band, c.frequency, c.gain_db, c.octave, c.rate);
        const Coeffs want = reference(c.frequency, c.gain_db, c.octave, c.rate);
        SCOPED_TRACE(c.frequency);
        EXPECT_NEAR(band.b0, want.b0, 1e-5);
        EXPECT_NEAR(band.b1, want.b1, 1e-5);
        EXPECT_NEAR(band.b2, want.b2, 1e-5);
        EXPECT_NEAR(band.c1, want.c1, 1e-5);
        EXPECT_NEAR(band.c2, want.c2, 1e-5);
        // Exact on purpose: both come from the same 2 cos(w) / a0, with opposite signs.
        EXPECT_EQ(band.c1, -band.b1);
        EXPECT_FLOAT_EQ(band.amplitude, std::pow(10.0f, c.gain_db / 20));
        EXPECT_EQ(band.frequency, c.frequency);
        EXPECT_EQ(band.gain_db, c.gain_db);
        EXPECT_EQ(band.octave, c.octave);
        EXPECT_EQ(band.design_rate, c.rate);
        EXPECT_EQ(band.left.y1, 0);
        EXPECT_EQ(band.right.x2, 0);
    }
}

// At 0 dB a is 1, so numerator and denominator become the same polynomial. The feedback then
// cancels the feedforward terms and the input comes through unchanged.
TEST(FilterDesign, ZeroGainIsUnity) {
    SnxFilter band{};
    snx_filter_design(&band, 2500, 0, 1.5f, 44100);
    EXPECT_FLOAT_EQ(band.b0, 1.0f);
    EXPECT_FLOAT_EQ(band.c2, -band.b2);
    EXPECT_EQ(band.c1, -band.b1);
}

// Steady-state gain in dB of a sine at `f` through the band.
double measured_gain_db(SnxFilter& band, double f, double rate, bool stereo) {
    const int frames = 1 << 16;
    const int ch = stereo ? 2 : 1;
    std::vector<int16_t> in(frames * ch), out(frames * ch);
    // An amplitude of 3000 leaves headroom: the strongest band, +12 dB, raises it to about 11900,
    // well short of clipping, which would spoil the measured gain.
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < ch; ++c) in[i * ch + c] = int16_t(std::lrint(3000 * std::sin(2 * M_PI * f * i / rate)));
    // The runners take the length in bytes, hence two per sample.
    if (stereo)
        snx_filter_stereo(out.data(), in.data(), &band, int32_t(in.size() * 2));
    else
        snx_filter_mono(out.data(), in.data(), &band, int32_t(in.size() * 2));
    double ein = 0, eout = 0;
    // Only the second half is measured, after the filter's start-up transient has died away. Index
    // ch - 1 picks the right channel in stereo and the only one in mono.
    for (int i = frames / 2; i < frames; ++i) {
        ein += double(in[i * ch + ch - 1]) * in[i * ch + ch - 1];
        eout += double(out[i * ch + ch - 1]) * out[i * ch + ch - 1];
    }
    return 10 * std::log10(eout / ein);
}

TEST(FilterRunner, CentreGainIsTheBandGain) {
    for (const BandCase& c : kBands) {
        for (bool stereo : {false, true}) {
            SnxFilter band{};
            snx_filter_design(&band, c.frequency, c.gain_db, c.octave, c.rate);
            EXPECT_NEAR(measured_gain_db(band, c.frequency, c.rate, stereo), c.gain_db, 0.5)
                << c.frequency << " Hz, " << c.gain_db << " dB, stereo " << stereo;
        }
    }
}

// 200 Hz lies more than five octaves below the centre of a half-octave band, so even a 12 dB boost
// has to leave it alone.
TEST(FilterRunner, FarFromTheCentreTheSignalPasses) {
    SnxFilter band{};
    snx_filter_design(&band, 8000, 12, 0.5f, 44100);
    EXPECT_NEAR(measured_gain_db(band, 200, 44100, false), 0.0, 0.5);
}

TEST(FilterRunner, RoundsToNearestEvenAndSaturates) {
    // A band of b0 alone makes the runner a plain gain.
    struct Case {
        float b0;
        int16_t in, out;
    };
    // Halves go to the even neighbour: 0.5 to 0, 1.5 to 2 and 2.5 to 2. Products past the range
    // stop at its ends: 2 * 16384 = 32768 gives 32767.
    const Case cases[] = {
        {0.5f, 1, 0},       {0.5f, 3, 2},      {0.5f, -3, -2},     {0.5f, 5, 2},
        {2.0f, 16383, 32766}, {2.0f, 16384, 32767}, {2.0f, 30000, 32767}, {2.0f, -16384, -32768}, {2.0f, -16385, -32768},
    };
    for (const Case& c : cases) {
        // A new zeroed band for each case, so no earlier sample can reach the result through the
        // history.
        SnxFilter band{};
        band.b0 = c.b0;
        int16_t s = c.in;
        // Two bytes are one mono sample. Source and destination are the same address, so the
        // runner must read a sample before overwriting it.
        snx_filter_mono(&s, &s, &band, 2);
        EXPECT_EQ(s, c.out) << c.b0 << " x " << c.in;
    }
}

TEST(FilterRunner, StateCarriesAcrossBuffersAndChannelsAreIndependent) {
    const int frames = 3000;
    std::vector<int16_t> stereo(frames * 2), left(frames), right(frames);
    for (int i = 0; i < frames; ++i) {
        left[i] = stereo[2 * i] = int16_t(9000 * std::sin(0.05 * i));
        // A scrambled sequence between -10000 and 10000, quite unlike the sine on the left, so any
        // leak between the channels would show.
        right[i] = stereo[2 * i + 1] = int16_t((i * 7919) % 20001 - 10000);
    }
    SnxFilter s{}, l{}, r{};
    for (SnxFilter* band : {&s, &l, &r}) snx_filter_design(band, 1200, 9, 1, 44100);
    // The stereo buffer in two pieces, the mono references in one.
    snx_filter_stereo(stereo.data(), stereo.data(), &s, 1000 * 4);
    // Resumes at frame 1000, which is sample 2000, at four bytes a frame. Without the history
    // carried over from the first piece, the output would part from the mono reference here.
    snx_filter_stereo(stereo.data() + 2000, stereo.data() + 2000, &s, (frames - 1000) * 4);
    snx_filter_mono(left.data(), left.data(), &l, frames * 2);
    snx_filter_mono(right.data(), right.data(), &r, frames * 2);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(stereo[2 * i], left[i]) << i;
        ASSERT_EQ(stereo[2 * i + 1], right[i]) << i;
    }
}

}  // namespace
