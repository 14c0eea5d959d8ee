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

#include "platform/paths.h"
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

bool write_all(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `data` to a new file beside `path` and renames it over `path`, so a
// crash mid-save leaves either the old table or the new one, never half.
bool replace_file(const std::string& path, const std::string& data) {
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    ok = ok && write_all(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temp.c_str());
        return false;
    }
    // Make the rename itself durable, so a power cut cannot bring back the old table.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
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

void load_high_scores(const std::string& path) {
    high_scores.high_score_path = path;
    if (std::FILE* f = open_native(path, "ab")) std::fclose(f);  // creates an empty file when there is none
    std::FILE* f = open_native(path, "rb");
    if (!f) return;
    std::string text;
    char buffer[4096];
    size_t n;
    while (text.size() < MAX_FILE_BYTES && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    parse_high_scores(text, high_scores);
}

void save_high_scores() {
    if (high_scores.high_score_path.empty()) return;
    replace_file(native_path(high_scores.high_score_path), format_high_scores(high_scores));
}

int32_t enter_high_score(int32_t score) {
    if (score <= high_scores.entries[HIGH_SCORE_ENTRIES - 1].score) return 0;
    menu_dialog("High Score!", "Okay", 0, 0);
    const int32_t place = insert_high_score(high_scores, score, "");
    high_scores.entries[place - 1].name = text_entry(HIGH_SCORE_NAME_MAX, 0, TEXT_CENTRE, 72);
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
        if (confirmed()) break;
    }
    return -1;
}
