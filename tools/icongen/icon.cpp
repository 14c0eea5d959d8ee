// SPDX-License-Identifier: Zlib
#include "icon.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Turns one ordered list of shapes into two outputs: pixels, by testing sample points against the
// list, and SVG text, with one element for each shape. Later shapes paint over earlier ones in
// both. The sky has to come first, because colour_at takes no colour until the sky is hit. Both
// outputs read the list through icon_shapes, so a change in make_shapes reaches both, but a new
// kind of shape needs a case in colour_at and another in icon_svg.
constexpr uint32_t SKY_TOP = 0x3C8CDC;
constexpr uint32_t SKY_BOTTOM = 0xB4DCFF;
constexpr uint32_t CANNON_BROWN = 0x906010;
constexpr uint32_t TROOPER_GREEN = 0x55FF55;
constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t OUTLINE = 0x1E5020;
constexpr double CORNER = 40.0;  // the sky square's rounded corners

// The trooper as the game draws it (render.cpp), scaled by S about (TX, TY).
constexpr double S = 3.4, TX = 82.0, TY = 92.0;
// The cannon: pivot, base and barrel as in the game, aimed at the trooper.
constexpr double CX = 156.0, CY = 196.0, CR = 48.0;
constexpr double GROUND_Y = 226.0;
constexpr uint32_t GROUND = 0x2E6B1F;

// Trooper points are offsets from (TX, TY) in units of S: (-9, -11) lands at 82 - 30.6 = 51.4 and
// 92 - 37.4 = 54.6.
std::vector<Shape> make_shapes() {
    std::vector<Shape> s;
    s.push_back({Shape::sky, 8, 8, 248, 248, 0, SKY_TOP});
    // Trooper: a dark line under each green one keeps him clear on the sky.
    auto limb = [&](double ax, double ay, double bx, double by) {
        // The line is 2 * 3.4 + 4 = 10.8 wide against 6.8 for the green one, so 2 units of outline
        // show on each side.
        s.push_back({Shape::stroke, TX + ax * S, TY + ay * S, TX + bx * S, TY + by * S, 2.0 * S + 4, OUTLINE});
    };
    auto green = [&](double ax, double ay, double bx, double by) {
        s.push_back({Shape::stroke, TX + ax * S, TY + ay * S, TX + bx * S, TY + by * S, 2.0 * S, TROOPER_GREEN});
    };
    const double lines[][4] = {{0, 0, -9, -11}, {0, 0, 9, -11}, {-10, -11, 10, -11},  // cords, canopy edge
                               {-5, 1, 5, 1},   {0, -1, 0, 2},  {0, 3, -4, 9},   {0, 3, 4, 9}};
    // All the outlines go in before any green, or the outline of one limb would cut across the
    // green of another where they meet.
    for (const auto& l : lines) limb(l[0], l[1], l[2], l[3]);
    s.push_back({Shape::dome, TX, TY - 11 * S, 10 * S, 0, 2.0 * S + 4, OUTLINE});
    s.push_back({Shape::ring, TX, TY - 6 * S, 4 * S, 0, 2.0 * S + 4, OUTLINE});
    for (const auto& l : lines) green(l[0], l[1], l[2], l[3]);
    s.push_back({Shape::dome, TX, TY - 11 * S, 10 * S, 0, 2.0 * S, TROOPER_GREEN});
    s.push_back({Shape::ring, TX, TY - 6 * S, 4 * S, 0, 2.0 * S, TROOPER_GREEN});
    // The ground and the cannon's base run down to 256, past the sky's lower edge at 248; clipping
    // to the sky square trims them.
    s.push_back({Shape::box, 0, GROUND_Y, 256, 256, 0, GROUND});
    // Cannon: base and turret, and the barrel drawn over the turret as in
    // the game, here reaching out towards the trooper.
    s.push_back({Shape::box, CX - CR, CY, CX + CR, 256, 0, CANNON_BROWN});
    s.push_back({Shape::disc, CX, CY, CR, 0, 0, CANNON_BROWN});
    // Aims at the level of the trooper's feet, (-74, -73.4) from the pivot, which is up and left
    // as y grows downwards. The barrel is 1.7 * 48 = 81.6 long and ends near (98, 138.5).
    const double angle = std::atan2(TY + 9 * S - CY, TX - CX);
    s.push_back({Shape::stroke, CX, CY, CX + 1.7 * CR * std::cos(angle), CY + 1.7 * CR * std::sin(angle), 16, BLACK});
    return s;
}

