// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "sound/snx_fft.h"

namespace {

using cd = std::complex<double>;

// Sums the definition directly in double, in quadratic time, as the reference for snx_fft. x holds
// real and imaginary parts in turn, and the result isn't divided by n.
std::vector<cd> naive_dft(const std::vector<float>& x, int sign) {
    const int n = SNX_FFT_SIZE;
    std::vector<cd> out(n);
    for (int k = 0; k < n; ++k) {
        cd sum = 0;
        for (int t = 0; t < n; ++t)
            sum += cd(x[2 * t], x[2 * t + 1]) * std::polar(1.0, sign * 2.0 * M_PI * k * t / n);
        out[k] = sum;
    }
    return out;
}

TEST(Fft, MatchesTheDefinitionInBothDirections) {
    // The fixed seed makes each run test the same input.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (int sign : {-1, 1}) {
        std::vector<float> x(2 * SNX_FFT_SIZE);
        for (float& v : x) v = u(rng);
        // Taken before the call, because snx_fft overwrites its input with the result.
        const std::vector<cd> want = naive_dft(x, sign);
        snx_fft(x.data(), sign);
        double worst = 0;
        for (int k = 0; k < SNX_FFT_SIZE; ++k)
            worst = std::max(worst, std::abs(cd(x[2 * k], x[2 * k + 1]) - want[k]));
        EXPECT_LT(worst, 1e-3) << "sign " << sign;
    }
}

// Neither direction normalises, so a round trip multiplies every value by SNX_FFT_SIZE, and a
// caller wanting the original back has to divide by it.
TEST(Fft, ForwardThenInverseScalesBySize) {
    std::vector<float> x(2 * SNX_FFT_SIZE), orig;
    for (int i = 0; i < 2 * SNX_FFT_SIZE; ++i) x[i] = std::sin(0.37 * i) + 0.25f * (i % 7);
    orig = x;
    snx_fft(x.data(), -1);
    snx_fft(x.data(), 1);
    for (int i = 0; i < 2 * SNX_FFT_SIZE; ++i) ASSERT_NEAR(x[i] / SNX_FFT_SIZE, orig[i], 1e-4) << i;
}

TEST(Fft, PureToneLandsInItsBinWithTheForwardSign) {
    // e^{+i 2 pi 5 t / N} has all its energy in bin 5 of the forward transform.
    std::vector<float> x(2 * SNX_FFT_SIZE);
    for (int t = 0; t < SNX_FFT_SIZE; ++t) {
        x[2 * t] = std::cos(2 * M_PI * 5 * t / SNX_FFT_SIZE);
        x[2 * t + 1] = std::sin(2 * M_PI * 5 * t / SNX_FFT_SIZE);
    }
    // With sign -1 the transform's factor cancels the tone's rotation in bin 5, leaving
    // SNX_FFT_SIZE terms of 1, a purely real sum.
    snx_fft(x.data(), -1);
    EXPECT_NEAR(x[2 * 5], SNX_FFT_SIZE, 1e-2);
    // Bin N - 5 stands for the opposite rotation. A swapped sign convention would put the energy
    // here instead.
    EXPECT_NEAR(std::hypot(x[2 * (SNX_FFT_SIZE - 5)], x[2 * (SNX_FFT_SIZE - 5) + 1]), 0, 1e-2);
}

}  // namespace
