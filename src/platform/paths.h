// SPDX-License-Identifier: Zlib
// File names as the game writes them ("data\font.bmp") turned into paths this
// system opens ("data/font.bmp").
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Every backslash becomes a slash; nothing else changes.
std::string native_path(std::string_view game_path);

// fopen on the translated path.
std::FILE* open_native(std::string_view game_path, const char* mode);
