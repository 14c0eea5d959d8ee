// SPDX-License-Identifier: Zlib
// Phase-vocoder pitch shifter: changes the pitch of 16-bit audio without
// changing its length. 1024-point frames, 8 times overlapped (hop 128),
// latency 896 samples per channel.
#pragma once

#include <cstdint>
#include <mutex>

constexpr int32_t SNX_PITCH_FRAME = 1024;
constexpr int32_t SNX_PITCH_HOP = 128;
constexpr int32_t SNX_PITCH_LATENCY = SNX_PITCH_FRAME - SNX_PITCH_HOP;

// What each channel keeps from call to call.
struct PitchChannel {
    float in_fifo[SNX_PITCH_FRAME];
    float out_fifo[SNX_PITCH_FRAME];
    float out_acc[SNX_PITCH_FRAME + SNX_PITCH_HOP];  // the top hop stays 0
    float last_phase[SNX_PITCH_FRAME / 2 + 1];
    float sum_phase[SNX_PITCH_FRAME / 2 + 1];
};

// A mono or stereo shifter. Both channels share the position counter, the
// bin width (fixed by the first call's rate) and the scratch arrays; unwritten
// synthesis frequencies carry over from one analysis frame to the next.
struct PitchShifter {
    PitchChannel channel[2];
    int32_t rover = SNX_PITCH_LATENCY;
    float bin = 0.0f;
    bool bin_fixed = false;
    float fft[2 * SNX_PITCH_FRAME];
    float ana_magn[SNX_PITCH_FRAME];
    float ana_freq[SNX_PITCH_FRAME];
    float syn_magn[SNX_PITCH_FRAME];
    float syn_freq[SNX_PITCH_FRAME];
};

// Shifts `count` samples (channels 1) or interleaved frames (channels 2) from
// src into dst by `factor` (2.0 an octave up, 0.5 one down); dst may equal
// src. Not reentrant on one shifter.
void snx_pitch_run(PitchShifter* shifter, int32_t channels, int16_t* dst, const int16_t* src, float factor,
                   float rate, int32_t count);

// The engine's two process-wide shifters.
void snx_pitch_mono(int16_t* dst, const int16_t* src, float factor, float rate, int32_t count);
// Held by SNX_PITCHSHIFT while a shifter runs (the shifters keep state
// between calls: one caller at a time), and across fork().
std::mutex& snx_shifter_mutex();
void snx_pitch_stereo(int16_t* dst, const int16_t* src, float factor, float rate, int32_t count);
