// SPDX-License-Identifier: Zlib
// Row workers behind put_image: one row of `n` source pixels onto one row of
// target pixels. Each mode has a plain twin that states the integer rule and
// vector workers that must give identical results; the fastest this machine
// runs is chosen once, at start-up.
#pragma once

#include <cstdint>

struct PixelRowWorkers {
    const char* name;
    // key pixels skipped, others copied with alpha byte 0
    void (*transparent)(uint32_t* d, const uint32_t* s, int32_t n);
    // each channel d += (s - d) * sA / 256, no key test
    void (*alpha)(uint32_t* d, const uint32_t* s, int32_t n);
    // key pixels skipped, each channel d += (s - d) * a / 256, a = level + 1 in 1..256
    void (*blend)(uint32_t* d, const uint32_t* s, int32_t n, uint32_t a);
};

extern const PixelRowWorkers plain_pixel_rows;
extern const PixelRowWorkers vector_pixel_rows;       // baseline x86-64 (SSE2)
extern const PixelRowWorkers avx2_pixel_rows;         // only where the CPU has AVX2
bool cpu_has_avx2();

// The workers put_image uses.
const PixelRowWorkers& pixel_rows();
