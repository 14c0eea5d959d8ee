// SPDX-License-Identifier: Zlib
// The rotate-and-scale blitter: coverage, refusals, the level rule, scaled text.
#include <cmath>
#include <numbers>

#include "uikit_test.h"

namespace {

constexpr float PI = std::numbers::pi_v<float>;

struct Bounds {
    int min_x = 1 << 30, max_x = -1, min_y = 1 << 30, max_y = -1, count = 0;
};

Bounds changed(const Image* img, uint32_t background) {
    Bounds b;
    for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x)
            if (img->pixels[y * img->pitch / 4 + x] != background) {
                b.min_x = std::min(b.min_x, x), b.max_x = std::max(b.max_x, x);
                b.min_y = std::min(b.min_y, y), b.max_y = std::max(b.max_y, y);
                ++b.count;
            }
    return b;
}

class Blit : public UiTest {
protected:
    Image* target = nullptr;
    Image* sprite = nullptr;
    void SetUp() override {
        UiTest::SetUp();
        target = create_image(200, 200, 0xFF000000);
        sprite = create_image(16, 18, 0xFFFFFFFF);
    }
    void TearDown() override {
        destroy_image(target);
        destroy_image(sprite);
        UiTest::TearDown();
    }
};

}  // namespace

TEST_F(Blit, UnscaledImageCoversItsRowsAndColumnsBottomRowLeftOut) {
    rotate_scale_blit(target, 100, 100, sprite, 1, 1, 0, 0, 255);
    const Bounds b = changed(target, 0xFF000000);
    EXPECT_EQ(b.min_y, 91);
    EXPECT_EQ(b.max_y, 108);
    EXPECT_EQ(b.min_x, 92);
    EXPECT_EQ(b.max_x, 107);
    EXPECT_EQ(b.count, 16 * 18);
}

TEST_F(Blit, ScalesCopyTheSourceStretched) {
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 18; ++y) sprite->pixels[y * sprite->pitch / 4 + x] = 0xFF0000FF;  // left half blue
    rotate_scale_blit(target, 100, 100, sprite, 2, 1, 0, 0, 255);
    const Bounds b = changed(target, 0xFF000000);
    EXPECT_EQ(b.max_x - b.min_x + 1, 32);
    EXPECT_EQ(target->pixels[100 * target->pitch / 4 + b.min_x], 0xFF0000FFu);
    EXPECT_EQ(target->pixels[100 * target->pitch / 4 + b.max_x], 0xFFFFFFFFu);
}

TEST_F(Blit, RowsClippedAtTheRightEdgeRunThroughTheLastColumn) {
    // Corners at x 187 and 203 on a 200-wide target: columns 188 to 199.
    rotate_scale_blit(target, 195, 100, sprite, 1, 1, 0, 0, 255);
    const Bounds b = changed(target, 0xFF000000);
    EXPECT_EQ(b.min_x, 188);
    EXPECT_EQ(b.max_x, 199);
    EXPECT_EQ(b.count, 12 * 18);
    for (int y = b.min_y; y <= b.max_y; ++y) EXPECT_EQ(target->pixels[y * target->pitch / 4 + 199], 0xFFFFFFFFu) << y;
}

TEST_F(Blit, ZeroOrNegativeScalesAndFarPolygonsDrawNothing) {
    const struct {
        int32_t cx, cy;
        float sx, sy;
    } cases[] = {{100, 100, 0, 1}, {100, 100, 1, -3}, {100, 100, 0, 0}, {100, -50, 1, 1},  {100, 260, 1, 1},
                 {-30, 100, 1, 1}, {230, 100, 1, 1},  {100, 100, 1e30f, 1e30f}};
    for (const auto& c : cases) {
        draw_line(target, 0, 0, 199, 199, 0xFF000000, LineKind::filled_box);
        rotate_scale_blit(target, c.cx, c.cy, sprite, c.sx, c.sy, 0, 0, 255);
        EXPECT_EQ(changed(target, 0xFF000000).count, 0) << c.cx << "," << c.cy << " " << c.sx << "x" << c.sy;
    }
}

TEST_F(Blit, NegativeAnglesTurnLikeTheirPositiveTwin) {
    for (int y = 0; y < 4; ++y) sprite->pixels[y * sprite->pitch / 4] = 0xFF00FF00;  // mark a corner
    Image* other = create_image(200, 200, 0xFF000000);
    rotate_scale_blit(target, 100, 100, sprite, 1.5f, 1, -PI / 2, 0, 255);
    rotate_scale_blit(other, 100, 100, sprite, 1.5f, 1, 3 * PI / 2, 0, 255);
    const Bounds b = changed(target, 0xFF000000);
    EXPECT_GT(b.count, 0);
    // 24 wide by 18 high, turned a quarter: 18 wide by 24 high, less the
    // columns the half-pixel rounding of the row ends takes.
    EXPECT_NEAR(b.max_x - b.min_x + 1, 17, 1);
    EXPECT_NEAR(b.max_y - b.min_y + 1, 24, 1);
    for (int i = 0; i < 200 * 200; ++i) {
        const int x = i % 200, y = i / 200;
        ASSERT_EQ(target->pixels[y * target->pitch / 4 + x], other->pixels[y * other->pitch / 4 + x]) << x << "," << y;
    }
    destroy_image(other);
}

