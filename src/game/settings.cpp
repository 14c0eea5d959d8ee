// SPDX-License-Identifier: Zlib
#include "game/settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/user_files.h"

namespace {

constexpr size_t MAX_LINE = 256;

// The result is a view into the caller's text, so it lives no longer than that text. A carriage
// return is dropped only at the end; blanks inside stay.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Only `a` is folded to lower case, so `b` has to be lower case already: "YES" matches "yes", but
// "yes" would not match "YES".
bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

// `out` is written only on a match, so a bad value leaves the setting as it was.
bool parse_flag(std::string_view v, bool& out) {
    for (const char* yes : {"1", "yes", "on", "true"})
        if (equal_nocase(v, yes)) return out = true, true;
    for (const char* no : {"0", "no", "off", "false"})
        if (equal_nocase(v, no)) return out = false, true;
    return false;
}

bool parse_scale(std::string_view v, int32_t& out) {
    // Three digits at most keep `n` at 999 or below, so the sum cannot overflow. "016" is taken as
    // 16, while "0016" is refused for its length.
    if (v.empty() || v.size() > 3) return false;
    int32_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    if (n < 1 || n > SETTINGS_MAX_SCALE) return false;
    out = n;
    return true;
}

bool printable(std::string_view s) {
    // Read as unsigned, bytes of 128 and up pass, so UTF-8 text in a comment is accepted; as
    // signed chars they could be negative and fail the test.
    for (unsigned char c : s)
        if (c < 32 && c != '\t') return false;
    return true;
}

// Why the line cannot be used, or "" when it was taken.
std::string take_line(std::string_view line, Settings& settings) {
    // The carriage return goes before the length test, so a line of exactly 256 characters also
    // passes with Windows line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > MAX_LINE) return "too long";
    if (!printable(line)) return "not text";
    line = trim(line);
    if (line.empty() || line.front() == '#' || line.front() == ';') return {};
    if (line.front() == '[' && line.back() == ']') return {};
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return "no '='";
    // The split is at the first '=', so a second one stays in the value: "scale = 2 = 3" gives the
    // value "2 = 3", which parse_scale refuses.
    const std::string_view key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (equal_nocase(key, "fullscreen")) return parse_flag(value, settings.fullscreen) ? "" : "bad fullscreen value";
    if (equal_nocase(key, "sound")) return parse_flag(value, settings.sound) ? "" : "bad sound value";
    if (equal_nocase(key, "scale"))
        return parse_scale(value, settings.scale) ? "" : "scale must be 1 to " + std::to_string(SETTINGS_MAX_SCALE);
    return "unknown key";
}

}  // namespace

// Lines are applied as they come: a repeated key takes its last good value, and a bad line undoes
// nothing set before it.
bool parse_settings(std::string_view text, Settings& settings, std::string& problem) {
    problem.clear();
    int bad = 0, number = 0;
    while (!text.empty()) {
        ++number;
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline has to be taken whole: `npos + 1` wraps to 0, which would
        // remove nothing and loop for ever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const std::string why = take_line(line, settings);
        if (why.empty()) continue;
        if (bad++ == 0) problem = "line " + std::to_string(number) + ": " + why;
    }
    // The first bad line is already named, so three bad lines end in "(and 2 more lines)".
    if (bad > 1) problem += " (and " + std::to_string(bad - 1) + " more lines)";
    return bad == 0;
}

std::string format_settings(const Settings& settings) {
    std::string out = "# Skydroppers settings, written by the game\n";
    out += std::string("fullscreen = ") + (settings.fullscreen ? "yes" : "no") + "\n";
    // parse_scale refuses 0, so that value is expressed by leaving the line out, and reading the
    // file back keeps the default 0.
    if (settings.scale > 0) out += "scale = " + std::to_string(settings.scale) + "\n";
    out += std::string("sound = ") + (settings.sound ? "on" : "off") + "\n";
    return out;
}

bool pad_settings(std::string& text, size_t length) {
    if (text.size() > length || length > SETTINGS_MAX_BYTES) return false;
    while (text.size() < length) {
        // "#", blanks and a line end, each line within MAX_LINE; a single
        // byte left is an empty line.
        const size_t line = std::min(length - text.size(), MAX_LINE);
        // The newline counts in `line`: 300 missing bytes become a line of 256 (a '#', 254 blanks,
        // the newline) and one of 44.
        if (line >= 2) text += "#" + std::string(line - 2, ' ') + "\n";
        else text += "\n";
    }
    return true;
}

std::string settings_path() {
    // Without a per-user folder the settings are not kept (the score file's
    // message already says why); the game then starts with the defaults.
    const std::string dir = user_data_dir();
    // No separator is added here, so the folder's name has to end in one.
    return dir.empty() ? std::string() : dir + SETTINGS_NAME;
}

Settings load_settings(const std::string& path) {
    Settings settings;
    if (path.empty()) return settings;
    std::string bytes, why;
    // One byte more than allowed tells a file that is too large.
    switch (read_regular_file(path, SETTINGS_MAX_BYTES + 1, bytes, why)) {
        case FileRead::missing: return settings;
        case FileRead::refused:
            std::fprintf(stderr, "skydroppers: %s: %s; default settings\n", path.c_str(), why.c_str());
            return settings;
        case FileRead::ok: break;
    }
    if (bytes.size() > SETTINGS_MAX_BYTES) {
        std::fprintf(stderr, "skydroppers: %s: larger than %zu bytes; default settings\n", path.c_str(),
                     SETTINGS_MAX_BYTES);
        return settings;
    }
    std::string problem;
    // The good lines of a partly bad file stay in force, so `settings` is returned either way.
    if (!parse_settings(bytes, settings, problem))
        std::fprintf(stderr, "skydroppers: %s: %s; default for what it sets\n", path.c_str(), problem.c_str());
    return settings;
}

bool save_settings_if_changed(const std::string& path, const Settings& at_start, const Settings& now) {
    // False also covers having nothing to write, so it does not by itself mean a failed save.
    return !path.empty() && !(now == at_start) && save_settings(path, now);
}

bool save_settings(const std::string& path, const Settings& settings) {
    if (save_file_atomically(path, format_settings(settings), pad_settings)) return true;
    std::fprintf(stderr, "skydroppers: cannot save %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}
