// SPDX-License-Identifier: Zlib
// The voice path the mixer plays sounds through (snx_primitives.cpp, beside
// the copy primitives whose play arithmetic it shares).
#pragma once

#include <cstdint>

// The fused voice path: plays a sound from its position as the copy routines
// do (speed 1, above 0 or below 0; `frame` 2 or 4 bytes) and adds it, scaled
// and panned by `gains`, into the n bytes at `acc` instead of writing it out.
// n is a whole number of frames. `mode` is the resampler for speeds other
// than 1 (SNX_RESAMPLE_...). The interpolating ones start at and leave in
// *fraction the position's fraction of a frame (16 bits), so a sound moves
// at exactly its speed across passes; nearest ignores it and starts every
// pass at a whole frame, as the copy primitives do.
struct SnxVoiceGains {
    int64_t volume;    // 16.16 factor
    int64_t pan;       // 16.16 factor for the panned channel
    int32_t pan_lane;  // -1 no pan stage, 0 left scaled, 1 right scaled
};
void snx_voice_add(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                   int32_t frame, const SnxVoiceGains& gains, int32_t mode, int32_t* fraction, int32_t n);
// The staged path's copy of a sound at a speed other than 1 read by `mode`,
// with the fraction as snx_voice_add keeps it.
void snx_copy_resampled(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                        int32_t frame, int32_t mode, int32_t* fraction, int32_t n);
