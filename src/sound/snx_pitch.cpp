// SPDX-License-Identifier: Zlib
#include "snx_pitch.h"

#include <cmath>
#include <cstring>

#include "snx_fft.h"
#include "snx_numeric.h"

namespace {

// Shifts pitch by resynthesising overlapping, windowed frames from their spectrum. snx_pitch_run
// stores each input sample while handing out a finished one, and whenever another 128 samples per
// channel are in, process_frame analyses, moves and rebuilds the bins. Sample buffers and phases
// persist between calls, so a shifter expects one continuous stream.
constexpr int32_t kFrame = SNX_PITCH_FRAME;
constexpr int32_t kHalf = kFrame / 2;
constexpr int32_t kOversample = kFrame / SNX_PITCH_HOP;
constexpr int32_t kHop = SNX_PITCH_HOP;
constexpr double kPi = 3.14159265358979323846;
constexpr double kExpected = 2.0 * kPi / kOversample;  // phase advance of bin 1 per hop

// Dividing by kFrame, not kFrame - 1, makes the window periodic: 0 at k = 0, its peak at k = 512.
struct HannWindow {
    float w[kFrame];
    HannWindow() {
        for (int32_t k = 0; k < kFrame; ++k)
            w[k] = static_cast<float>(0.5 - 0.5 * std::cos(static_cast<double>(6.2831855f) * k / kFrame));
    }
};

const float* hann() {
    static const HannWindow window;
    return window.w;
}

void process_frame(PitchShifter& ps, PitchChannel& ch, float factor) {
    const float* w = hann();
    float* buf = ps.fft;
    const double bin = ps.bin;

    for (int32_t k = 0; k < kFrame; ++k) {
        buf[2 * k] = ch.in_fifo[k] * w[k];
        buf[2 * k + 1] = 0.0f;
    }
    snx_fft(buf, -1);

    // Analysis: the true frequency of each bin from its phase advance.
    ps.ana_magn[kHalf] = 0.0f;
    for (int32_t k = 0; k <= kHalf; ++k) {
        double phase = 0.0;
        if (k < kHalf) {
            const double re = buf[2 * k], im = buf[2 * k + 1];
            ps.ana_magn[k] = static_cast<float>(2.0 * std::sqrt(re * re + im * im));
            phase = std::atan2(im, re);
        }
        double d = phase - ch.last_phase[k];
        ch.last_phase[k] = static_cast<float>(phase);
        // Bin k is expected to turn k * pi/4 per hop (bin 8: one full turn); what remains is the
        // deviation from its centre.
        d -= k * kExpected;
        int64_t q = std::llrint(d / kPi);
        // An odd q moves away from zero to an even number (3 to 4, -3 to -4), so only whole turns
        // come off.
        if (q >= 0)
            q += q & 1;
        else
            q -= q & 1;
        d -= kPi * static_cast<double>(q);
        // Phase becomes a distance in bins: pi/4 gives 8 * (pi/4) / (2 * pi) = 1 bin.
        d = kOversample * d / (2.0 * kPi);
        ps.ana_freq[k] = static_cast<float>(k * bin + d * bin);
    }

    // Shift: each output bin takes the analysis bin k / factor.
    std::memset(ps.syn_magn, 0, sizeof ps.syn_magn);
    for (int32_t k = 0; k < kHalf; ++k) {
        // With factor 2, output bin 100 reads bin 50; with 0.5 it reads 200, and bins above 256
        // find no source and stay silent.
        const double j = std::nearbyint(k / static_cast<double>(factor));
        if (j >= 0.0 && j <= kHalf) {  // also false for NaN
            const int32_t ji = static_cast<int32_t>(j);
            ps.syn_magn[k] += ps.ana_magn[ji];
            ps.syn_freq[k] = factor * ps.ana_freq[ji];
        }
    }

    // Synthesis: accumulate the phase of each bin's frequency.
    for (int32_t k = 0; k <= kHalf; ++k) {
        double d = (ps.syn_freq[k] - k * bin) / bin;
        d = 2.0 * kPi * d / kOversample + k * kExpected;
        ch.sum_phase[k] = static_cast<float>(ch.sum_phase[k] + d);
    }
    for (int32_t k = 0; k < kHalf; ++k) {
        const double m = ps.syn_magn[k], p = ch.sum_phase[k];
        buf[2 * k] = static_cast<float>(m * std::cos(p));
        buf[2 * k + 1] = static_cast<float>(m * std::sin(p));
    }
    // Bin 512 keeps the forward transform's value.
    std::memset(buf + 2 * (kHalf + 1), 0, sizeof(float) * 2 * (kFrame - kHalf - 1));
    snx_fft(buf, 1);

    for (int32_t k = 0; k < kFrame; ++k)
        ch.out_acc[k] += 2.0f * w[k] * buf[2 * k] / (kHalf * kOversample);
    // The first hop has received its last overlapping frame and is final. The next move also
    // brings in zeros from the top hop for later frames to add to.
    std::memcpy(ch.out_fifo, ch.out_acc, sizeof(float) * kHop);
    std::memmove(ch.out_acc, ch.out_acc + kHop, sizeof(float) * kFrame);
    std::memmove(ch.in_fifo, ch.in_fifo + kHop, sizeof(float) * (kFrame - kHop));
}

}  // namespace

void snx_pitch_run(PitchShifter* ps, int32_t channels, int16_t* dst, const int16_t* src, float factor, float rate,
                   int32_t count) {
    if (!ps || !dst || !src || count < 1 || (channels != 1 && channels != 2)) return;
    if (!ps->bin_fixed) {
        // Refuses NaN too. Only the rate that fixes the bin width counts (44100 gives about 43.07
        // Hz); later ones are ignored.
        if (!(rate > 0.0f)) return;
        ps->bin = rate / kFrame;
        ps->bin_fixed = true;
    }
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            PitchChannel& ch = ps->channel[c];
            const int32_t at = i * channels + c;
            // The source is read before the same position is written, which lets dst equal src.
            ch.in_fifo[ps->rover] = src[at] * 3.0517578125e-05f;
            dst[at] = snx_to_sample(32767.0 * ch.out_fifo[ps->rover - SNX_PITCH_LATENCY]);
        }
        if (++ps->rover >= kFrame) {
            ps->rover = SNX_PITCH_LATENCY;
            for (int32_t c = 0; c < channels; ++c) process_frame(*ps, ps->channel[c], factor);
        }
    }
}

namespace {
// Static storage zeroes the buffers and phases, which have no initialisers of their own.
PitchShifter g_pitch_mono;
PitchShifter g_pitch_stereo;
}  // namespace

void snx_pitch_mono(int16_t* dst, const int16_t* src, float factor, float rate, int32_t count) {
    snx_pitch_run(&g_pitch_mono, 1, dst, src, factor, rate, count);
}

void snx_pitch_stereo(int16_t* dst, const int16_t* src, float factor, float rate, int32_t count) {
    snx_pitch_run(&g_pitch_stereo, 2, dst, src, factor, rate, count);
}
