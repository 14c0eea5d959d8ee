// SPDX-License-Identifier: Zlib
// Bitmap-font text: 16 by 18 glyphs on a 16 by 20 grid, upper case only, with
// an optional translucent white bar behind every cell.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/runtime.h"

constexpr int32_t TEXT_CENTRE = 10001;  // x (or y, for scaled text) that asks for centring
constexpr int32_t GLYPH_WIDTH = 16;
constexpr int32_t GLYPH_HEIGHT = 18;
constexpr int32_t LINE_HEIGHT = 20;
constexpr char GAME_GLYPHS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]!?";

struct FontState {
    std::string glyph_chars;     // the character list given to load_font
    std::vector<Image*> glyphs;  // one 16 by 18 image per character, in list order
    Image* highlight = nullptr;  // 16 by 16 bar drawn behind each cell
};

extern FontState font;

void load_font(const std::string& path, const std::string& chars);
// Draws `text` with its first cell's top-left at (x, y); x may be TEXT_CENTRE.
// A backslash starts a new line. Returns 0.
int32_t draw_text(const std::string& text, int32_t x, int32_t y, int32_t level, int32_t highlight);
void free_font();

// Alpha of highlight row y (0 to 15).
int32_t highlight_alpha(int32_t y);
// x where draw_text starts a centred string of `length` characters.
int32_t centred_text_x(int32_t length);
