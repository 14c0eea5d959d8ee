// SPDX-License-Identifier: Zlib
// The twelve best scores with the players' names, and their text file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int32_t HIGH_SCORE_ENTRIES = 12;
constexpr int32_t HIGH_SCORE_NAME_MAX = 12;

struct HighScoreEntry {
    int32_t score = 0;
    std::string name;
};

struct HighScoreTable {
    HighScoreEntry entries[HIGH_SCORE_ENTRIES];  // entry 1 is entries[0], best first
    std::string high_score_path;                 // as given to load_high_scores
};

extern HighScoreTable high_scores;

// Reads the table from `path` (creating an empty file when there is none).
// Only a regular file is read, never through a link; anything else is
// reported on stderr in one line and leaves the table as it was. So is a
// damaged file (high_scores_damaged), of which the entries before the
// damage are read (high_scores_intact_part). Temporaries left by a killed save are removed. An
// empty path keeps the table in memory only.
void load_high_scores(const std::string& path);
// Writes the table to the path it was loaded from: the whole file or nothing
// (see save_file_atomically); a failed save says so on stderr, unless the
// file's trouble was reported at start-up already. The table stored there
// now (another copy of the game may have saved since) is read first and
// merged in (merge_high_scores), and the merged table becomes this one.
void save_high_scores();
// Merges the table stored at the path it was loaded from into this one, as
// a save does, without writing: for a page told that another tab saved.
void reload_high_scores();
// Asks for a name and enters `score` when it beats entry 12, saving the
// table at once; -1 if it entered the table, else 0.
int32_t enter_high_score(int32_t score);
// Shows the table until the player confirms; returns -1.
int32_t show_high_scores();

// The file's content for a table: 24 CR LF lines, score then name per entry.
std::string format_high_scores(const HighScoreTable& table);
// Reads entries from file content into `table` as load_high_scores does:
// entries past the end of the text keep their values. Returns the number of
// entries read.
int32_t parse_high_scores(std::string_view text, HighScoreTable& table);
// Places `score` with `name` in the table (below equal scores); returns the
// 1-based place, or 0 when it does not beat entry 12.
int32_t insert_high_score(HighScoreTable& table, int32_t score, const std::string& name);
// The best 12 entries of a table read from the file and of the game's own:
// every stored entry, and every own entry the stored table does not hold as
// often (an equal score and name is one entry, counted per copy); among
// equal scores the stored entries stay above the game's new ones.
HighScoreTable merge_high_scores(const HighScoreTable& stored, const HighScoreTable& own);
// True when file content holds bytes a table never has (control characters
// other than tab, CR and LF): the file is damaged, not a table.
bool high_scores_damaged(std::string_view text);
// The start of file content that holds its entries before the first one with
// a damaged byte in its score or name line (all of them when none is), up to
// the end of entry 12.
std::string_view high_scores_intact_part(std::string_view text);
// Grows file content to exactly `length` bytes with blanks after the last
// score, which the reader skips, so that an in-place save need not cut the
// file; false when the content is longer or no table.
bool pad_high_scores(std::string& text, size_t length);