TEST_F(Blit, KeyedSkipsKeyPixelsOfAnyAlpha) {
    sprite->pixels[0] = 0x00FF00FF;
    sprite->pixels[1] = 0x80FF00FF;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 16; ++x)
            if (x > 1 || y > 0) sprite->pixels[y * sprite->pitch / 4 + x] = 0xFFFF00FF;
    rotate_scale_blit(target, 100, 100, sprite, 1, 1, 0, -1, 255);
    EXPECT_EQ(changed(target, 0xFF000000).count, 0);
    rotate_scale_blit(target, 100, 100, sprite, 1, 1, 0, 0, 255);
    EXPECT_EQ(changed(target, 0xFF000000).count, 16 * 18);
}

TEST_F(Blit, LevelRuleDependsOnTheTargetAlpha) {
    const struct {
        uint32_t d, s;
        int32_t level;
        uint32_t expected;
    } cases[] = {
        {0xFF102030, 0xFFF0E0D0, 0, 0xFF102030},    // level 0 writes nothing
        {0x40102030, 0x12F0E0D0, 255, 0x12F0E0D0},  // 255 copies all four bytes
        {0x00102030, 0x34F0E0D0, 100, 0x34F0E0D0},  // transparent target: copy
        {0xFF000000, 0xFFFFFFFF, 128, 0xFF7F7F7F},  // opaque target: (128 d + 128 s) / 256
        {0xFF102030, 0x00F0E0D0, 64, 0xFF485058},   // (192 d + 64 s) / 256, alpha 255
        // A = 256*128, D = 128*128, T = 49152: RGB (D d + A s) / T, alpha T / 256 = 192
        {0x80000000, 0xFFFFFFFF, 128, 0xC0AAAAAA},
    };
    for (const auto& c : cases) {
        Image* t = create_image(40, 40, c.d);
        Image* s = create_image(16, 18, c.s);
        rotate_scale_blit(t, 20, 20, s, 1, 1, 0, 0, c.level);
        EXPECT_EQ(t->pixels[20 * t->pitch / 4 + 20], c.expected) << std::hex << c.d << " " << c.s << " " << c.level;
        destroy_image(t);
        destroy_image(s);
    }
}

TEST_F(Blit, ScaledTextLandsCentredOnTheWindowWithoutBars) {
    draw_line(nullptr, 0, 0, 479, 319, 0xFF000000, LineKind::filled_box);
    draw_text_scaled("AB", TEXT_CENTRE, TEXT_CENTRE, 2, 2, 0, 255);
    const Bounds b = changed(screen_image(), 0xFF000000);
    ASSERT_GT(b.count, 0);
    // 34 by 20 picture (16 * 2 + 2 wide) doubled, centred on (240, 160 + 2).
    EXPECT_NEAR((b.min_x + b.max_x) / 2.0, 240, 2);
    EXPECT_NEAR((b.min_y + b.max_y) / 2.0, 162, 2);
    EXPECT_NEAR(b.max_x - b.min_x + 1, 64, 2);  // the glyphs only: the one-pixel margins are key colour
    // Glyph colours arrive unblended (no bars underneath).
    EXPECT_EQ(pixel(225, 162) & 0xFFFFFF, (GLYPH_BASE | 11u) & 0xFFFFFF);
    draw_text_scaled("", 100, 100, 1, 1, 0, 255);  // nothing to draw, nothing breaks
}

TEST_F(Blit, ScaledTextKeepsTheLineAfterAFullLineEndingInABackslash) {
    const uint32_t b_rgb = (GLYPH_BASE | 12u) & 0xFFFFFF;  // glyph 11 of the test font, B
    const struct {
        std::string text;
        int lines;  // lines the picture holds: 20 rows each at scale 1
    } cases[] = {
        {std::string(80, 'A') + "\\B", 2},  // the backslash ends the full line; B opens the second
        {std::string(80, 'A') + "B", 2},     // the 81st character wraps
        {std::string(79, 'A') + "\\B", 2},
    };
    for (const auto& c : cases) {
        draw_line(nullptr, 0, 0, 479, 319, 0xFF000000, LineKind::filled_box);
        // A quarter as wide, full height: 1282 by 40 becomes 320 by 40.
        draw_text_scaled(c.text, TEXT_CENTRE, TEXT_CENTRE, 0.25, 1, 0, 255);
        const Bounds all = changed(screen_image(), 0xFF000000);
        EXPECT_NEAR(all.max_y - all.min_y + 1, 20 * c.lines - 2, 2) << c.text.size();
        int b_pixels = 0, b_top = 1 << 30;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 480; ++x)
                if ((pixel(x, y) & 0xFFFFFF) == b_rgb) ++b_pixels, b_top = std::min(b_top, y);
        EXPECT_GT(b_pixels, 0) << c.text.size();
        EXPECT_NEAR(b_top, all.min_y + 20, 2) << c.text.size();  // on the second line
    }
}
