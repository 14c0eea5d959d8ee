// SPDX-License-Identifier: Zlib
// The game's icon: the cannon and a parachuting trooper, drawn with the
// game's own shapes and colours on a sky square. One list of shapes feeds
// both the SVG and the pixel pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Shapes in a 256 x 256 design square, y down, painted in order.
struct Shape {
    enum Kind { sky, box, disc, stroke, ring, dome } kind;
    double x0, y0, x1, y1;  // box: corners; disc, ring, dome: centre and radius in x1; stroke: ends
    double width;           // stroke, ring, dome: line width
    uint32_t colour;        // 0xRRGGBB (sky: the top colour; its bottom colour is in y1 bits below)
};

constexpr double ICON_DESIGN = 256.0;

const std::vector<Shape>& icon_shapes();

// Non-premultiplied 0xAARRGGBB pixels, top row first, `size` x `size`.
std::vector<uint32_t> render_icon(int size);

std::string icon_svg();
bool write_png(const std::string& path, const std::vector<uint32_t>& argb, int size);