// Projects the point on the line and clamps t to the segment, so beyond an end the distance is to
// that end point. This gives strokes round ends, as stroke-linecap does in the SVG. A segment of
// no length takes t = 0 and acts as a dot, with no division by zero.
double segment_distance(double px, double py, const Shape& s) {
    const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

// Measures from the nearest point of an inner square set in by CORNER, so only the corners are
// rounded. (10, 10) clamps to (48, 48), 53.7 away, and is out; (8, 128) clamps to (48, 128),
// exactly 40 away, and is in. The sides must be at least 2 * CORNER long, or the clamp limits
// would cross.
bool in_rounded_square(double px, double py, const Shape& s) {
    if (px < s.x0 || px > s.x1 || py < s.y0 || py > s.y1) return false;
    const double cx = std::clamp(px, s.x0 + CORNER, s.x1 - CORNER);
    const double cy = std::clamp(py, s.y0 + CORNER, s.y1 - CORNER);
    return std::hypot(px - cx, py - cy) <= CORNER;
}

// Blends each 8-bit channel by itself. t has to lie in 0..1, or a channel could spill into its
// neighbour.
uint32_t mix(uint32_t a, uint32_t b, double t) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

// The colour at one point of the design, or false outside the sky square.
bool colour_at(double px, double py, uint32_t& rgb) {
    bool inside = false;
    for (const Shape& s : icon_shapes()) {
        bool hit = false;
        uint32_t c = s.colour;
        switch (s.kind) {
        case Shape::sky:
            hit = in_rounded_square(px, py, s);
            // Points above or below the square give a t outside 0..1; that colour is dropped, as
            // hit is false for them.
            c = mix(SKY_TOP, SKY_BOTTOM, (py - s.y0) / (s.y1 - s.y0));
            inside = inside || hit;
            break;
        case Shape::box: hit = px >= s.x0 && px <= s.x1 && py >= s.y0 && py <= s.y1; break;
        case Shape::disc: hit = std::hypot(px - s.x0, py - s.y0) <= s.x1; break;
        case Shape::stroke: hit = segment_distance(px, py, s) <= s.width / 2; break;
        case Shape::ring: hit = std::abs(std::hypot(px - s.x0, py - s.y0) - s.x1) <= s.width / 2; break;
        case Shape::dome: {
            const double d = std::hypot(px - s.x0, py - s.y0);
            // The upper half of a ring, cut level at the centre's height, like the unrounded ends
            // of the SVG arc.
            hit = py <= s.y0 && std::abs(d - s.x1) <= s.width / 2;
            break;
        }
        }
        if (hit && inside) rgb = c;
    }
    return inside;
}

}  // namespace

const std::vector<Shape>& icon_shapes() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::vector<Shape> shapes = make_shapes();
    return shapes;
}

// Averages n x n samples for each pixel. Alpha is the share of samples inside the sky square,
// while colour is averaged over those samples alone, so the rounded edge fades without turning
// dark.
std::vector<uint32_t> render_icon(int size) {
    // Small sizes get more samples per pixel, so thin lines stay visible.
    const int n = size <= 32 ? 8 : 4;
    const double scale = ICON_DESIGN / size;
    std::vector<uint32_t> out(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) {
                    uint32_t c = 0;
                    // Samples sit at the centres of the sub-cells: at size 64 a pixel spans 4
                    // design units and its first sample is at 0.125 * 4 = 0.5.
                    if (!colour_at((x + (i + 0.5) / n) * scale, (y + (j + 0.5) / n) * scale, c)) continue;
                    r += (c >> 16) & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                    covered += 1;
                }
            // The pixel stays 0, fully transparent, and the divisions by covered below are
            // avoided.
            if (covered == 0) continue;
            // With 8 of 16 samples covered, 127.5 rounds to an alpha of 128.
            const uint32_t a = uint32_t(std::lround(255.0 * covered / (n * n)));
            out[size_t(y) * size + x] = a << 24 | uint32_t(std::lround(r / covered)) << 16 |
                                        uint32_t(std::lround(g / covered)) << 8 | uint32_t(std::lround(b / covered));
        }
    return out;
}

