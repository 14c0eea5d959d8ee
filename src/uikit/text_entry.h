// SPDX-License-Identifier: Zlib
// A modal one-line input field drawn with the bitmap font.
#pragma once

#include <cstdint>
#include <string>

// The 63 characters a player can type.
constexpr char TEXT_ENTRY_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890!";

// Lets the player type at most `max_len` characters, and returns the text once
// confirmed with at least `min_len`. (x, y) is the field's top-left; x may be
// TEXT_CENTRE.
std::string text_entry(int32_t max_len, int32_t min_len, int32_t x, int32_t y);
