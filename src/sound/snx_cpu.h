// SPDX-License-Identifier: Zlib
// Processor detection steps, exposed separately so that each path (with and
// without the identification instruction) can be exercised on any machine.
#pragma once

#include <cstdint>

#include "snx_local.h"

// Whether bit 21 of the flags register can be toggled (the processor has the
// identification instruction). Always false off x86.
bool snx_cpu_has_cpuid();

// The feature flags as detected with or without the identification
// instruction; without it only `fpu` is set.
SnxCpuFeatures snx_detect_features(bool has_cpuid);

// The clock estimate of a processor without a time-stamp counter:
// floor(100 / seconds taken to count 44444444 down to 0).
int32_t snx_countdown_mhz();
