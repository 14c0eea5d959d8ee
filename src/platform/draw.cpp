// SPDX-License-Identifier: Zlib
// Lines, boxes, circles, arcs and pixels. Colours are stored unchanged;
// coordinates are rounded to the nearest pixel, halves to even.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/runtime_internal.h"
#include "platform/runtime.h"

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
// Beyond this a coordinate is clipped before it is rasterised.
constexpr double RASTER_LIMIT = 1 << 20;

// The last point drawn: a line's end, a circle's centre, a pixel.
double last_x = 0.0, last_y = 0.0;

struct Target {
    Image* image;
    bool ok() const { return image && image->pixels; }
    void plot(int64_t x, int64_t y, uint32_t colour) const {
        if (x >= 0 && y >= 0 && x < image->width && y < image->height)
            image_row(image, static_cast<int32_t>(y))[x] = colour;
    }
    void span(int64_t y, int64_t xa, int64_t xb, uint32_t colour) const {
        if (y < 0 || y >= image->height) return;
        xa = std::max<int64_t>(xa, 0);
        xb = std::min<int64_t>(xb, image->width - 1);
        if (xa <= xb) std::fill(image_row(image, static_cast<int32_t>(y)) + xa, image_row(image, static_cast<int32_t>(y)) + xb + 1, colour);
    }
};

Target resolve(Image* target) { return {target ? target : window_framebuffer()}; }

void finish(const Target& t) {
    if (t.image == window_framebuffer()) window_drawn();
}

int64_t to_pixel(double v) { return static_cast<int64_t>(std::nearbyint(v)); }

// Cuts the segment to the box [lo, hi] on both axes (Liang-Barsky); false
// when nothing of it is inside.
bool clip_segment(double& x1, double& y1, double& x2, double& y2, double lo_x, double lo_y, double hi_x, double hi_y) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = x2 - x1, dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - lo_x, hi_x - x1, y1 - lo_y, hi_y - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return false;
        } else {
            const double r = q[i] / p[i];
            if (p[i] < 0.0) t0 = std::max(t0, r);
            else t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) return false;
    const double nx1 = x1 + t0 * dx, ny1 = y1 + t0 * dy;
    x2 = x1 + t1 * dx;
    y2 = y1 + t1 * dy;
    x1 = nx1;
    y1 = ny1;
    return true;
}

// Bresenham, both ends included; `pattern` is consumed from bit 15 on, one bit
// per pixel, and carries over to the next segment of a box.
void line_pixels(const Target& t, double fx1, double fy1, double fx2, double fy2, uint32_t colour, uint16_t style,
                 int& bit) {
    if (!std::isfinite(fx1) || !std::isfinite(fy1) || !std::isfinite(fx2) || !std::isfinite(fy2)) return;
    const double margin = 2.0;
    if (!clip_segment(fx1, fy1, fx2, fy2, -margin, -margin, t.image->width + margin, t.image->height + margin))
        return;
    int64_t x = to_pixel(fx1), y = to_pixel(fy1);
    const int64_t xe = to_pixel(fx2), ye = to_pixel(fy2);
    const int64_t dx = std::llabs(xe - x), dy = -std::llabs(ye - y);
    const int64_t sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        if (style & (0x8000 >> bit)) t.plot(x, y, colour);
        bit = (bit + 1) & 15;
        if (x == xe && y == ye) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

double window_aspect() {
    const Image* w = window_framebuffer();
    if (!w || w->width <= 0) return 1.0;
    return static_cast<double>(w->height) / w->width * 4.0 / 3.0;
}

// Angle of (dx, dy) counter-clockwise on screen from the rightward direction, in [0, 2pi).
double screen_angle(double dx, double dy) {
    double a = std::atan2(-dy, dx);
    if (a < 0.0) a += TWO_PI;
    return a;
}

double wrap_angle(double a) {
    a = std::fmod(a, TWO_PI);
    return a < 0.0 ? a + TWO_PI : a;
}

// Which pixels of an ellipse belong to the arc from `start` to `end`. A pixel
// (dx, dy) from the centre belongs when the angle of (dx / ex, dy / ey), taken
// counter-clockwise from start, is at most the sweep. Away from the start and
// end rays the signs of two cross products decide that; within a hair of
// either ray the angle itself is compared, so pixels on the rays land exactly
// as the angle comparison puts them.
class ArcTest {
public:
    ArcTest(float start, float end, double ex, double ey)
        : whole_((start == 0.0f && std::fabs(end - TWO_PI) < 1e-6) || std::fabs(double(end) - start) >= TWO_PI),
          ex_(ex),
          ey_(ey) {
        if (whole_) return;
        a0_ = wrap_angle(start);
        sweep_ = wrap_angle(double(end) - start);
        start_x_ = std::cos(a0_);
        start_y_ = std::sin(a0_);
        end_x_ = std::cos(a0_ + sweep_);
        end_y_ = std::sin(a0_ + sweep_);
        wide_ = sweep_ > std::numbers::pi;
    }

    bool whole() const { return whole_; }

    bool contains(int64_t dx, int64_t dy) const {
        if (whole_ || (dx == 0 && dy == 0)) return true;
        // (dx / ex, dy / ey) scaled by ex * ey, which keeps its direction;
        // upward on screen is positive here, as the angles count.
        const double ux = double(dx) * ey_, uy = -double(dy) * ex_;
        const double from_start = start_x_ * uy - start_y_ * ux;  // > 0: counter-clockwise of start
        const double from_end = end_x_ * uy - end_y_ * ux;        // < 0: clockwise of end
        // The rounding of both products is far below this band.
        const double band = 1e-9 * (std::fabs(ux) + std::fabs(uy));
        if (std::fabs(from_start) <= band || std::fabs(from_end) <= band)
            return wrap_angle(screen_angle(dx / ex_, dy / ey_) - a0_) <= sweep_;
        // More than half a turn: everything but the part clockwise of start and
        // counter-clockwise of end.
        return wide_ ? (from_start > 0.0 || from_end < 0.0) : (from_start > 0.0 && from_end < 0.0);
    }

private:
    bool whole_;
    double ex_, ey_;
    double a0_ = 0.0, sweep_ = 0.0;
    double start_x_ = 0.0, start_y_ = 0.0, end_x_ = 0.0, end_y_ = 0.0;
    bool wide_ = false;
};

}  // namespace

