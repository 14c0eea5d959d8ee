// SPDX-License-Identifier: Zlib
// draw_circle against a plain per-pixel twin that tests every pixel of every
// row with atan2: circles, discs, ellipses and arcs over a table of radii,
// aspects, centres and angles must set exactly the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "platform/runtime_internal.h"
#include "platform/runtime.h"
#include "sanitized.h"

namespace {

constexpr uint32_t BG = 0xFF000000, INK = 0x80FF8040;
constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr float PI = std::numbers::pi_v<float>;
constexpr float FULL = 6.283185307179586f;

// The straightforward rasteriser: every pixel of every row inside the
// ellipse, its angle from atan2, the outline from the widths of the rows
// above and below.
void draw_circle_reference(Image* image, float x, float y, float r, uint32_t colour, float aspect, float start,
                           float end, bool filled) {
    auto plot = [&](int64_t px, int64_t py) {
        if (px >= 0 && py >= 0 && px < image->width && py < image->height)
            image->pixels[py * (image->pitch / 4) + px] = colour;
    };
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r) || !std::isfinite(aspect) ||
        !std::isfinite(start) || !std::isfinite(end))
        return;
    auto wrap_angle = [](double a) {
        a = std::fmod(a, TWO_PI);
        return a < 0.0 ? a + TWO_PI : a;
    };
    auto screen_angle = [](double dx, double dy) {
        double a = std::atan2(-dy, dx);
        if (a < 0.0) a += TWO_PI;
        return a;
    };
    double window_aspect = 1.0;
    if (const Image* w = window_framebuffer(); w && w->width > 0)
        window_aspect = static_cast<double>(w->height) / w->width * 4.0 / 3.0;
    const double asp = aspect == 0.0f ? window_aspect : std::fabs(static_cast<double>(aspect));
    const double radius = std::min(std::fabs(static_cast<double>(r)), double(1 << 20));
    double rx = radius, ry = radius * asp;
    if (asp > 1.0) {
        rx = radius / asp;
        ry = radius;
    }
    const int64_t cx = int64_t(std::nearbyint(x)), cy = int64_t(std::nearbyint(y));
    const double ex = rx + 0.5, ey = ry + 0.5;
    const int64_t h = static_cast<int64_t>(std::floor(ey));
    if (cy + h < 0 || cy - h >= image->height) return;
    const bool whole = (start == 0.0f && std::fabs(end - TWO_PI) < 1e-6) || std::fabs(double(end) - start) >= TWO_PI;
    const double a0 = wrap_angle(start);
    const double sweep = wrap_angle(double(end) - start);
    auto in_arc = [&](int64_t dx, int64_t dy) {
        if (whole || (dx == 0 && dy == 0)) return true;
        return wrap_angle(screen_angle(dx / ex, dy / ey) - a0) <= sweep;
    };
    auto half_width = [&](int64_t dy) -> int64_t {
        if (dy < -h || dy > h) return -1;
        const double q = 1.0 - (double(dy) * dy) / (ey * ey);
        return q < 0.0 ? -1 : static_cast<int64_t>(std::floor(ex * std::sqrt(q)));
    };
    for (int64_t dy = -h; dy <= h; ++dy) {
        const int64_t w = half_width(dy);
        if (w < 0) continue;
        const int64_t wa = half_width(dy - 1), wb = half_width(dy + 1);
        for (int64_t dx = -w; dx <= w; ++dx) {
            const bool edge = dx == -w || dx == w || std::llabs(dx) > wa || std::llabs(dx) > wb;
            if ((filled || edge) && in_arc(dx, dy)) plot(cx + dx, cy + dy);
        }
    }
}

struct Angles {
    float start, end;
};

// Whole turns, the quadrant boundaries from either side, start after end,
// start equal to end, turns beyond 2pi and below zero, and starts a float
// step apart from their ends.
const Angles ANGLES[] = {
    {0.0f, FULL},
    {0.0f, PI / 2},
    {0.0f, PI},
    {PI / 2, PI},
    {PI, 3 * PI / 2},
    {3 * PI / 2, FULL},
    {3 * PI / 2, PI / 2},
    {PI / 2, 3 * PI / 2},
    {PI / 2, 0.0f},
    {-PI / 4, PI / 4},
    {0.3f, 2.9f},
    {2.9f, 0.3f},
    {5.5f, 1.0f},
    {1.0f, 1.0f},
    {0.0f, 0.0f},
    {PI, PI},
    {1.0f, std::nextafter(1.0f, 0.0f)},
    {0.0f, std::nextafter(FULL, 0.0f)},
    {PI, PI + FULL},
    {-1.0f, 1.0f + FULL},
    {7.0f, 9.5f},
    {-7.0f, -2.0f},
    {std::atan2(1.0f, 1.0f), std::atan2(-1.0f, -1.0f)},
    {std::atan2(3.0f, 2.0f), std::atan2(-3.0f, 2.0f)},
    {0.0001f, PI - 0.0001f},
    {PI + 0.0001f, PI - 0.0001f},
};