std::string icon_svg() {
    auto hex = [](uint32_t c) {
        // Room for '#', six digits and the closing zero; the mask keeps the number to six digits.
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
        return std::string(buf);
    };
    // Two decimals with the idle zeros cut: 54.60 becomes 54.6 and 40.00 becomes 40. Zeros are cut
    // only back to the point, so 240.00 keeps the zero of 240.
    auto num = [](double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        std::string s = buf;
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
        return s;
    };
    // The clip square's 8 and 240 repeat the sky shape's corners by hand, so moving that shape in
    // make_shapes means changing them here too.
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!-- SPDX-License-Identifier: Zlib -->\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
        "  <title>Skydroppers</title>\n"
        "  <defs>\n"
        "    <linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        "      <stop offset=\"0\" stop-color=\"" + hex(SKY_TOP) + "\"/>\n"
        "      <stop offset=\"1\" stop-color=\"" + hex(SKY_BOTTOM) + "\"/>\n"
        "    </linearGradient>\n"
        "    <clipPath id=\"square\"><rect x=\"8\" y=\"8\" width=\"240\" height=\"240\" rx=\"" + num(CORNER) + "\"/></clipPath>\n"
        "  </defs>\n"
        "  <g clip-path=\"url(#square)\">\n";
    for (const Shape& s : icon_shapes()) {
        std::string e;
        switch (s.kind) {
        case Shape::sky:
            e = "<rect x=\"" + num(s.x0) + "\" y=\"" + num(s.y0) + "\" width=\"" + num(s.x1 - s.x0) + "\" height=\"" +
                num(s.y1 - s.y0) + "\" rx=\"" + num(CORNER) + "\" fill=\"url(#sky)\"/>";
            break;
        case Shape::box:
            e = "<rect x=\"" + num(s.x0) + "\" y=\"" + num(s.y0) + "\" width=\"" + num(s.x1 - s.x0) + "\" height=\"" +
                num(s.y1 - s.y0) + "\" fill=\"" + hex(s.colour) + "\"/>";
            break;
        case Shape::disc:
            e = "<circle cx=\"" + num(s.x0) + "\" cy=\"" + num(s.y0) + "\" r=\"" + num(s.x1) + "\" fill=\"" +
                hex(s.colour) + "\"/>";
            break;
        case Shape::stroke:
            e = "<line x1=\"" + num(s.x0) + "\" y1=\"" + num(s.y0) + "\" x2=\"" + num(s.x1) + "\" y2=\"" + num(s.y1) +
                "\" stroke=\"" + hex(s.colour) + "\" stroke-width=\"" + num(s.width) + "\" stroke-linecap=\"round\"/>";
            break;
        case Shape::ring:
            e = "<circle cx=\"" + num(s.x0) + "\" cy=\"" + num(s.y0) + "\" r=\"" + num(s.x1) + "\" fill=\"none\" stroke=\"" +
                hex(s.colour) + "\" stroke-width=\"" + num(s.width) + "\"/>";
            break;
        case Shape::dome:
            // The arc runs from the left end to the right; the sweep flag of 1 takes it over the
            // top rather than below.
            e = "<path d=\"M " + num(s.x0 - s.x1) + " " + num(s.y0) + " A " + num(s.x1) + " " + num(s.x1) + " 0 0 1 " +
                num(s.x0 + s.x1) + " " + num(s.y0) + "\" fill=\"none\" stroke=\"" + hex(s.colour) +
                "\" stroke-width=\"" + num(s.width) + "\"/>";
            break;
        }
        svg += "    " + e + "\n";
    }
    svg += "  </g>\n</svg>\n";
    return svg;
}
