// SPDX-License-Identifier: Zlib
#include "uikit/high_scores.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/user_files.h"
#include "uikit/dialog.h"
#include "uikit/input.h"
#include "platform/runtime.h"
#include "uikit/screen.h"
#include "uikit/text.h"
#include "uikit/text_entry.h"

HighScoreTable high_scores;

namespace {

// The table is 24 short lines; anything past this is not read.
constexpr size_t MAX_FILE_BYTES = 1 << 20;

bool blank(char c) { return c == ' ' || c == '\t'; }

// Consumes a line end (CR LF, CR or LF) at pos, if there is one.
bool take_line_end(std::string_view t, size_t& pos) {
    if (pos < t.size() && t[pos] == '\r') {
        ++pos;
        if (pos < t.size() && t[pos] == '\n') ++pos;
        return true;
    }
    if (pos < t.size() && t[pos] == '\n') {
        ++pos;
        return true;
    }
    return false;
}

// The value of one numeric item: its leading sign and digits, or with a
// decimal point the decimal number rounded to nearest, halves to even.
int32_t item_value(std::string_view item) {
    size_t i = 0;
    std::string number;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) number += item[i++];
    bool digits = false;
    while (i < item.size() && item[i] >= '0' && item[i] <= '9') {
        number += item[i++];
        digits = true;
    }
    if (i < item.size() && item[i] == '.') {
        number += item[i++];
        while (i < item.size() && item[i] >= '0' && item[i] <= '9') {
            number += item[i++];
            digits = true;
        }
    }
    if (!digits) return 0;
    const double v = std::nearbyint(std::strtod(number.c_str(), nullptr));
    return static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0));
}

int32_t read_score(std::string_view t, size_t& pos) {
    while (pos < t.size() && blank(t[pos])) ++pos;
    const size_t start = pos;
    while (pos < t.size() && t[pos] != ',' && t[pos] != '\r' && t[pos] != '\n' && !blank(t[pos])) ++pos;
    const int32_t value = item_value(t.substr(start, pos - start));
    if (pos < t.size() && blank(t[pos])) {
        while (pos < t.size() && blank(t[pos])) ++pos;
    }
    if (pos < t.size() && t[pos] == ',') ++pos;
    else take_line_end(t, pos);
    return value;
}

std::string read_line(std::string_view t, size_t& pos) {
    const size_t start = pos;
    while (pos < t.size() && t[pos] != '\r' && t[pos] != '\n') ++pos;
    std::string line(t.substr(start, pos - start));
    take_line_end(t, pos);
    return line;
}

}  // namespace

std::string format_high_scores(const HighScoreTable& table) {
    std::string out;
    for (const HighScoreEntry& e : table.entries) {
        out += e.score >= 0 ? " " + std::to_string(e.score) : std::to_string(e.score);
        out += "\r\n";
        out += e.name;
        out += "\r\n";
    }
    return out;
}

int32_t parse_high_scores(std::string_view text, HighScoreTable& table) {
    size_t pos = 0;
    int32_t read = 0;
    for (HighScoreEntry& e : table.entries) {
        if (pos >= text.size()) continue;  // past the end: the entry keeps its value
        e.score = read_score(text, pos);
        e.name = read_line(text, pos);
        ++read;
    }
    return read;
}

int32_t insert_high_score(HighScoreTable& table, int32_t score, const std::string& name) {
    if (score <= table.entries[HIGH_SCORE_ENTRIES - 1].score) return 0;
    int32_t p = 0;
    while (table.entries[p].score >= score) ++p;
    for (int32_t i = HIGH_SCORE_ENTRIES - 1; i > p; --i) table.entries[i] = std::move(table.entries[i - 1]);
    table.entries[p] = {score, name};
    return p + 1;
}

namespace {

// One line on stderr about the file per run: a file that could not be made
// or read at start-up will not take the save either.
bool g_file_reported = false;

}  // namespace

void load_high_scores(const std::string& path) {
    high_scores.high_score_path = path;
    g_file_reported = false;
    if (path.empty()) return;  // nowhere to keep them
    const std::string file = native_path(path);
    remove_stale_temporaries(file);
    // Created empty when missing. Not through a link, and without waiting
    // on a FIFO for a reader.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno != ELOOP && errno != ENXIO && errno != EISDIR) {
        std::fprintf(stderr, "skydroppers: cannot create the high-score file %s: %s\n", file.c_str(),
                     std::strerror(errno));
        g_file_reported = true;
    }
    std::string text, why;
    switch (read_regular_file(file, MAX_FILE_BYTES, text, why)) {
    case FileRead::ok: parse_high_scores(text, high_scores); break;
    case FileRead::missing: break;
    case FileRead::refused:
        if (!g_file_reported) std::fprintf(stderr, "skydroppers: high scores not read: %s %s\n", file.c_str(), why.c_str());
        g_file_reported = true;
        break;
    }
}

void save_high_scores() {
    if (high_scores.high_score_path.empty()) return;
    const std::string file = native_path(high_scores.high_score_path);
    if (!save_file_atomically(file, format_high_scores(high_scores)) && !g_file_reported)
        std::fprintf(stderr, "skydroppers: cannot save the high scores to %s: %s\n", file.c_str(), std::strerror(errno));
}

int32_t enter_high_score(int32_t score) {
    if (score <= high_scores.entries[HIGH_SCORE_ENTRIES - 1].score) return 0;
    menu_dialog("High Score!", "Okay", 0, 0);
    if (quit_requested()) return 0;
    const int32_t place = insert_high_score(high_scores, score, "");
    high_scores.entries[place - 1].name = text_entry(HIGH_SCORE_NAME_MAX, 0, TEXT_CENTRE, 72);
    // Saved at once, so that a game killed or closed later keeps this entry.
    save_high_scores();
    return -1;
}

int32_t show_high_scores() {
    Image* backdrop = screen.backdrop;
    if (backdrop)
        draw_line(backdrop, 0, 0, static_cast<float>(screen.screen_width), static_cast<float>(screen.screen_height),
                  0xFF000000u, LineKind::filled_box);
    for (;;) {
        lock_screen();
        if (backdrop) put_image(nullptr, 0, 0, backdrop, PutMode::blend, 20);
        draw_text(" High Scores ", TEXT_CENTRE, 4, 255, -1);
        for (int32_t i = 1; i <= HIGH_SCORE_ENTRIES; ++i) {
            const HighScoreEntry& e = high_scores.entries[i - 1];
            draw_text(" " + e.name + " [" + std::to_string(e.score) + "] ", TEXT_CENTRE, 20 * i + 24, 255, -1);
        }
        unlock_screen();
        sleep_ms(50);
        poll_mouse();
        poll_key();
        if (confirmed() || quit_requested()) break;
    }
    return -1;
}
