// SPDX-License-Identifier: Zlib
// A plain RGB picture for the generator, top row first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB

    Picture(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    uint32_t& at(int x, int y) { return pixels[size_t(y) * width + x]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// Writes a 24-bit uncompressed BMP; false (with errno set) when it cannot.
bool write_bmp(const Picture& picture, const std::string& path);

// The 40 glyphs of "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]!?" in 16 by 18 cells on FF00FF.
Picture draw_font_sheet();
// The 480 by 320 playfield: sky above, ground along the bottom edge.
Picture draw_background();
