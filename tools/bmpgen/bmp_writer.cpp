// SPDX-License-Identifier: Zlib
#include <cstdio>

#include "picture.h"

namespace {

// Builds the whole BMP in memory and writes it in one call, so the sizes in the header are worked
// out before any pixel is added. Every multi-byte value goes low byte first, put32 being two put16
// calls with the low half first. Pixel rows follow the 54 header bytes, each as blue, green, red.
void put16(std::vector<unsigned char>& out, uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

bool write_bmp(const Picture& picture, const std::string& path) {
    // Rows are padded to a multiple of 4 bytes: a width of 5 gives 15, and (15 + 3) & ~3 is 16.
    const uint32_t row_bytes = (uint32_t(picture.width) * 3 + 3) & ~3u;
    const uint32_t image_bytes = row_bytes * uint32_t(picture.height);
    std::vector<unsigned char> out;
    out.reserve(54 + image_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, 54 + image_bytes);
    put32(out, 0);
    put32(out, 54);
    put32(out, 40);  // BITMAPINFOHEADER
    put32(out, uint32_t(picture.width));
    put32(out, uint32_t(picture.height));  // positive: bottom row first
    put16(out, 1);
    put16(out, 24);
    put32(out, 0);  // no compression
    put32(out, image_bytes);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 0);
    put32(out, 0);
    for (int y = picture.height - 1; y >= 0; --y) {
        const size_t start = out.size();
        for (int x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.at(x, y);
            out.push_back(c & 0xFF);
            out.push_back((c >> 8) & 0xFF);
            out.push_back((c >> 16) & 0xFF);
        }
        while (out.size() - start < row_bytes) out.push_back(0);
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // The file is closed even after a short write.
    return (std::fclose(f) == 0) && ok;
}
