// SPDX-License-Identifier: Zlib
// Where draw_text puts its cells: centring, line breaks, wrapping, case, and
// the highlight bar's rows.
#include "uikit_test.h"

namespace {

class Text : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        clear(0xFF000000);
    }
    static void clear(uint32_t c) { draw_line(nullptr, 0, 0, 479, 319, c, LineKind::filled_box); }
};

}  // namespace

TEST_F(Text, CellsFollowTheGridWithBreaksAndCentring) {
    const struct {
        const char* text;
        int32_t x, y;
        std::vector<std::tuple<int32_t, int32_t, char>> cells;  // where each glyph lands
    } cases[] = {
        {"AB", 4, 4, {{4, 4, 'A'}, {20, 4, 'B'}}},
        // After a backslash the line starts one cell right of the starting x.
        {"A\\B", 4, 4, {{4, 4, 'A'}, {20, 24, 'B'}}},
        {"A\\\\B", 40, 0, {{40, 0, 'A'}, {56, 40, 'B'}}},
        // Centred: (480 - 16 * 8) / 2 = 176.
        {"ABCDEFGH", TEXT_CENTRE, 10, {{176, 10, 'A'}, {288, 10, 'H'}}},
        // (480 - 16 * 9) / 2 = 168; the backslash counts.
        {"ABCD\\EFGH", TEXT_CENTRE, 10, {{168, 10, 'A'}, {184, 30, 'E'}}},
        // 31 characters: starts at -8 and the last wraps to x = 0 on the next line.
        {"0123456789012345678901234567890", TEXT_CENTRE, 50, {{8, 50, '1'}, {456, 50, '9'}, {0, 70, '0'}}},
        // Lower case draws the upper-case glyphs.
        {"sky", 0, 0, {{0, 0, 'S'}, {16, 0, 'K'}, {32, 0, 'Y'}}},
        // Characters outside the list advance without a glyph.
        {"A.:B", 0, 0, {{0, 0, 'A'}, {16, 0, 0}, {32, 0, 0}, {48, 0, 'B'}}},
    };
    for (const auto& c : cases) {
        clear(0xFF000000);
        EXPECT_EQ(draw_text(c.text, c.x, c.y, 255, 0), 0);
        for (const auto& [x, y, g] : c.cells) EXPECT_EQ(cell_glyph(x, y), g) << c.text << " at " << x << "," << y;
    }
}

TEST_F(Text, HighlightRowsHaveTheirAlphaAndBlendOverTheWindow) {
    const int32_t expected_alpha[16] = {50, 100, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 100, 50};
    ASSERT_NE(font.highlight, nullptr);
    for (int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(highlight_alpha(y), expected_alpha[y]) << y;
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(font.highlight->pixels[y * font.highlight->pitch / 4 + x],
                      uint32_t(expected_alpha[y]) << 24 | 0xFFFFFF);
    }
    // A blank with its bar on black: each channel moves alpha/256 of the way to white.
    draw_text(" ", 100, 100, 255, -1);
    EXPECT_EQ(pixel(100, 100), 0xD6313131u);  // 255*50/256 = 49.8 -> 49; A 255-41 = 214
    EXPECT_EQ(pixel(115, 102), 0xC1959595u);  // 149.4 -> 149; A 255 - 61.5 -> 193
    EXPECT_EQ(pixel(100, 116), 0xFF000000u);  // below the bar
    // Drawing again blends the bar in again: whiter each time.
    draw_text(" ", 100, 100, 255, -1);
    EXPECT_GT(pixel(108, 108) & 0xFF, 0x95u);
}

TEST_F(Text, GlyphsCoverTheirBarsAndLevelBlendsThem) {
    draw_text("A", 0, 0, 255, -1);
    EXPECT_EQ(cell_glyph(0, 0), 'A');
    EXPECT_EQ(pixel(5, 5), GLYPH_BASE | 11u);
    clear(0xFF000000);
    draw_text("A", 0, 0, 127, 0);  // half way: (0x40 * 128) >> 8 = 0x20
    EXPECT_EQ(pixel(5, 5), 0xFF200005u);
}

TEST_F(Text, AMissingFontLeavesOnlyTheBars) {
    load_font((dir / "nothing.bmp").string(), TEST_GLYPHS);
    ASSERT_EQ(font.glyphs.size(), 40u);
    draw_text("AB", 0, 0, 255, -1);
    EXPECT_EQ(pixel(4, 4), 0xC1959595u);  // the bar over black, no glyph
    EXPECT_EQ(pixel(4, 17), 0xFF000000u);
}

TEST_F(Text, TextFarOffTheWindowIsClippedNotDrawnElsewhere) {
    draw_text(std::string(5000, 'A'), 0, 300, 255, -1);  // wraps past the bottom
    draw_text("AB", -1000000, -1000000, 255, -1);
    EXPECT_EQ(cell_glyph(0, 300), 'A');
    EXPECT_EQ(pixel(0, 0), 0xFF000000u);
}
