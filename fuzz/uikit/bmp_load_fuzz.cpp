// SPDX-License-Identifier: Zlib
// Any bytes as a BMP file: load_bmp either replaces the image's top-left part
// or leaves it alone, and never reads or writes outside it.
//
// The decoder is the runtime's own (bmp_decode.cpp, the same on every
// platform), so coverage counters see its paths. The harness also sorts each
// input by the header fields that pick a decoding path, and by what the load
// did to the image, into libFuzzer's extra counters: each class seen is a
// feature the fuzzer keeps inputs for, so that the corpus keeps one file of
// each kind.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/runtime.h"

namespace {

constexpr int32_t W = 37, H = 23;
constexpr uint32_t SENTINEL = 0x12345678u;

// libFuzzer reads the counters in this section after every run and clears
// them before the next; the replay driver ignores them.
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t classes[4096];

// Feature `index` of the group starting at `base`, `count` wide.
void seen(uint32_t base, uint32_t count, uint32_t index) {
    classes[base + (index < count ? index : count - 1)] = 1;
}

uint32_t le(const uint8_t* p, size_t n) {
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v |= uint32_t{p[i]} << (8 * i);
    return v;
}

uint32_t bit_length(uint32_t v) {
    uint32_t b = 0;
    while (v) v >>= 1, ++b;
    return b;  // 0 to 32
}

uint32_t header_kind(uint32_t header) {
    switch (header) {
        case 12: return 1;
        case 16: return 2;
        case 40: return 3;
        case 52: return 4;
        case 56: return 5;
        case 64: return 6;
        case 108: return 7;
        case 124: return 8;
        default: return 0;
    }
}

uint32_t depth_kind(uint32_t bits) {
    switch (bits) {
        case 1: return 1;
        case 2: return 2;
        case 4: return 3;
        case 8: return 4;
        case 16: return 5;
        case 24: return 6;
        case 32: return 7;
        default: return 0;
    }
}

struct Size {
    int64_t width = 0, height = 0;
};

// The decoding path a header selects: header kind, depth, compression,
// palette size, orientation, size and colour masks. Gives the picture's
// size; 0 by 0 when the header cannot be read.
Size classify_header(const uint8_t* data, size_t size) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return {};
    const uint32_t header = header_kind(le(data + 14, 4));
    seen(0, 16, header);
    // Read as the decoder reads it: 16-bit sizes in the OS/2 core header,
    // signed 32-bit ones in every other.
    uint32_t bits = 0, compression = 0, colours = 0;
    int64_t width, height;
    if (header == 1) {
        width = le(data + 18, 2);
        height = le(data + 20, 2);
        bits = le(data + 24, 2);
    } else {
        width = static_cast<int32_t>(le(data + 18, 4));
        height = static_cast<int32_t>(le(data + 22, 4));
        if (size >= 50) {
            bits = le(data + 28, 2);
            compression = le(data + 30, 4);
            colours = le(data + 46, 4);
        }
    }
    const uint32_t depth = depth_kind(bits), method = compression < 7 ? compression : 7;
    seen(16, 9 * 8 * 8, (header * 8 + depth) * 8 + method);  // 16 .. 591
    seen(600, 2, height < 0 ? 1 : 0);
    seen(610, 34, bit_length(static_cast<uint32_t>(width < 0 ? -width : width)));
    seen(650, 34, bit_length(static_cast<uint32_t>(height < 0 ? -height : height)));
    if (bits <= 8) seen(690, 8 * 3, depth * 3 + (colours == 0 ? 0 : colours <= (1u << bits) ? 1 : 2));
    if (compression == 3 || compression == 6) {
        for (uint32_t i = 0; i < 4; ++i)
            if (size >= 58 + 4 * i) seen(720 + 34 * i, 34, bit_length(le(data + 54 + 4 * i, 4)));
    }
    return {width < 0 ? -width : width, height < 0 ? -height : height};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/sky_bmp_fuzz_" + std::to_string(::getpid()) + ".bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    const Size picture = classify_header(data, size);

    Image* image = create_image(W, H, SENTINEL);
    if (!image) std::abort();
    load_bmp(path.c_str(), image);
    std::remove(path.c_str());

    // The extent of what changed.
    int32_t changed_w = 0, changed_h = 0, changed = 0;
    for (int32_t y = 0; y < H; ++y) {
        const uint32_t* row = image->pixels + static_cast<size_t>(y) * image->pitch / 4;
        for (int32_t x = 0; x < W; ++x) {
            if (row[x] == SENTINEL) continue;
            ++changed;
            if (x + 1 > changed_w) changed_w = x + 1;
            if (y + 1 > changed_h) changed_h = y + 1;
        }
    }
    // What the load did: how much of the image it covered, and whether as
    // one solid block.
    seen(1000, (W + 1) * (H + 1), static_cast<uint32_t>(changed_h * (W + 1) + changed_w));  // 1000 .. 1911
    seen(2000, 2, changed > 0 && changed == changed_w * changed_h ? 1 : 0);
    // Nothing beyond the picture's own size, as its header gives it.
    if (changed > 0 && (changed_w > picture.width || changed_h > picture.height)) std::abort();
    destroy_image(image);
    return 0;
}