void draw_line(Image* target, float x1, float y1, float x2, float y2, uint32_t colour, LineKind kind, uint16_t style,
               int32_t coords) {
    const Target t = resolve(target);
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (coords & 2) {
        ax += last_x;
        ay += last_y;
    }
    if (coords & 1) {
        bx += ax;
        by += ay;
    }
    last_x = bx;
    last_y = by;
    if (!t.ok()) return;
    int bit = 0;
    switch (kind) {
        case LineKind::line: line_pixels(t, ax, ay, bx, by, colour, style, bit); break;
        case LineKind::box:
            line_pixels(t, ax, ay, bx, ay, colour, style, bit);
            line_pixels(t, bx, ay, bx, by, colour, style, bit);
            line_pixels(t, bx, by, ax, by, colour, style, bit);
            line_pixels(t, ax, by, ax, ay, colour, style, bit);
            break;
        case LineKind::filled_box: {
            if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) break;
            const double lim = RASTER_LIMIT;
            int64_t xa = to_pixel(std::clamp(std::min(ax, bx), -lim, lim));
            int64_t xb = to_pixel(std::clamp(std::max(ax, bx), -lim, lim));
            int64_t ya = to_pixel(std::clamp(std::min(ay, by), -lim, lim));
            int64_t yb = to_pixel(std::clamp(std::max(ay, by), -lim, lim));
            ya = std::max<int64_t>(ya, 0);
            yb = std::min<int64_t>(yb, t.image->height - 1);
            for (int64_t y = ya; y <= yb; ++y) t.span(y, xa, xb, colour);
            break;
        }
    }
    finish(t);
}

void draw_circle(Image* target, float x, float y, float r, uint32_t colour, float aspect, float start, float end,
                 bool filled) {
    const Target t = resolve(target);
    last_x = x;
    last_y = y;
    if (!t.ok() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r) || !std::isfinite(aspect) ||
        !std::isfinite(start) || !std::isfinite(end))
        return;
    double asp = aspect == 0.0f ? window_aspect() : std::fabs(static_cast<double>(aspect));
    const double radius = std::min(std::fabs(static_cast<double>(r)), RASTER_LIMIT);
    double rx = radius, ry = radius * asp;
    if (asp > 1.0) {
        rx = radius / asp;
        ry = radius;
    }
    const int64_t cx = to_pixel(x), cy = to_pixel(y);
    // Pixel centres within half a pixel of the ellipse count as inside it.
    const double ex = rx + 0.5, ey = ry + 0.5;
    // ex, ey and the half widths below are never negative, so conversion
    // rounds them down.
    const int64_t h = static_cast<int64_t>(ey);
    if (cy + h < 0 || cy - h >= t.image->height) return;

    const ArcTest arc(start, end, ex, ey);
    // Half width of the row dy from the centre; -1 when the row is outside.
    auto half_width = [&](int64_t dy) -> int64_t {
        if (dy < -h || dy > h) return -1;
        const double q = 1.0 - (double(dy) * dy) / (ey * ey);
        return q < 0.0 ? -1 : static_cast<int64_t>(ex * std::sqrt(q));
    };
    // Draws the pixels dx in [lo, hi] of the row dy that the arc contains, at
    // most one pixel off the image on either side.
    auto run = [&](int64_t dy, int64_t lo, int64_t hi) {
        lo = std::max<int64_t>(lo, -cx - 1);
        hi = std::min<int64_t>(hi, t.image->width - cx);
        if (arc.whole()) {
            t.span(cy + dy, cx + lo, cx + hi, colour);
            return;
        }
        for (int64_t dx = lo; dx <= hi; ++dx)
            if (arc.contains(dx, dy)) t.plot(cx + dx, cy + dy, colour);
    };
    const int64_t ya = std::max<int64_t>(-h, -cy - 1), yb = std::min<int64_t>(h, t.image->height - cy);
    int64_t above = half_width(ya - 1), w = half_width(ya);
    for (int64_t dy = ya; dy <= yb; ++dy) {
        const int64_t below = half_width(dy + 1);
        if (w >= 0) {
            if (filled) {
                run(dy, -w, w);
            } else {
                // The outline is every pixel of the ellipse with a neighbour
                // outside it: the ends of the row, and whatever reaches past
                // the narrower of the rows above and below.
                const int64_t inner = std::min(std::min(above, below) + 1, w);
                if (inner == 0) {
                    run(dy, -w, w);
                } else {
                    run(dy, -w, -inner);
                    run(dy, inner, w);
                }
            }
        }
        above = w;
        w = below;
    }
    finish(t);
}

void set_pixel(Image* target, float x, float y, uint32_t colour) {
    const Target t = resolve(target);
    last_x = x;
    last_y = y;
    if (!t.ok() || !std::isfinite(x) || !std::isfinite(y)) return;
    t.plot(to_pixel(std::clamp<double>(x, -1, 1e9)), to_pixel(std::clamp<double>(y, -1, 1e9)), colour);
    finish(t);
}
