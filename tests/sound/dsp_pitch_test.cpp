// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sound/snx_pitch.h"

namespace {

// The tones are generated, shifted and measured at this one rate; if one use differed, the
// expected frequencies would no longer hold.
constexpr float kRate = 44100;

std::vector<int16_t> sine(double f, int n, double amp = 6000) {
    std::vector<int16_t> v(n);
    for (int i = 0; i < n; ++i) v[i] = int16_t(std::lrint(amp * std::sin(2 * M_PI * f * i / kRate)));
    return v;
}

// Frequency of a steady tone from its rising zero crossings.
double tone_frequency(const std::vector<int16_t>& v, int from, int to) {
    // Counts the steps from negative to non-negative between from and to, and remembers where the
    // first and last occur.
    int first = -1, last = -1, count = 0;
    for (int i = from + 1; i < to; ++i)
        if (v[i - 1] < 0 && v[i] >= 0) {
            if (first < 0) first = i;
            last = i;
            ++count;
        }
    // n crossings span n - 1 periods, so crossings at 100, 150 and 200 give 2 * 44100 / 100 = 882
    // Hz. With fewer than two there is no period to measure and the result is 0.
    return count > 1 ? (count - 1) * kRate / (last - first) : 0;
}

// Feeds the input in pieces through one new shifter, which keeps its history between calls. The
// piece size stands for a mixer buffer and shouldn't affect the output.
std::vector<int16_t> shift_mono(const std::vector<int16_t>& in, float factor, int piece = 2048) {
    auto ps = std::make_unique<PitchShifter>();
    std::vector<int16_t> out(in.size());
    for (size_t at = 0; at < in.size(); at += piece) {
        // The last piece may be shorter, which keeps the run inside both vectors.
        const int n = int(std::min<size_t>(piece, in.size() - at));
        snx_pitch_run(ps.get(), 1, out.data() + at, in.data() + at, factor, kRate, n);
    }
    return out;
}

TEST(PitchShifter, FirstHopOfAFreshShifterIsSilent) {
    const std::vector<int16_t> in = sine(1000, 4096, 20000);
    const std::vector<int16_t> out = shift_mono(in, 1.0f);
    for (int i = 0; i < SNX_PITCH_HOP; ++i) ASSERT_EQ(out[i], 0) << i;
    bool any = false;
    // Guards against a shifter that passes the first check by staying silent throughout.
    for (int i = SNX_PITCH_HOP; i < 4096; ++i) any |= out[i] != 0;
    EXPECT_TRUE(any);
}

TEST(PitchShifter, UnityFactorReconstructsTheInputOneFrameLater) {
    // Three unrelated tones, so that no lag but the true one lines up.
    std::vector<int16_t> in(16384);
    // A single 300 Hz tone would repeat every 147 samples and match at many lags. The peaks add up
    // to at most 6500, and 1.5 times that is 9750, so nothing clips.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = int16_t(std::lrint(3000 * std::sin(2 * M_PI * 300 * i / kRate) +
                                   2000 * std::sin(2 * M_PI * 1234.5 * i / kRate) +
                                   1500 * std::sin(2 * M_PI * 77.7 * i / kRate)));
    const std::vector<int16_t> out = shift_mono(in, 1.0f, 1000);
    int best_lag = -1;
    double best = -1e300;
    // Finds the delay as the lag with the highest correlation. Starting at output sample 4096
    // skips the start-up and keeps i - lag at 2049 or more, inside the input.
    for (int lag = 0; lag < 2048; ++lag) {
        double c = 0;
        for (int i = 4096; i < 16384; ++i) c += double(out[i]) * in[i - lag];
        if (c > best) best = c, best_lag = lag;
    }
    // Samples enter the frame at the input FIFO's latency and leave it a hop
    // later; the overlap-add of eight Hann frames gives the level 1.5.
    EXPECT_EQ(best_lag, SNX_PITCH_LATENCY + SNX_PITCH_HOP);
    // The largest single deviation from the delayed input at level 1.5, so one bad sample is
    // enough to fail.
    double err = 0;
    for (int i = 4096; i < 16384; ++i) err = std::max(err, std::abs(out[i] - 1.5 * in[i - best_lag]));
    EXPECT_LT(err, 60);
}

TEST(PitchShifter, LoudInputClipsInsteadOfWrapping) {
    // The overlap-add level of 1.5 takes a 30000 tone past the 16-bit range.
    const std::vector<int16_t> in = sine(441, 16384, 30000);
    const std::vector<int16_t> out = shift_mono(in, 1.0f, 1000);
    const int lag = SNX_PITCH_LATENCY + SNX_PITCH_HOP;
    int loud = 0;
    for (int i = 4096; i < 16384; ++i) {
        // 25000 * 1.5 = 37500 is far enough past 32767 that small reconstruction errors can't
        // bring the sample back into range.
        if (in[i - lag] > 25000) {
            ASSERT_EQ(out[i], 32767) << i;
            ++loud;
        }
        if (in[i - lag] < -25000) {
            ASSERT_EQ(out[i], -32768) << i;
        }
    }
    // Makes sure the loop really met loud samples; with none, the checks inside it would pass
    // without testing anything.
    EXPECT_GT(loud, 1000);
}

TEST(PitchShifter, FactorsShiftTheToneAndKeepTheLength) {
    struct Case {
        double f;
        float factor;
    };
    for (const Case c : {Case{441, 2.0f}, Case{882, 0.5f}, Case{600, 1.5f}}) {
        const std::vector<int16_t> in = sine(c.f, 44100);
        const std::vector<int16_t> out = shift_mono(in, c.factor);
        ASSERT_EQ(out.size(), in.size());
        // Measured from sample 8192, clear of the start-up, and allowed one percent: 441 Hz at
        // factor 2 must land within 8.82 Hz of 882.
        EXPECT_NEAR(tone_frequency(out, 8192, 44100), c.f * c.factor, c.f * c.factor * 0.01)
            << c.f << " Hz x " << c.factor;
    }
}

TEST(PitchShifter, StereoChannelsAreIndependent) {
    const int frames = 20000;
    const std::vector<int16_t> tone = sine(441, frames);
    std::vector<int16_t> stereo(2 * frames, 0);
    for (int i = 0; i < frames; ++i) stereo[2 * i] = tone[i];
    auto ps = std::make_unique<PitchShifter>();
    // Runs in place and takes its length in frames, not samples. The silent right channel would
    // reveal anything leaking over from the left.
    snx_pitch_run(ps.get(), 2, stereo.data(), stereo.data(), 2.0f, kRate, frames);
    // The whole tone goes through in a single piece, as in the stereo call, so the left channel
    // can be compared sample for sample.
    const std::vector<int16_t> mono = shift_mono(tone, 2.0f, frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(stereo[2 * i], mono[i]) << i;
        ASSERT_EQ(stereo[2 * i + 1], 0) << i;
    }
}

TEST(PitchShifter, DegenerateFactorsStayInBounds) {
    const std::vector<int16_t> in = sine(500, 8192, 30000);
    // Zero, negative, tiny, huge and non-finite factors have no meaningful pitch, so the output
    // values aren't judged; each run only has to finish. shift_mono() sizes the output from the
    // input, whatever the factor.
    for (float factor : {0.0f, -1.0f, -0.001f, 1e-9f, 1e9f, NAN, INFINITY}) {
        const std::vector<int16_t> out = shift_mono(in, factor);
        EXPECT_EQ(out.size(), in.size()) << factor;
    }
}

}  // namespace
