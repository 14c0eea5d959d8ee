// SPDX-License-Identifier: Zlib
// Rotate-and-scale blitter: the transformed rectangle is scan-converted as a
// four-cornered polygon; along each row the source is stepped with integer
// steps and fractions counted in ten-thousandths, so the inner loop does no
// floating-point work.
#include "uikit/blit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "uikit/screen.h"
#include "uikit/text.h"

namespace {

// One corner of the transformed picture. x and y are a place in the target, u and v the source
// pixel that lands there. The blitter floors x and y to whole numbers, which lets Edge and the row
// loop compare rows with ==.
struct Corner {
    float x, y, u, v;
};

// Walks one flank of the polygon from the top corner down. The left and right flanks use the same
// code and differ only in direction: step -1 turns index -1 into 3, step +1 turns 4 into 0.
// current names the corner whose row triggers the next advance; x, u and v hold the values for the
// present row.
struct Edge {
    int step, wrap_test, wrap_to;
    int current = 0;
    float x = 0, u = 0, v = 0, dx = 0, du = 0, dv = 0;

    int after(int i) const {
        i += step;
        return i == wrap_test ? wrap_to : i;
    }

    // At a corner's row: skip corners on the same row, load the next side.
    void advance(const Corner* c) {
        int next = after(current);
        // Level sides have no height to divide by, so they are passed over. This ends only because
        // the polygon spans at least two different rows, which the caller checks first.
        while (c[next].y == c[current].y) {
            current = next;
            next = after(next);
        }
        // Restarting from the corner itself drops the rounding error gathered while stepping down
        // the previous side.
        x = c[current].x;
        u = c[current].u;
        v = c[current].v;
        const float h = c[next].y - c[current].y;
        if (h != 0) {
            dx = (c[next].x - c[current].x) / h;
            du = (c[next].u - c[current].u) / h;
            dv = (c[next].v - c[current].v) / h;
        }
        current = next;
    }
};

int32_t round_half_even(float v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Mixes s over d by level and ignores the alpha of s. The caller has already dropped level 0, so
// from line to line here level is 1 to 254 once 255 has returned.
uint32_t apply_level(uint32_t d, uint32_t s, uint32_t level) {
    if (level == 255) return s;
    const uint32_t da = d >> 24;
    if (da == 0) return s;
    uint32_t out = 0;
    // Opaque target: the weights add up to 256, so level 128 over 100 with 200 gives (128 * 100 +
    // 128 * 200) / 256 = 150.
    if (da == 255) {
        for (int sh = 0; sh < 24; sh += 8)
            out |= (((256 - level) * ((d >> sh) & 0xFF) + level * ((s >> sh) & 0xFF)) / 256) << sh;
        return out | 0xFF000000u;
    }
    // Partly transparent target: its weight shrinks with its alpha. For da 128 and level 128, a is
    // 32768, dd 16384 and t 49152, so s counts two thirds and the new alpha is 192. t cannot be
    // zero, as level is at least 1.
    const uint32_t a = 256 * level, dd = da * (256 - level), t = a + dd;
    for (int sh = 0; sh < 24; sh += 8) out |= ((dd * ((d >> sh) & 0xFF) + a * ((s >> sh) & 0xFF)) / t) << sh;
    return out | (t / 256) << 24;
}

}  // namespace

// Draws src centred on cx, cy, with angle in radians; a null dest means the screen. A nonzero
// keyed leaves the target untouched under key-coloured source pixels. Unusable input returns
// without drawing.
void rotate_scale_blit(Image* dest, int32_t cx, int32_t cy, const Image* src, float scale_x, float scale_y,
                       float angle, int32_t keyed, int32_t level) {
    if (!src || !src->pixels || src->width <= 0 || src->height <= 0) return;
    // NaN would pass the `<= 0` test below, so it has to be stopped here.
    if (!std::isfinite(scale_x) || !std::isfinite(scale_y) || !std::isfinite(angle)) return;
    level = std::clamp(level, 0, 255);
    if (level == 0) return;
    // No scale: nothing to draw. (Raised to 0.001, a flattened picture would
    // still leave a one-pixel line.)
    if (scale_x <= 0 || scale_y <= 0) return;
    scale_x = std::max(scale_x, 0.001f);
    scale_y = std::max(scale_y, 0.001f);

    int32_t width, height, pitch;
    uint32_t* pixels;
    if (dest) {
        width = dest->width;
        height = dest->height;
        pitch = dest->pitch;
        pixels = dest->pixels;
    } else {
        const ScreenInfo info = screen_info();
        width = info.width;
        height = info.height;
        pitch = info.pitch;
        pixels = screen_pixels();
    }
    if (!pixels) return;
    const float w = static_cast<float>(src->width), h = static_cast<float>(src->height);

    // The corners run in order around the rectangle, as Edge steps through them by index. They lie
    // around the origin so that the rotation turns the picture about its centre. u and v end at w
    // - 1 and h - 1, the last readable pixels.
    Corner c[4] = {{-w / 2 * scale_x, -h / 2 * scale_y, 0, 0},
                   {w / 2 * scale_x, -h / 2 * scale_y, w - 1, 0},
                   {w / 2 * scale_x, h / 2 * scale_y, w - 1, h - 1},
                   {-w / 2 * scale_x, h / 2 * scale_y, 0, h - 1}};
    if (angle != 0) {
        constexpr float two_pi = static_cast<float>(2 * std::numbers::pi);
        angle = std::fmod(angle, two_pi);  // the same as adding or taking 2 pi until in range
        while (angle < 0) angle += two_pi;
        while (angle >= two_pi) angle -= two_pi;
        const float ca = std::cos(angle), sa = std::sin(angle);
        for (Corner& k : c) {
            const float x = k.x * ca - k.y * sa, y = k.x * sa + k.y * ca;
            k.x = x;
            k.y = y;
        }
    }
    // A polygon this far out is a scale no window shows; refusing it keeps the
    // row loop and the integer conversions below in range.
    constexpr float far = 1 << 20;
    for (const Corner& k : c)
        if (!(std::fabs(k.x) < far && std::fabs(k.y) < far)) return;
    float min_y = 100000, max_y = -100000, min_x = 100000, max_x = -100000;
    // On a tie the lowest index wins. An unrotated picture gives top 0: the left edge goes 0 to 3,
    // the right skips level corner 1 and goes 1 to 2.
    int top = 0;
    for (int i = 0; i < 4; ++i) {
        c[i].x = std::floor(c[i].x + cx);
        c[i].y = std::floor(c[i].y + cy);
        if (c[i].y < min_y) {
            min_y = c[i].y;
            top = i;
        }
        max_y = std::max(max_y, c[i].y);
        min_x = std::min(min_x, c[i].x);
        max_x = std::max(max_x, c[i].x);
    }
    if (min_y == max_y || min_y >= height || max_y < 0 || min_x == max_x || min_x >= width || max_x < 0) return;

    Edge left{-1, -1, 3}, right{+1, 4, 0};
    left.current = right.current = top;
    const int32_t last_u = src->width - 1, last_v = src->height - 1;
    const auto row_of = [](uint32_t* base, int32_t p, int32_t y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(base) + static_cast<intptr_t>(y) * p);
    };
    // Starts at the top corner even above the target, so that both edges are stepped down to row 0
    // correctly. Stopping before max_y means no edge is asked for a side beyond the bottom corner.
    for (int32_t y = static_cast<int32_t>(min_y); y < max_y && y < height; ++y) {
        if (y == c[left.current].y) left.advance(c);
        if (y == c[right.current].y) right.advance(c);
        if (y >= 0) {
            // Whole positions become ties here and go to the even number: 10 to 20 fills columns
            // 10 to 19, while 11 to 21 fills 12 to 19.
            int32_t xs = round_half_even(left.x + 0.5f), xe = round_half_even(right.x - 0.5f);
            if (xs < width && xe >= 0 && xs != xe) {
                // Taken over the unclipped span, so clipping does not change the scale; the xs !=
                // xe test above keeps the divisor from being zero.
                const float su = (right.u - left.u) / static_cast<float>(xe - xs);
                const float sv = (right.v - left.v) / static_cast<float>(xe - xs);
                float u0, v0;
                if (xs >= 0) {
                    u0 = std::floor(left.u);
                    v0 = std::floor(left.v);
                } else {
                    // Skips the source part left of the target: with xs -5, su 0.5 and left.u 2,
                    // u0 is floor(4.5) = 4.
                    u0 = std::floor(std::fabs(static_cast<float>(xs)) * su + left.u);
                    v0 = std::floor(std::fabs(static_cast<float>(xs)) * sv + left.v);
                    xs = 0;
                }
                // Clipped at the target's edge: the row runs through its last column.
                if (xe > width) xe = width;
                // Source positions are kept inside the picture before every read.
                int32_t u = std::clamp(static_cast<int32_t>(std::clamp(u0, -1.0f, w)), 0, last_u);
                // The clamp as float comes first, because converting a float outside the integer
                // range is undefined.
                int32_t v = std::clamp(static_cast<int32_t>(std::clamp(v0, -1.0f, h)), 0, last_v);
                // Flooring keeps the fraction non-negative for backward steps too, so one carry
                // test serves both directions. su -0.25 splits into -1 and 7500: four columns move
                // -4 with three carries, -1 in total.
                const float fiu = std::floor(su), fiv = std::floor(sv);
                const int32_t iu = static_cast<int32_t>(std::clamp(fiu, -w, w));
                const int32_t iv = static_cast<int32_t>(std::clamp(fiv, -h, h));
                const int32_t fu = round_half_even((su - fiu) * 10000), fv = round_half_even((sv - fiv) * 10000);
                int32_t acc_u = 0, acc_v = 0;
                uint32_t* out = row_of(pixels, pitch, y);
                for (int32_t x = xs; x < xe; ++x) {
                    const uint32_t s = row_of(src->pixels, src->pitch, v)[u];
                    if (!(keyed && is_key_colour(s))) out[x] = apply_level(out[x], s, static_cast<uint32_t>(level));
                    u += iu;
                    acc_u += fu;
                    if (acc_u >= 10000) {
                        ++u;
                        acc_u -= 10000;
                    }
                    v += iv;
                    acc_v += fv;
                    if (acc_v >= 10000) {
                        ++v;
                        acc_v -= 10000;
                    }
                    u = std::clamp(u, 0, last_u);
                    v = std::clamp(v, 0, last_v);
                }
            }
        }
        // Must also run for rows above the target and rows with nothing to draw, or the edges
        // would fall behind y.
        left.x += left.dx;
        left.u += left.du;
        left.v += left.dv;
        right.x += right.dx;
        right.u += right.du;
        right.v += right.dv;
    }
}

