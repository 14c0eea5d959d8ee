// SPDX-License-Identifier: Zlib
// File names as the game writes them ("data\font.bmp") turned into paths this
// system opens: the slashes of this system, and the game's data folder
// wherever it was found.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Every backslash becomes a slash, and a leading "data/" becomes data_dir().
std::string native_path(std::string_view game_path);

// fopen on the translated path.
std::FILE* open_native(std::string_view game_path, const char* mode);

// The folder that holds the game's media, with a trailing slash, found once
// (see find_data_dir). When no folder holds them, one line on stderr says
// where the game looked, and the answer is "data/".
const std::string& data_dir();
// False when no folder held the media (data_dir() then said so).
bool data_dir_found();

// When the game file is no readable regular file, one line on stderr names
// it and says why; false then. Silent when no data folder was found at all,
// which data_dir() reported already.
bool check_medium(std::string_view game_path);

// The data folder search, in order: `env_dir` ($SKY_DATA_DIR) when not
// empty; ./data when it holds font.bmp; data/ beside the executable; the
// installed ../share/games/skydroppers/data beside it. `exe_dir` is the
// executable's folder ("" when unknown). "" when none qualifies; `looked`
// then lists the places tried.
std::string find_data_dir(const char* env_dir, const std::string& exe_dir, std::string& looked);

// The folder the output plug-in (code) is loaded from, with a trailing
// slash: the program's own data folder, data/ beside the executable, else the
// installed ../share/games/skydroppers/data beside it, whichever is a folder
// (data/ beside it when neither is). Never ./data or $SKY_DATA_DIR unless one
// of them is that folder: anyone may leave files in a folder reached through
// the current directory. "" when `exe_dir` is "" (unknown).
std::string find_plugin_dir(const std::string& exe_dir);
// find_plugin_dir for the running program, found once.
const std::string& plugin_dir();
