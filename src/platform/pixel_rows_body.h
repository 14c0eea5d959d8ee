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

void transparent_row_body(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        d[i] = key_pixel(sp) ? d[i] : (sp & 0x00FFFFFFu);
    }
}

void alpha_row_body(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        d[i] = mix_pixel(d[i], sp, sp >> 24);
    }
}

void blend_row_body(uint32_t* __restrict d, const uint32_t* __restrict s, int32_t n, uint32_t a) {
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t sp = s[i];
        const uint32_t dp = d[i];
        const uint32_t mixed = mix_pixel(dp, sp, a);
        d[i] = key_pixel(sp) ? dp : mixed;
    }
}

}  // namespace
