// Master equaliser bands: peaking biquads designed once and run over every
// finished device buffer by the mixer.
#pragma once

#include <cstdint>

struct FilterChannelState {
    float x1, x2, y1, y2;  // last two inputs and outputs
};

// One band. All zero at start-up. The mixer runs it only when `enabled` is
// exactly 1 and `gain_db` is not 0.
struct FilterBand {
    int32_t enabled;
    float frequency;    // centre, Hz
    float design_rate;  // sample rate the coefficients were computed for
    float octave;       // bandwidth in octaves
    float gain_db;      // gain at the centre, dB
    float amplitude;    // 10^(gain_db / 20)
    float c1, c2;       // feedback, already negated: y += c1*y1 + c2*y2
    float b0, b1, b2;   // feed-forward
    FilterChannelState left;   // or the only channel
    FilterChannelState right;
};

// Computes the band's coefficients for a peaking equaliser whose response at
// `frequency` is `gain_db`, stores the parameters and clears both states.
void snx_filter_design(FilterBand* band, float frequency, float gain_db, float octave, float rate);

// Filter `bytes` bytes of 16-bit samples (mono), or of interleaved stereo
// frames with an independent state per channel. dst may equal src.
void snx_filter_mono(int16_t* dst, const int16_t* src, FilterBand* band, int32_t bytes);
void snx_filter_stereo(int16_t* dst, const int16_t* src, FilterBand* band, int32_t bytes);
