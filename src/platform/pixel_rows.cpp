// SPDX-License-Identifier: Zlib
#include "platform/pixel_rows.h"

#include "platform/pixel_rows_body.h"

namespace {

// The rules one channel at a time, as written.
uint32_t channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// With a in 0..256 each result lies between the two channels, so it needs no clamping and cannot
// spill into the next byte. The top byte is mixed like the others.
uint32_t mix_plain(uint32_t d, uint32_t s, int32_t a) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int32_t dc = static_cast<int32_t>(channel(d, shift));
        const int32_t sc = static_cast<int32_t>(channel(s, shift));
        // For d 200, s 101, a 128: -99 * 128 >> 8 is -50, giving 150; rounding towards zero would
        // give 151 and differ from the vector workers.
        const int32_t r = dc + ((sc - dc) * a >> 8);  // >> 8: the floor of the division by 256
        out |= static_cast<uint32_t>(r) << shift;
    }
    return out;
}

void transparent_plain(uint32_t* d, const uint32_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!key_pixel(s[i])) d[i] = s[i] & 0x00FFFFFFu;
}

void alpha_plain(uint32_t* d, const uint32_t* s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) d[i] = mix_plain(d[i], s[i], static_cast<int32_t>(s[i] >> 24));
}

void blend_plain(uint32_t* d, const uint32_t* s, int32_t n, uint32_t a) {
    for (int32_t i = 0; i < n; ++i)
        if (!key_pixel(s[i])) d[i] = mix_plain(d[i], s[i], static_cast<int32_t>(a));
}

const PixelRowWorkers* choose() { return cpu_has_avx2() ? &avx2_pixel_rows : &vector_pixel_rows; }

const PixelRowWorkers* const chosen = choose();

}  // namespace

const PixelRowWorkers plain_pixel_rows = {"plain", transparent_plain, alpha_plain, blend_plain};
const PixelRowWorkers vector_pixel_rows = {"sse2", transparent_row_body, alpha_row_body, blend_row_bytes};

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// A static initialiser in another source file may call this before chosen is set; the pointer is
// still null then, so the choice is made on the spot.
const PixelRowWorkers& pixel_rows() { return chosen ? *chosen : *choose(); }
