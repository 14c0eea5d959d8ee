// SPDX-License-Identifier: Zlib
// The playfield picture: a daytime sky, a few clouds, far hills and the
// ground strip at the bottom where the troopers land (y 310 to 319) and the
// cannon stands.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "picture.h"

namespace {

constexpr int W = 480, H = 320;
constexpr int GRASS_TOP = 304;  // troopers stand on y 310..319; the cannon's base reaches 319

struct Rgb {
    double r, g, b;
};

Rgb unpack(uint32_t c) { return {double(c >> 16 & 0xFF), double(c >> 8 & 0xFF), double(c & 0xFF)}; }

uint32_t pack(Rgb c) {
    auto ch = [](double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); };
    uint32_t out = ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
    if (out == 0xFF00FF) out = 0xFE00FF;  // never the key colour
    return out;
}

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Small deterministic noise, so every build draws the same picture.
double noise(int x, int y) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
}

double smoothstep(double a, double b, double x) {
    const double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Soft-edged cloud made of overlapping puffs; 0 outside, 1 in its core.
double cloud(double x, double y, double cx, double cy, double size) {
    const double puffs[][3] = {{0, 0, 1.0}, {-0.9, 0.25, 0.7}, {0.9, 0.2, 0.75}, {-0.4, -0.35, 0.65}, {0.45, -0.3, 0.6}};
    double best = 0;
    for (const auto& p : puffs) {
        const double dx = (x - (cx + p[0] * size)) / (p[2] * size);
        const double dy = (y - (cy + p[1] * size * 0.6)) / (p[2] * size * 0.6);
        best = std::max(best, 1.0 - smoothstep(0.7, 1.0, std::sqrt(dx * dx + dy * dy)));
    }
    return best;
}

}  // namespace

Picture draw_background() {
    Picture pic(W, H, 0);
    const Rgb zenith = unpack(0x3466B0), horizon = unpack(0xB8DDF4);
    const Rgb hill_far = unpack(0x7F9FBF), hill_near = unpack(0x5E8A6A);
    const Rgb grass = unpack(0x3E7A32), grass_light = unpack(0x5C9A44);
    const Rgb earth = unpack(0x5C3E24), earth_dark = unpack(0x3F2A18);
    const Rgb white = unpack(0xFFFFFF), sun = unpack(0xFFF4C8);
    const double clouds[][3] = {{70, 70, 26}, {205, 46, 20}, {330, 92, 30}, {430, 40, 18}, {140, 150, 16}, {395, 170, 22}};

    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const double fx = x, fy = y;
            Rgb c = mix(zenith, horizon, std::pow(fy / GRASS_TOP, 1.4));
            // A low sun glow on the upper left.
            const double sd = std::hypot(fx - 60, fy - 40);
            c = mix(c, sun, 0.35 * (1.0 - smoothstep(0, 90, sd)));
            c = mix(c, sun, 0.9 * (1.0 - smoothstep(12.5, 14.5, sd)));
            for (const auto& k : clouds) {
                const double t = cloud(fx, fy, k[0], k[1], k[2]);
                if (t > 0) c = mix(c, mix(white, horizon, 0.25 * (fy - k[1] + k[2]) / (2 * k[2])), 0.85 * t);
            }
            // Two ranges of hills towards the horizon.
            const double far_top = 250 - 18 * std::sin(fx / 57.0) - 10 * std::sin(fx / 23.0 + 1.3);
            const double near_top = 280 - 12 * std::sin(fx / 41.0 + 2.0) - 6 * std::sin(fx / 13.0);
            if (fy >= far_top) c = mix(c, hill_far, std::min(1.0, (fy - far_top + 1) / 2.0));
            if (fy >= near_top) c = mix(c, hill_near, std::min(1.0, (fy - near_top + 1) / 2.0));
            // The ground: a grass edge over earth along the bottom of the field.
            if (y >= GRASS_TOP) {
                const double n = noise(x, y);
                if (y < GRASS_TOP + 4) {
                    c = mix(grass, grass_light, n * 0.6 + (y == GRASS_TOP ? 0.4 : 0.0));
                } else {
                    c = mix(earth, earth_dark, 0.25 + 0.5 * n + 0.03 * (y - GRASS_TOP - 4));
                }
            }
            pic.at(x, y) = pack(c);
        }
    // Blades of grass poking above the edge.
    for (int x = 0; x < W; x += 3) {
        const int h = 1 + int(noise(x, 7) * 3);
        for (int k = 1; k <= h; ++k) pic.at(x, GRASS_TOP - k) = pack(grass);
    }
    return pic;
}