// Measures the text, draws it into a temporary image, then blits that image to the screen centred
// on x, y. A backslash starts a new line, and a line wraps after 80 characters. Both passes must
// break lines alike, or the glyphs would not fit the image.
void draw_text_scaled(const std::string& text, int32_t x, int32_t y, double scale_x, double scale_y, float angle,
                      int32_t level) {
    constexpr int32_t line_cells = 80;
    int32_t lines = 1, widest = 0, cells = 0;
    for (char ch : text) {
        if (ch == '\\') {
            ++lines;
            cells = 0;
            continue;
        }
        if (cells == line_cells) {
            ++lines;
            cells = 0;
        }
        widest = std::max(widest, ++cells);
    }
    Image* image = create_image(16 * widest + 2, LINE_HEIGHT * lines, DEFAULT_IMAGE_COLOUR);
    if (!image) return;
    int32_t pen_x = 1, pen_y = 1;
    for (char ch : text) {
        const char c = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        // A backslash ends its line even when the line is full: a wrap before
        // it as well would skip a line the picture was not measured for.
        if (c == '\\') {
            pen_x = 1;
            pen_y += LINE_HEIGHT;
            continue;
        }
        // Tested before drawing, so exactly 80 characters open no empty line. The division hides
        // the one-pixel margin: 1 + 80 * 16 = 1281 still gives 80.
        if (pen_x / 16 >= line_cells) {
            pen_x = 0;
            pen_y += LINE_HEIGHT;
        }
        const size_t glyph = font.glyph_chars.find(c);
        if (glyph != std::string::npos && glyph < font.glyphs.size())
            put_image(image, pen_x, pen_y, font.glyphs[glyph], PutMode::transparent);
        // A character without a glyph still takes up its cell, as it did in the measuring pass.
        pen_x += 16;
    }
    if (x == TEXT_CENTRE) x = screen.half_width;
    if (y == TEXT_CENTRE) y = screen.half_height;
    // scale_y also moves the text down by its rounded value in pixels, 2 for a scale of 2.0. The
    // clamp keeps the integer conversion in range; a non-finite scale becomes 0 here and the
    // blitter then draws nothing.
    const double sy = std::isfinite(scale_y) ? std::clamp(scale_y, -1e6, 1e6) : 0.0;
    rotate_scale_blit(nullptr, x, y + static_cast<int32_t>(std::nearbyint(sy)), image, static_cast<float>(scale_x),
                      static_cast<float>(scale_y), angle, -1, level);
    destroy_image(image);
}
