// SPDX-License-Identifier: Zlib
// The player's remembered settings: full screen, the window's scale and
// whether sound is on, in a small text file beside the high scores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t SETTINGS_MAX_SCALE = 16;
constexpr size_t SETTINGS_MAX_BYTES = 64 * 1024;
constexpr const char* SETTINGS_NAME = "settings.ini";

struct Settings {
    bool fullscreen = false;
    int32_t scale = 0;  // 0: the largest whole factor the desktop holds
    bool sound = true;

    bool operator==(const Settings&) const = default;
};

// Reads "key = value" lines (fullscreen, scale, sound; '#' or ';' start a
// comment, [sections] are ignored) over the defaults in `settings`. A line it
// cannot use leaves its setting at the default; `problem` then names the
// first such line and how many there were. False when there was a problem.
bool parse_settings(std::string_view text, Settings& settings, std::string& problem);
// The file's content for `settings`, which parse_settings reads back exactly.
std::string format_settings(const Settings& settings);
// Grows file content to exactly `length` bytes with comment lines, so that
// an in-place save need not cut the file; false when the content is longer
// or the length beyond what load_settings reads.
bool pad_settings(std::string& text, size_t length);

// The settings file in this user's folder, beside the high scores; "" when
// there is no per-user folder.
std::string settings_path();
// Reads the file at `path`: defaults when it is missing (or `path` is "");
// defaults for what is unusable in it, with one line on stderr, when it is
// broken, too large, not a regular file or unreadable. Never fails.
Settings load_settings(const std::string& path);
// Writes the file atomically; false (with a line on stderr) when it could not.
bool save_settings(const std::string& path, const Settings& settings);
// Writes `now` to `path` (when not "") only when it differs from the
// settings the session started with, so that a file the game could not use
// stays as it is unless the player changed something. True when written.
bool save_settings_if_changed(const std::string& path, const Settings& at_start, const Settings& now);
