// SPDX-License-Identifier: Zlib
// The worker registry: the signatures of the workers that have vector twins
// (the primitives' and the interpolating resamplers'), the set in use and
// every set this build has, plain first, and the functions through which
// each architecture's file adds its sets. The choice is made once, when the
// library loads, from the features snx_cpu() detected.
#pragma once

#include <cstdint>
#include <vector>

#include "snx_cpu.h"
#include "snx_routines.h"

// Worker signatures of the primitives that have vector workers. The scale
// workers take the 16.16 factor the exported primitive derived from its
// volume; the pan worker scales the samples at odd (right) or even (left)
// positions and copies the others.
using SnxScaleWorker = void (*)(void* dst, const void* src, int64_t factor, int32_t n);
using SnxPanWorker = void (*)(void* dst, const void* src, int64_t factor, int32_t scaled_right, int32_t n);
// Writes `count` units (2-byte samples or 4-byte frames) to dst in reverse
// order, the unit at `last` first: a sound played backwards at unit speed.
using SnxReverseWorker = void (*)(uint8_t* dst, const uint8_t* last, int64_t count);
// Writes `count` 4-byte frames to dst, frame k read at `at` plus (forward) or
// minus (backward) ((acc + k * step) >> 16) frames: a stereo sound at a speed
// other than 1, within a stretch the caller knows lies inside the wave.
using SnxSliceWorker = void (*)(uint8_t* dst, const uint8_t* at, int64_t acc, int64_t step, int64_t count,
                                int32_t forward);
// Adds n bytes of 16-bit samples from src into acc with saturation, each
// sample first scaled by the 16.16 factor `volume` and then, when `pan_lane`
// is 0 (left) or 1 (right), the samples of that channel scaled again by
// `pan`: the staged path's SCALE16, PAN16 and MIX16 in one pass over the
// data, with the same rounding and limits at each step.
using SnxVoiceAddWorker = void (*)(uint8_t* acc, const uint8_t* src, int64_t volume, int64_t pan, int32_t pan_lane,
                                   int32_t n);
// Writes `count` frames to dst, frame k interpolated (linear or cubic, see
// snx_resample.h) at 16.16 position acc + k * step from `at`, forwards or
// backwards; the caller keeps every frame read inside the wave.
using SnxResampleWorker = void (*)(uint8_t* dst, const uint8_t* at, int64_t acc, int64_t step, int64_t count,
                                   int32_t forward);

// Adds `frames` stereo frames from src into acc with saturation, frame j
// scaled by the moving gains `g` at frame first + j of the pass (see
// snx_ramp.h): a fading or smoothed voice on the fused path.
struct SnxRampGains;
using SnxVoiceRampWorker = void (*)(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first,
                                    int32_t frames);

// One set of workers: the plain ones, or a vector variant's. In the list of
// every variant (for the comparison tests and the benchmarks) a variant this
// processor cannot run has null pointers, and a slot a variant has no worker
// for is null too (the narrower one is used).
struct SnxWorker {
    const char* name;  // "plain", "sse2", "avx2" or "neon"
    SnxCopyFn copy;
    SnxMixFn mix16;
    SnxScaleWorker scale16;
    SnxPanWorker pan16;
    SnxReverseWorker reverse16;
    SnxReverseWorker reverse32;
    SnxSliceWorker slice32;
    SnxVoiceAddWorker voice_add;
    SnxResampleWorker linear32;  // stereo only: mono always runs plain
    SnxResampleWorker cubic32;
    SnxVoiceRampWorker voice_ramp;  // stereo only: mono always runs plain
};
// The workers in use, chosen once at load from the features; `name` is the
// widest variant taken.
extern SnxWorker snx_primitive_table;
// The plain workers first, then the vector ones in ascending width.
const std::vector<SnxWorker>& snx_workers();

// The sets each architecture adds after the plain one, in ascending width;
// off their architecture these add nothing. The x86 sets ("sse2", "avx2")
// come with null pointers where the processor lacks the feature; the AVX2
// resamplers then go into the "avx2" set.
void snx_x86_workers(std::vector<SnxWorker>& workers, const SnxCpuFeatures& cpu);
void snx_x86_resample_workers(std::vector<SnxWorker>& workers, const SnxCpuFeatures& cpu);
void snx_neon_workers(std::vector<SnxWorker>& workers);
void snx_neon_resample_workers(std::vector<SnxWorker>& workers);
void snx_x86_ramp_workers(std::vector<SnxWorker>& workers, const SnxCpuFeatures& cpu);
void snx_neon_ramp_workers(std::vector<SnxWorker>& workers);
