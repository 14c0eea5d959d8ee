// SPDX-License-Identifier: Zlib
#include "uikit/text.h"

#include <cmath>
#include <cstdlib>

#include "uikit/screen.h"

// Draws text from glyph images cut out of one bitmap strip, with an optional translucent bar
// behind the cells. load_font has to run before draw_text can show glyphs, and both rely on a
// glyph's index equalling its character's position in glyph_chars. Wrapping and centring use the
// width in the shared screen record, so that must be set first.
FontState font;

int32_t highlight_alpha(int32_t y) {
    const int32_t d = static_cast<int32_t>(std::floor(std::fabs(y - 7.5)));
    // Rows 2 to 13 get 150 and the edges fade: row 1 has d = 6 and alpha 100, row 0 has d = 7 and
    // alpha 50, mirrored in rows 14 and 15.
    return d <= 5 ? 150 : 400 - 50 * d;
}

int32_t centred_text_x(int32_t length) {
    // Ten characters on a 640-pixel window start at (640 - 160) / 2 = 240.
    return static_cast<int32_t>(std::nearbyint((screen.screen_width - 16.0 * length) / 2.0));
}

void free_font() {
    for (Image* g : font.glyphs) destroy_image(g);
    font.glyphs.clear();
    destroy_image(font.highlight);
    font.highlight = nullptr;
}

void load_font(const std::string& path, const std::string& chars) {
    free_font();
    font.glyph_chars = chars;
    const int32_t n = static_cast<int32_t>(chars.size());
    Image* sheet = create_image(GLYPH_WIDTH * n, GLYPH_HEIGHT, DEFAULT_IMAGE_COLOUR);
    load_bmp(path.c_str(), sheet);
    font.glyphs.reserve(chars.size());
    for (int32_t i = 0; i < n; ++i) {
        Image* glyph = create_image(GLYPH_WIDTH, GLYPH_HEIGHT, DEFAULT_IMAGE_COLOUR);
        get_rect(sheet, GLYPH_WIDTH * i, 0, GLYPH_WIDTH * i + GLYPH_WIDTH - 1, GLYPH_HEIGHT - 1, glyph);
        font.glyphs.push_back(glyph);
    }
    destroy_image(sheet);
    font.highlight = create_image(16, 16, DEFAULT_IMAGE_COLOUR);
    for (int32_t y = 0; y < 16; ++y)
        draw_line(font.highlight, 0, static_cast<float>(y), 15, static_cast<float>(y),
                  static_cast<uint32_t>(highlight_alpha(y)) << 24 | 0x00FFFFFFu);
}

int32_t draw_text(const std::string& text, int32_t x, int32_t y, int32_t level, int32_t highlight) {
    if (x == TEXT_CENTRE) x = centred_text_x(static_cast<int32_t>(text.size()));
    // 64-bit pen: a text of any length moves it without overflow.
    int64_t pen_x = x, pen_y = y;
    for (char ch : text) {
        const char c = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        if (pen_x + 16 > screen.screen_width) {
            pen_x = 0;
            pen_y += LINE_HEIGHT;
        }
        if (c == '\\') {
            pen_x = x;
            pen_y += LINE_HEIGHT;
        } else if (pen_y < (int64_t{1} << 30)) {
            // The limit on pen_y and the wrap at the right edge keep both values within 32 bits.
            const auto px = static_cast<int32_t>(pen_x), py = static_cast<int32_t>(pen_y);
            if (highlight && font.highlight) put_image(nullptr, px, py, font.highlight, PutMode::alpha);
            // A character not in the list, such as the space with GAME_GLYPHS, gets the bar alone
            // and still takes up a cell.
            const size_t glyph = font.glyph_chars.find(c);
            if (glyph != std::string::npos && glyph < font.glyphs.size())
                put_image(nullptr, px, py, font.glyphs[glyph], PutMode::blend, level);
        }
        pen_x += GLYPH_WIDTH;
    }
    return 0;
}
