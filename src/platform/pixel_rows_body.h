// SPDX-License-Identifier: Zlib
// Loop bodies shared by the vector row workers. Each including file compiles
// them for its own instruction set; internal linkage keeps the copies apart.
#pragma once

#include <cstdint>

namespace {

inline bool key_pixel(uint32_t c) { return (c & 0x00FFFFFFu) == 0x00FF00FFu; }

// Two channels per 32-bit lane: each 8-bit channel times a weight of at most
// 256 stays below 0x10000, so (d * (256 - a) + s * a) >> 8 never carries into
// its neighbour. The shift is the floor of d + (s - d) * a / 256.
inline uint32_t mix_pixel(uint32_t d, uint32_t s, uint32_t a) {
    const uint32_t ia = 256u - a;
    const uint32_t rb = ((((d & 0x00FF00FFu) * ia) + ((s & 0x00FF00FFu) * a)) >> 8) & 0x00FF00FFu;
    const uint32_t ag = ((((d >> 8) & 0x00FF00FFu) * ia) + (((s >> 8) & 0x00FF00FFu) * a)) & 0xFF00FF00u;
    return rb | ag;
}

inline void transparent_row_body(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        d[i] = key_pixel(sp) ? d[i] : (sp & 0x00FFFFFFu);
    }
}

inline void alpha_row_body(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        d[i] = mix_pixel(d[i], sp, sp >> 24);
    }
}

// Blend, two channels per 32-bit multiply: best where the vector unit
// multiplies 32-bit lanes natively (AVX2).
inline void blend_row_lanes(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n, uint32_t a) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        const uint32_t dp = d[i];
        const uint32_t mixed = mix_pixel(dp, sp, a);
        d[i] = key_pixel(sp) ? dp : mixed;
    }
}

// Blend without a native 32-bit multiply (SSE2): the channels of a chunk of
// the row are mixed byte by byte in 16-bit lanes, then a pixel-wise pass
// keeps the target where the source has the key colour.
constexpr int32_t CHUNK = 256;

// d * (256 - a) + s * a never exceeds 255 * 256, so 16-bit lanes hold it.
inline uint8_t mix_byte(uint8_t d, uint8_t s, uint16_t a) {
    const uint16_t sum = static_cast<uint16_t>(d * static_cast<uint16_t>(256 - a) + s * a);
    return static_cast<uint8_t>(sum >> 8);
}

inline void blend_row_bytes(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n, uint32_t a) {
    alignas(64) uint32_t mixed[CHUNK];
    for (int32_t start = 0; start < n; start += CHUNK) {
        const int32_t m = n - start < CHUNK ? n - start : CHUNK;
        uint32_t* __restrict dc = d + start;
        const uint32_t* __restrict sc = s + start;
        const uint8_t* __restrict db = reinterpret_cast<const uint8_t*>(dc);
        const uint8_t* __restrict sb = reinterpret_cast<const uint8_t*>(sc);
        uint8_t* __restrict mb = reinterpret_cast<uint8_t*>(mixed);
        for (int32_t i = 0; i < 4 * m; ++i) mb[i] = mix_byte(db[i], sb[i], static_cast<uint16_t>(a));
        for (int32_t i = 0; i < m; ++i) dc[i] = key_pixel(sc[i]) ? dc[i] : mixed[i];
    }
}

}  // namespace
