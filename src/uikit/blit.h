// SPDX-License-Identifier: Zlib
// Rotate-and-scale blitter and the scaled text built on it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime.h"

// Draws `src` rotated by `angle` (radians) about its centre and scaled, with
// its centre at (cx, cy) on `dest` (nullptr = the window's framebuffer).
// keyed non-zero skips source pixels whose RGB is FF00FF; level 0 to 255.
void rotate_scale_blit(Image* dest, int32_t cx, int32_t cy, const Image* src, float scale_x,
                       float scale_y, float angle, int32_t keyed, int32_t level);

// Renders `text` with the bitmap font (no bars) and blits it centred on
// (x, y), each of which may be TEXT_CENTRE for the window's centre.
void draw_text_scaled(const std::string& text, int32_t x, int32_t y, double scale_x, double scale_y,
                      float angle, int32_t level);
