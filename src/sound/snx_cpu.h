// SPDX-License-Identifier: Zlib
// Processor features, detected once when the library loads, and the
// detection steps, exposed separately so that each path (with and without the
// identification instruction) can be exercised on any machine.
#pragma once

#include <cstdint>

struct SnxCpuFeatures {
    int32_t fpu, tsc, cmov, mmx, mmx2, sse, sse2, _3dnow, _3dnow2;
    int32_t avx2;  // beyond the exported set: picks the widest vector workers
};

// Detected once when the library loads (snx_cpu.cpp).
const SnxCpuFeatures& snx_cpu();

// Monotonic seconds for the clock measurement.
double snx_now_seconds();

// Whether bit 21 of the flags register can be toggled (the processor has the
// identification instruction). Always false off x86.
bool snx_cpu_has_cpuid();

// The feature flags as detected with or without the identification
// instruction; without it only `fpu` is set.
SnxCpuFeatures snx_detect_features(bool has_cpuid);

// The clock estimate of a processor without a time-stamp counter:
// floor(100 / seconds taken to count 44444444 down to 0).
int32_t snx_countdown_mhz();
