// SPDX-License-Identifier: Zlib
// The signatures of the routines the mixer and the stream call through, and
// the selection SNX_INIT makes of them for the opened device.
#pragma once

#include <cstdint>

using SnxCopyFn = void (*)(void* dst, const void* src, int32_t n);
using SnxMixFn = void (*)(void* dst, const void* a, const void* b, int32_t n);
using SnxScaleFn = void (*)(void* dst, const void* src, float volume, int32_t n);
using SnxPanFn = void (*)(void* dst, const void* src, float left, float right, int32_t n);
using SnxCopyRightFn = void (*)(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
using SnxMoveRightFn = void (*)(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
using SnxCopySliceFn = void (*)(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                                float speed, int32_t n);
using SnxMoveSliceFn = void (*)(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                                int32_t n);
using SnxCopySliceMp3Fn = void (*)(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed,
                                   int32_t n);
using SnxScaleMp3StereoFn = void (*)(void* dst, const int32_t* left, const int32_t* right, int32_t count);
using SnxScaleMp3MonoFn = void (*)(void* dst, const int32_t* src, int32_t count);

struct SnxFilter;
using SnxFilterRunFn = void (*)(int16_t* dst, const int16_t* src, SnxFilter* slot, int32_t n);
using SnxPitchFn = void (*)(int16_t* dst, const int16_t* src, float factor, float rate, int32_t count);

// The per-device routine selection made by SNX_INIT from the opened channel
// count (mono column for exactly 1 channel, stereo otherwise). `pan` is null
// on a mono device: panning is skipped there.
struct SnxRoutines {
    SnxMixFn mix;
    SnxScaleFn scale;
    SnxPanFn pan;
    SnxCopyRightFn copy_right;
    SnxMoveRightFn move_right;
    SnxCopySliceFn copy_slice_right;
    SnxMoveSliceFn move_slice_right;
    SnxCopySliceFn copy_slice_left;
    SnxMoveSliceFn move_slice_left;
    SnxCopySliceMp3Fn copy_slice_mp3;
    SnxScaleMp3StereoFn scale_mp3_stereo;  // stereo-decoded frame -> device format
    SnxScaleMp3MonoFn scale_mp3_mono;      // mono-decoded frame -> device format
    SnxPitchFn pitch;
    SnxFilterRunFn filter;
};