const float RADII[] = {0.0f, 0.4f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 5.5f, 6.0f, 10.0f, 13.7f, 24.0f, 31.5f, 60.0f};
const float ASPECTS[] = {0.0f, 1.0f, 0.5f, 2.0f, 0.75f, 1.6f, -1.0f};

struct Centre {
    float x, y;
};
// Inside, on halves (rounded to even), off-centre fractions, and across every
// edge and corner of the image.
const Centre CENTRES[] = {{64.0f, 64.0f}, {63.5f, 64.5f}, {64.3f, 63.7f}, {2.0f, 60.0f},   {125.6f, 70.0f},
                          {60.0f, 0.4f},  {70.0f, 127.5f}, {-5.0f, -3.0f}, {130.0f, 131.0f}, {-40.0f, 64.0f}};

constexpr int SIZE = 128;

std::vector<uint32_t> pixels_of(const Image* image) {
    std::vector<uint32_t> out;
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) out.push_back(image->pixels[y * (image->pitch / 4) + x]);
    return out;
}

// Under sanitizers every STRIDE-th shape of a table is drawn: each value of
// every table still comes up, in fewer combinations.
constexpr int STRIDE = kSanitized ? 7 : 1;

// First differing pixel, or an empty string when the images agree.
std::string first_difference(const Image* got, const Image* want) {
    if (std::equal(got->pixels, got->pixels + got->height * (got->pitch / 4), want->pixels)) return "";
    const std::vector<uint32_t> a = pixels_of(got), b = pixels_of(want);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return "pixel " + std::to_string(i % SIZE) + "," + std::to_string(i / SIZE) + (a[i] == INK ? " set" : " unset");
    return "";
}

}  // namespace

TEST(CirclePixels, EveryShapeOfTheTableMatchesThePerPixelTwin) {
    Image* got = create_image(SIZE, SIZE, BG);
    Image* want = create_image(SIZE, SIZE, BG);
    int compared = 0, inked = 0, shape = 0;
    for (const Centre c : CENTRES)
        for (const float r : RADII)
            for (const float aspect : ASPECTS)
                for (const Angles a : ANGLES)
                    for (const bool filled : {false, true}) {
                        if (shape++ % STRIDE != 0) continue;
                        std::fill(got->pixels, got->pixels + got->height * (got->pitch / 4), BG);
                        std::fill(want->pixels, want->pixels + want->height * (want->pitch / 4), BG);
                        draw_circle(got, c.x, c.y, r, INK, aspect, a.start, a.end, filled);
                        draw_circle_reference(want, c.x, c.y, r, INK, aspect, a.start, a.end, filled);
                        const std::string diff = first_difference(got, want);
                        ASSERT_EQ(diff, "") << "centre " << c.x << "," << c.y << " r " << r << " aspect " << aspect
                                            << " angles " << a.start << ".." << a.end << (filled ? " filled" : "");
                        ++compared;
                        inked += std::count(got->pixels, got->pixels + got->height * (got->pitch / 4), INK) > 0;
                    }
    // Most shapes of the table put ink on the image, so the comparison is not
    // one of empty images.
    EXPECT_GT(inked, compared * 2 / 3);
    destroy_image(got);
    destroy_image(want);
}

TEST(CirclePixels, ArcsOfManyAnglesMatchThePerPixelTwin) {
    // Angles in small steps around the turn, so the start and end rays pass
    // through pixel centres of every octant.
    Image* got = create_image(SIZE, SIZE, BG);
    Image* want = create_image(SIZE, SIZE, BG);
    int shape = 0;
    for (int i = -8; i < 72; ++i)
        for (const int span : {1, 17, 36, 63, 71}) {
            const float start = float(i) * (PI / 32), end = start + float(span) * (PI / 36);
            for (const float r : {3.0f, 20.0f, 50.5f})
                for (const bool filled : {false, true}) {
                    if (shape++ % STRIDE != 0) continue;
                    std::fill(got->pixels, got->pixels + got->height * (got->pitch / 4), BG);
                    std::fill(want->pixels, want->pixels + want->height * (want->pitch / 4), BG);
                    draw_circle(got, 64.0f, 64.0f, r, INK, 1.0f, start, end, filled);
                    draw_circle_reference(want, 64.0f, 64.0f, r, INK, 1.0f, start, end, filled);
                    ASSERT_EQ(first_difference(got, want), "")
                        << "r " << r << " angles " << start << ".." << end << (filled ? " filled" : "");
                }
        }
    destroy_image(got);
    destroy_image(want);
}
