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
#include <vector>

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

std::string_view high_scores_intact_part(std::string_view text) {
    // Entry by entry as the reader takes them; the first one holding a
    // damaged byte ends the part, and so does the twelfth.
    size_t pos = 0;
    for (int32_t i = 0; i < HIGH_SCORE_ENTRIES && pos < text.size(); ++i) {
        const size_t start = pos;
        read_score(text, pos);
        read_line(text, pos);
        if (high_scores_damaged(text.substr(start, pos - start))) return text.substr(0, start);
    }
    return text.substr(0, pos);
}

bool pad_high_scores(std::string& text, size_t length) {
    // Blanks after the last score, before its line end: the reader skips
    // them, so the table reads the same.
    if (text.size() > length || text.size() < 4) return false;
    const size_t last_line = text.rfind("\r\n", text.size() - 3);
    if (last_line == std::string::npos) return false;
    text.insert(last_line, length - text.size(), ' ');
    return true;
}

bool high_scores_damaged(std::string_view text) {
    // The file is text: its lines hold digits, signs, blanks and the names
    // typed in, which take printable characters only.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n') return true;
    }
    return false;
}

HighScoreTable merge_high_scores(const HighScoreTable& stored, const HighScoreTable& own) {
    struct Ranked {
        const HighScoreEntry* entry;
        int32_t order;  // stored entries first, then the game's own new ones
    };
    std::vector<Ranked> all;
    bool matched[HIGH_SCORE_ENTRIES] = {};
    for (int32_t i = 0; i < HIGH_SCORE_ENTRIES; ++i) all.push_back({&stored.entries[i], i});
    for (int32_t j = 0; j < HIGH_SCORE_ENTRIES; ++j) {
        const HighScoreEntry& e = own.entries[j];
        bool found = false;
        for (int32_t i = 0; i < HIGH_SCORE_ENTRIES && !found; ++i) {
            if (matched[i] || stored.entries[i].score != e.score || stored.entries[i].name != e.name) continue;
            matched[i] = true;
            found = true;
        }
        if (!found) all.push_back({&e, HIGH_SCORE_ENTRIES + j});
    }
    std::stable_sort(all.begin(), all.end(), [](const Ranked& a, const Ranked& b) {
        return a.entry->score != b.entry->score ? a.entry->score > b.entry->score : a.order < b.order;
    });
    HighScoreTable merged;
    merged.high_score_path = own.high_score_path;
    for (int32_t i = 0; i < HIGH_SCORE_ENTRIES; ++i) merged.entries[i] = *all[i].entry;
    return merged;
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

namespace {

// The readable text of the table stored at `file` ("" when the file is
// missing or unreadable), with `why` saying what was wrong ("" when nothing
// was). A damaged file gives its entries before the damage: a torn or
// scribbled tail does not cost the scores above it.
std::string read_stored_table(const std::string& file, std::string& why) {
    std::string text;
    switch (read_regular_file(file, MAX_FILE_BYTES, text, why)) {
    case FileRead::missing: why.clear(); return {};
    case FileRead::refused: return {};
    case FileRead::ok: break;
    }
    if (high_scores_damaged(text)) {
        text.resize(high_scores_intact_part(text).size());
        why = "is damaged (it holds bytes no table has)";
    }
    return text;
}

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
    // A file that cannot be read leaves the start values; a damaged one
    // gives the entries before the damage, and the next save replaces it.
    std::string why;
    const int32_t read = parse_high_scores(read_stored_table(file, why), high_scores);
    if (!why.empty() && !g_file_reported) {
        if (read == 0)
            std::fprintf(stderr, "skydroppers: high scores not read: %s %s\n", file.c_str(), why.c_str());
        else
            std::fprintf(stderr, "skydroppers: high scores: %s %s; kept the entries before the damage (%d of 12)\n",
                         file.c_str(), why.c_str(), read);
    }
    g_file_reported = g_file_reported || !why.empty();
}

namespace {

// Merges what `file` holds now into the game's table.
void merge_stored(const std::string& file) {
    HighScoreTable stored;
    std::string why;
    parse_high_scores(read_stored_table(file, why), stored);
    const HighScoreTable merged = merge_high_scores(stored, high_scores);
    for (int32_t i = 0; i < HIGH_SCORE_ENTRIES; ++i) high_scores.entries[i] = merged.entries[i];
}

}  // namespace

void reload_high_scores() {
    if (!high_scores.high_score_path.empty()) merge_stored(native_path(high_scores.high_score_path));
}

void save_high_scores() {
    if (high_scores.high_score_path.empty()) return;
    const std::string file = native_path(high_scores.high_score_path);
    // Another copy of the game may have saved since this one loaded: its
    // entries are merged in, not written over. The folder lock keeps two
    // saves from reading the same old table.
    const int lock = lock_folder_of(file);
    merge_stored(file);
    if (!save_file_atomically(file, format_high_scores(high_scores), pad_high_scores) && !g_file_reported)
        std::fprintf(stderr, "skydroppers: cannot save the high scores to %s: %s\n", file.c_str(), std::strerror(errno));
    unlock_folder(lock);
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
