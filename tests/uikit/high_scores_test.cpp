// SPDX-License-Identifier: Zlib
// The high-score table: placing scores, the file's exact format, the lenient
// reader, merging with what another copy of the game saved, safe saving (a
// kill at any instant of an in-place save included), and the two screens.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>

#include "sanitized.h"
#include "platform/user_files.h"
#include "uikit_test.h"
#include "support/files.h"

namespace {

// Fills a table from scores alone, in the order given and without sorting, so callers list them
// from high to low. There is no bounds check: the list must not be longer than the table's twelve
// entries, and entries past its end keep their start values.
HighScoreTable table_of(std::initializer_list<int32_t> scores) {
    HighScoreTable t;
    int i = 0;
    // The right side of an assignment is evaluated before the left, so the name takes the index
    // before the increment: {12, 11} gives "12 p0" and "11 p1". Expected strings further down
    // spell out these names.
    for (int32_t s : scores) t.entries[i++] = {s, "p" + std::to_string(i)};
    return t;
}

using support::read_file;
using support::write_file;

// The functions under test work on the global high_scores, which also carries the path of its
// file. Replacing it with a fresh table before and after each test keeps entries and path from
// leaking into the next one.
class Scores : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        high_scores = HighScoreTable{};
    }
    void TearDown() override {
        high_scores = HighScoreTable{};
        UiTest::TearDown();
    }
};

}  // namespace

// insert_high_score returns the place counted from 1, or 0 when the score does not enter. Into
// {500, 300, 300} a 301 goes to place 2, above both 300s, while another 300 goes to place 4, below
// them.
TEST(HighScoreTable, NewScoresGoBelowEqualOnesAndMustBeatTheTwelfth) {
    const struct {
        HighScoreTable table;
        int32_t score;
        int32_t place;
    } cases[] = {
        {HighScoreTable{}, 0, 0},  // a fresh table holds twelve zeros
        {HighScoreTable{}, 1, 1},
        {HighScoreTable{}, -3, 0},
        {table_of({500, 300, 300}), 300, 4},
        {table_of({500, 300, 300}), 301, 2},
        {table_of({500, 300, 300}), 600, 1},
        {table_of({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), 1, 0},  // equal to the twelfth
        {table_of({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}), 2, 12},
    };
    // Each case is copied because the cases are const and insert_high_score changes the table it
    // is given.
    for (auto c : cases) {
        const HighScoreTable before = c.table;
        EXPECT_EQ(insert_high_score(c.table, c.score, "new"), c.place) << c.score;
        // A refused score has no place to look at; place - 1 would index before the first entry.
        if (c.place == 0) continue;
        EXPECT_EQ(c.table.entries[c.place - 1].score, c.score);
        EXPECT_EQ(c.table.entries[c.place - 1].name, "new");
        // Names are compared because equal scores could not show whether two entries had changed
        // places. After an insert at place 2, entry 0 must be the old entry 0 and entry 2 the old
        // entry 1.
        for (int i = 0; i < c.place - 1; ++i) EXPECT_EQ(c.table.entries[i].name, before.entries[i].name);
        for (int i = c.place; i < HIGH_SCORE_ENTRIES; ++i)  // the rest moved down one, the last dropped
            EXPECT_EQ(c.table.entries[i].name, before.entries[i - 1].name);
    }
}

// Each entry takes two lines, the score and then the name, so twelve entries give 24 lines. A
// score that is not negative starts with a blank where the minus sign would stand, and an empty
// name still takes its own empty line.
TEST(HighScoreFile, WritesTwentyFourCrLfLinesWithTheSignColumn) {
    HighScoreTable t;
    t.entries[0] = {120, "Ann Lee"};
    t.entries[1] = {-5, "x,y"};
    t.entries[2] = {2147483647, ""};
    // The smallest 32-bit value is written as a difference because 2147483648 does not fit an int
    // before the minus is applied to it.
    t.entries[3] = {-2147483647 - 1, "min"};
    std::string expected = " 120\r\nAnn Lee\r\n-5\r\nx,y\r\n 2147483647\r\n\r\n-2147483648\r\nmin\r\n";
    // The eight entries left untouched are written too, as a zero score and an empty name; the
    // file does not stop after the last real entry.
    for (int i = 4; i < 12; ++i) expected += " 0\r\n\r\n";
    EXPECT_EQ(format_high_scores(t), expected);
}

TEST(HighScoreFile, ReaderIsLenient) {
    // The fractions pin down rounding with halves going to the even neighbour: 2.5 reads as 2, 3.5
    // as 4, -2.5 as -2, while 2.51 is past the half and reads as 3. A number too large for 32 bits
    // is held at 2147483647 instead of wrapping.
    const struct {
        std::string text;
        std::vector<std::pair<int32_t, std::string>> first;  // leading entries expected
        int32_t entries_read;
    } cases[] = {
        {" 120\r\nAnn\r\n", {{120, "Ann"}}, 1},
        {"7\nLF only\n8\nnext\n", {{7, "LF only"}, {8, "next"}}, 2},
        {"7\rCR only\r8\rnext\r", {{7, "CR only"}, {8, "next"}}, 2},
        {" \t 42  \r\nTabs\r\n", {{42, "Tabs"}}, 1},
        {"42 \t,Bob\r\n", {{42, "Bob"}}, 1},          // blanks, then one comma, end the item
        {"12,Amy\r\n", {{12, "Amy"}}, 1},              // a comma ends the item; the name follows
        {"2.5\r\na\r\n3.5\r\nb\r\n-2.5\r\nc\r\n2.51\r\nd\r\n", {{2, "a"}, {4, "b"}, {-2, "c"}, {3, "d"}}, 4},
        {"garbage\r\nname\r\n", {{0, "name"}}, 1},     // no digits: 0
        {"-17xyz\r\nn\r\n", {{-17, "n"}}, 1},
        {"99999999999\r\nbig\r\n", {{2147483647, "big"}}, 1},
        {"\r\n\r\n5\r\nfive\r\n", {{0, ""}, {5, "five"}}, 2},
        {"5", {{5, ""}}, 1},                           // ends mid-line
        {"1\r\n" + std::string(5000, 'n') + "\r\n2\r\nb\r\n", {{1, std::string(5000, 'n')}, {2, "b"}}, 2},
        {"", {}, 0},
    };
    for (const auto& c : cases) {
        // The table starts full of scores that are not zero, so an entry the reader did not touch
        // can be told from one it read as 0. No text here holds more than four entries, so the
        // twelfth must still be 70 afterwards.
        HighScoreTable t = table_of({900, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 70});
        // The return value counts entries, not lines: a lone "5" without a name line is one entry
        // with an empty name.
        EXPECT_EQ(parse_high_scores(c.text, t), c.entries_read) << c.text;
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(t.entries[i].score, c.first[i].first) << c.text;
            EXPECT_EQ(t.entries[i].name, c.first[i].second) << c.text;
        }
        // Entries past the end of the text keep their values.
        EXPECT_EQ(t.entries[11].score, 70) << c.text;
    }
}

// Like table_of but with chosen names; the same limit of twelve entries holds.
HighScoreTable table_with(std::initializer_list<std::pair<int32_t, const char*>> entries) {
    HighScoreTable t;
    int i = 0;
    for (const auto& [score, name] : entries) t.entries[i++] = {score, name};
    return t;
}

// Turns a table into one string in table order, so a single comparison checks scores, names and
// ranking together. Entries with score 0 and no name are left out as unused, but a zero score with
// a name, or another score without one, is shown.
std::string entries_of(const HighScoreTable& t) {
    std::string out;
    for (const auto& e : t.entries)
        if (e.score != 0 || !e.name.empty()) out += std::to_string(e.score) + " " + e.name + "; ";
    return out;
}

// Entries count as shared when score and name both match, and a repeated one is kept as often as
// the side with more copies has it: two and three times "7 Z" give three, not five. A score of -4
// ranks below the unused zero entries, so it drops out of the twelve.
TEST(HighScoreTable, MergeKeepsTheBestTwelveOfBothAndEachSharedEntryOnce) {
    const struct {
        const char* rule;
        HighScoreTable stored, own;
        const char* merged;  // entries_of the result
    } cases[] = {
        {"the same table", table_with({{50, "A"}, {40, "B"}}), table_with({{50, "A"}, {40, "B"}}), "50 A; 40 B; "},
        {"each side's new entry", table_with({{50, "A"}, {30, "ALPHA"}}), table_with({{50, "A"}, {20, "BRAVO"}}),
         "50 A; 30 ALPHA; 20 BRAVO; "},
        {"stored above own among equal scores", table_with({{9, "X"}, {5, "S"}}), table_with({{9, "X"}, {5, "O"}}),
         "9 X; 5 S; 5 O; "},
        {"a repeated entry counts per copy", table_with({{7, "Z"}, {7, "Z"}}), table_with({{7, "Z"}, {7, "Z"}, {7, "Z"}}),
         "7 Z; 7 Z; 7 Z; "},
        {"same score, other name", table_with({{7, "Z"}}), table_with({{7, "Y"}}), "7 Z; 7 Y; "},
        {"nothing stored", HighScoreTable{}, table_with({{3, "me"}}), "3 me; "},
        {"negative scores sink", table_with({{-4, "neg"}}), table_with({{1, "one"}}), "1 one; "},
        {"twelve kept",
         table_with({{24, "s"}, {22, "s"}, {20, "s"}, {18, "s"}, {16, "s"}, {14, "s"}, {12, "s"}, {10, "s"}, {8, "s"},
                     {6, "s"}, {4, "s"}, {2, "s"}}),
         table_with({{23, "o"}, {21, "o"}, {19, "o"}, {17, "o"}, {15, "o"}, {13, "o"}, {11, "o"}, {9, "o"}, {7, "o"},
                     {5, "o"}, {3, "o"}, {1, "o"}}),
         "24 s; 23 o; 22 s; 21 o; 20 s; 19 o; 18 s; 17 o; 16 s; 15 o; 14 s; 13 o; "},
    };
    for (const auto& c : cases) EXPECT_EQ(entries_of(merge_high_scores(c.stored, c.own)), c.merged) << c.rule;
}

// pad_high_scores grows a text to a given total size without changing the table it reads as.
// Saving in place hands the same function to save_file_atomically, so padded text must also not
// count as damaged.
TEST(HighScoreFile, PaddedContentReadsAsTheSameTable) {
    const HighScoreTable t = table_with({{120, "Ann"}, {5, "Bob"}, {-3, "neg"}});
    HighScoreTable last_empty = t;
    last_empty.entries[11] = {0, ""};
    // The end of the text is where padding could spill into an entry, so the twelfth is tried both
    // with a name and without.
    HighScoreTable last_named = t;
    last_named.entries[11] = {-1, "last one"};
    for (const HighScoreTable& table : {t, last_named, last_empty}) {
        const std::string text = format_high_scores(table);
        for (const size_t extra : {size_t{0}, size_t{1}, size_t{37}, size_t{4000}}) {
            std::string padded = text;
            ASSERT_TRUE(pad_high_scores(padded, text.size() + extra));
            EXPECT_EQ(padded.size(), text.size() + extra);
            // Nines everywhere make an entry the reader skipped show up in the comparison; zeros
            // would pass for unused entries.
            HighScoreTable back = table_of({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
            EXPECT_EQ(parse_high_scores(padded, back), 12);
            EXPECT_EQ(entries_of(back), entries_of(table)) << extra;
            EXPECT_FALSE(high_scores_damaged(padded));
        }
    }
    // A target smaller than the text is refused with false, as shortening it would lose entries.
    std::string text = format_high_scores(t);
    EXPECT_FALSE(pad_high_scores(text, text.size() - 1));  // never cut
}

// Only the position of a line tells a score from a name, so names that look like numbers, hold
// commas or tabs, or start or end with a blank must come back unchanged. The comma that ends a
// score has no such meaning in a name line.
TEST(HighScoreFile, SaveThenLoadGivesTheTableBack) {
    HighScoreTable t;
    const char* names[] = {"Ann", "Bob Smith", "a, b, c", "", " lead", "trail ", "x\ty", "12", "-3", "!!", "q", "LongNameHere"};
    // Scores fall by 37 per entry, and the last one is pushed below zero to cover the minus sign:
    // 1000 - 407 - 2000 = -1407.
    for (int i = 0; i < 12; ++i) t.entries[i] = {1000 - 37 * i - (i == 11 ? 2000 : 0), names[i]};
    HighScoreTable back;
    EXPECT_EQ(parse_high_scores(format_high_scores(t), back), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(back.entries[i].score, t.entries[i].score) << i;
        EXPECT_EQ(back.entries[i].name, t.entries[i].name) << i;
    }
}

// The path is remembered even though there was nothing to read, because save_high_scores takes no
// argument and writes to high_score_path.
TEST_F(Scores, LoadCreatesAMissingFileAndKeepsTheStartValues) {
    const auto path = dir / "Skydroppers Scores.dat";
    load_high_scores(path.string());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    for (const auto& e : high_scores.entries) {
        EXPECT_EQ(e.score, 0);
        EXPECT_EQ(e.name, "");
    }
    EXPECT_EQ(high_scores.high_score_path, path.string());
}

TEST_F(Scores, GamePathsWithBackslashesWork) {
    write_file(dir / "s.dat", " 5\r\nEve\r\n");
    load_high_scores(dir.string() + "\\s.dat");
    EXPECT_EQ(high_scores.entries[0].name, "Eve");
    high_scores.entries[0].score = 6;
    save_high_scores();
    // Nine characters cover the first entry, four for the score line and five for the name line;
    // the eleven unused entries follow them in the file.
    EXPECT_EQ(read_file(dir / "s.dat").substr(0, 9), " 6\r\nEve\r\n");
}

TEST_F(Scores, AMissingFolderReadsNothingAndSavesNothing) {
    const auto path = dir / "no such folder" / "scores.dat";
    // Set before the load, so that a load which cleared the table on failure would be noticed.
    high_scores.entries[0] = {3, "kept"};
    load_high_scores(path.string());
    EXPECT_EQ(high_scores.entries[0].name, "kept");
    save_high_scores();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

TEST_F(Scores, SaveReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
    const auto path = dir / "scores.dat";
    // The old content is far longer than a saved table, so any part of it left behind would show
    // in the comparison. It has no digits and no second line, so it reads as an unused entry and
    // adds nothing when the save merges the file in.
    write_file(path, std::string(5000, 'z'));
    load_high_scores(path.string());
    high_scores = HighScoreTable{};
    // The path is part of the table, so the fresh table above has lost it and the save would not
    // know where to write.
    high_scores.high_score_path = path.string();
    high_scores.entries[0] = {10, "new"};
    save_high_scores();
    EXPECT_EQ(read_file(path), format_high_scores(high_scores));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);  // the file and the test font
}

TEST_F(Scores, AFailedSaveKeepsTheOldFile) {
    // The rename cannot replace a directory: the save fails after writing the
    // temporary file, which must go again, and what was there stays.
    const auto path = dir / "scores.dat";
    std::filesystem::create_directory(path);
    write_file(path / "inside", "old");
    high_scores.high_score_path = path.string();
    save_high_scores();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(read_file(path / "inside"), "old");
    // The iterator does not descend, so the two are the folder standing at the save path and the
    // test font; a temporary file left behind would be a third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

TEST_F(Scores, SavedFileIsReadableByOthersLikeAnyFileTheGameMakes) {
    const auto path = dir / "scores.dat";
    high_scores.high_score_path = path.string();
    save_high_scores();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // All three read bits are wanted, for owner, group and others. A file created for its owner
    // alone and then renamed into place would keep its narrow mode and fail here.
    EXPECT_EQ(st.st_mode & 0444, 0444u);
}

// A fresh table's twelfth score is 0, and a score must beat it, so 0 returns at once without a
// dialog. The sleeps counter shows this: a screen waiting for input would have raised it.
TEST_F(Scores, EnterHighScoreAsksForANameOnlyWhenTheScoreEnters) {
    sleeps = 0;
    EXPECT_EQ(enter_high_score(0), 0);
    EXPECT_EQ(sleeps, 0);  // nothing shown
    // The "High Score!" dialog takes Enter; the keys after it type the name.
    script(40, {[] {
        // All five keys arrive in one pass, so the dialog must take only the first Enter and leave
        // the rest queued for the name entry, which the second Enter ends.
        for (const char* k : {"\r", "S", "k", "y", "\r"}) inject_key(k);
    }});
    EXPECT_EQ(enter_high_score(25), -1);
    EXPECT_EQ(high_scores.entries[0].score, 25);
    EXPECT_EQ(high_scores.entries[0].name, "Sky");
    EXPECT_EQ(high_scores.entries[1].score, 0);
}

// Positions follow from a 480-pixel window and 16-pixel cells: " Ann [125] " is 11 cells, so it
// starts at (480 - 176) / 2 = 152, and its bracket is the sixth cell, at 152 + 80.
TEST_F(Scores, ShowHighScoresListsEveryEntryCentredOnItsBar) {
    high_scores.entries[0] = {125, "Ann"};
    script(50, {idle(), idle(), key("\r")});
    EXPECT_EQ(show_high_scores(), -1);
    // " High Scores " (13 cells) centred: x = 136, y = 4.
    EXPECT_EQ(cell_glyph(136 + 16, 4), 'H');
    // " Ann [125] ": 11 cells from x 152 at y 44.
    EXPECT_EQ(cell_glyph(152 + 16, 44), 'A');
    EXPECT_EQ(cell_glyph(152 + 80, 44), '[');
    EXPECT_EQ(cell_glyph(152 + 96, 44), '1');
    // An empty entry with score 0: two blank cells, [0], one blank: 6 cells from x 192.
    for (int i = 2; i <= 12; ++i) {
        // Rows are 20 pixels apart: entry 2 is at y 64 and entry 12 at y 264.
        const int32_t y = 20 * i + 24;
        EXPECT_EQ(cell_glyph(192, y), 0) << i;
        EXPECT_EQ(cell_glyph(208, y), 0) << i;
        EXPECT_EQ(cell_glyph(224, y), '[') << i;
        EXPECT_EQ(cell_glyph(240, y), '0') << i;
        EXPECT_EQ(cell_glyph(256, y), ']') << i;
        EXPECT_EQ(cell_glyph(272, y), 0) << i;
    }
}

TEST_F(Scores, ShowHighScoresFadesTheWindowToBlack) {
    draw_line(nullptr, 0, 0, 479, 319, 0xFFFFFFFF, LineKind::filled_box);
    // The fade advances while the screen waits, so it gets sixty passes before the key that closes
    // it.
    std::deque<std::function<void()>> passes(60, idle());
    passes.push_back(key(" "));
    script(50, passes);
    show_high_scores();
    // This point lies below the last row and left of the centred text, so it shows the background
    // alone.
    EXPECT_EQ(pixel(5, 300), 0xFF000000u);
}

// Each case puts something other than a regular file at the path. The load must return promptly,
// leave the table at its start values and follow no link; since a load creates a missing file, the
// dangling link checks that it does not create the link's target.
TEST_F(Scores, OnlyARegularFileIsReadAndNothingWaits) {
    // A FIFO would block an ordinary open until someone writes into it.
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> arrange;
    } cases[] = {
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"link", [this](const std::filesystem::path& p) {
             write_file(dir / "elsewhere", " 99\r\nNot mine\r\n");
             std::filesystem::create_symlink(dir / "elsewhere", p);
         }},
        {"dangling link", [this](const std::filesystem::path& p) { std::filesystem::create_symlink(dir / "nowhere", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / c.what;
        c.arrange(path);
        high_scores = HighScoreTable{};
        ::alarm(20);  // a hang ends the test program instead of stalling the run
        load_high_scores(path.string());
        ::alarm(0);
        EXPECT_EQ(high_scores.entries[0].score, 0);
        EXPECT_EQ(high_scores.entries[0].name, "");
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));  // not made through the link
    EXPECT_EQ(read_file(dir / "elsewhere"), " 99\r\nNot mine\r\n");
    // The save replaces the link; what it pointed to stays as it was.
    high_scores.high_score_path = (dir / "link").string();
    high_scores.entries[0] = {5, "me"};
    save_high_scores();
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link"));
    EXPECT_EQ(read_file(dir / "link"), format_high_scores(high_scores));
    EXPECT_EQ(read_file(dir / "elsewhere"), " 99\r\nNot mine\r\n");
}

TEST_F(Scores, LoadRemovesTheTemporaryOfAKilledSave) {
    const auto path = dir / "Skydroppers Scores.dat";
    write_file(path, " 4\r\nKept\r\n");
    write_file(dir / "Skydroppers Scores.dat.Ab12Cd", " 5\r\nHalf");
    // The leftover is given an age of five minutes, since a brand-new temporary could belong to
    // another copy that is saving at that moment.
    std::filesystem::last_write_time(dir / "Skydroppers Scores.dat.Ab12Cd",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    load_high_scores(path.string());
    EXPECT_EQ(high_scores.entries[0].name, "Kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "Skydroppers Scores.dat.Ab12Cd"));
}

TEST_F(Scores, TwoCopiesOfTheGameSavingInTurnKeepBothEntries) {
    const auto path = dir / "Skydroppers Scores.dat";
    write_file(path, format_high_scores(table_with({{40, "Old"}})));
    // Both copies start from the same file; each enters its own score.
    load_high_scores(path.string());
    // Both copies are taken after the load, so they carry the file's path as well as its entries.
    // Swapping them in and out of the global stands in for two running programs.
    HighScoreTable a = high_scores, b = high_scores;
    insert_high_score(a, 30, "ALPHA");
    insert_high_score(b, 50, "BRAVO");
    // The first save writes 40 and 30. The second finds 30 ALPHA in the file, which b has never
    // seen, and merges it with its own 50 BRAVO. Copying the global back gives each copy the table
    // its save ended with, so a still lacks BRAVO.
    for (HighScoreTable* copy : {&a, &b}) {
        high_scores = *copy;
        save_high_scores();
        *copy = high_scores;
    }
    const char* both = "50 BRAVO; 40 Old; 30 ALPHA; ";
    EXPECT_EQ(entries_of(b), both);  // the last to save shows what the file holds
    HighScoreTable back;
    parse_high_scores(read_file(path), back);
    EXPECT_EQ(entries_of(back), both);
    // A copy told of the other's save takes the merged table without writing.
    high_scores = a;
    reload_high_scores();
    EXPECT_EQ(entries_of(high_scores), both);
    // Saving again changes nothing: shared entries are not doubled.
    high_scores = a;
    save_high_scores();
    EXPECT_EQ(entries_of(high_scores), both);
    EXPECT_EQ(read_file(path), format_high_scores(back));
}

TEST_F(Scores, TwoCopiesSavingAtTheSameInstantKeepBothEntries) {
    // Each round two processes load the same table, are let go at once and
    // save an entry each: the folder lock makes one read what the other
    // wrote.
    const auto path = dir / "Skydroppers Scores.dat";
    const int rounds = kSanitized ? 10 : 40;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        write_file(path, format_high_scores(table_with({{5, "Old"}})));
        // The pipe is the starting gate: each child blocks reading one byte until the parent
        // writes two at once.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int who = 0; who < 2; ++who) {
            children[who] = ::fork();
            ASSERT_GE(children[who], 0);
            if (children[who] == 0) {
                ::close(go[1]);
                // Loading comes before the wait, so both children hold the old table without the
                // other's entry when they are let go. Loading after it could let one simply read
                // the other's finished save.
                load_high_scores(path.string());
                char byte;
                // Anything but one byte means the parent closed the pipe without giving the
                // signal; the distinct exit status then fails the round.
                if (::read(go[0], &byte, 1) != 1) ::_exit(3);
                insert_high_score(high_scores, 10 + who, who == 0 ? "ALPHA" : "BRAVO");
                save_high_scores();
                ::_exit(0);
            }
        }
        ::close(go[0]);
        ASSERT_EQ(::write(go[1], "gg", 2), 2);
        ::close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        HighScoreTable back;
        parse_high_scores(read_file(path), back);
        // Both new entries and the old one must be there, in order; a save that overwrote the
        // other's would lack one.
        lost += entries_of(back) != "11 BRAVO; 10 ALPHA; 5 Old; ";
    }
    EXPECT_EQ(lost, 0) << "of " << rounds << " rounds";
}

// Here the damage lies in the first entry's name, so not even its score may be kept. The load must
// say so in exactly one line that names the file.
TEST_F(Scores, ADamagedOrUnreadableFileGivesTheDefaultsAndOneLine) {
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> arrange;
    } cases[] = {
        {"binary bytes", [](const std::filesystem::path& p) { write_file(p, std::string(" 77\r\nMal\0lory\r\n\x01\x02", 16)); }},
        {"unreadable", [](const std::filesystem::path& p) {
             write_file(p, " 77\r\nLocked\r\n");
             ::chmod(p.c_str(), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / c.what;
        c.arrange(path);
        high_scores = HighScoreTable{};
        if (::geteuid() == 0 && std::string(c.what) == "unreadable") continue;  // root reads it anyway
        ::testing::internal::CaptureStderr();
        load_high_scores(path.string());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(entries_of(high_scores), "");
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    }
    // The next save replaces the damaged file with the game's table.
    high_scores = HighScoreTable{};
    load_high_scores((dir / "binary bytes").string());
    insert_high_score(high_scores, 9, "New");
    ::testing::internal::CaptureStderr();
    save_high_scores();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // said once, at the start
    // The expected table has the new entry alone, which shows that the save merged nothing from
    // the damaged content.
    EXPECT_EQ(read_file(dir / "binary bytes"), format_high_scores(table_with({{9, "New"}})));
}

// Reading stops at the damaged entry: it is dropped whole, and so is everything after it, even an
// intact entry such as "20 Cy". Bytes after the twelfth entry cost no entry but still count as
// damage and are reported.
TEST_F(Scores, ADamagedFileKeepsTheEntriesBeforeTheDamage) {
    const std::string whole = format_high_scores(table_of({12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    const struct {
        const char* what;
        std::string text;
        const char* entries;  // entries_of the table read, and of the file after a save
    } cases[] = {
        {"a control byte in the second name", std::string(" 77\r\nAlice\r\n 50\r\nBo\x01\r\n 20\r\nCy\r\n"), "77 Alice; "},
        {"a control byte in the third score", std::string(" 77\r\nAlice\r\n 50\r\nBob\r\n 2\x7f\x02\r\nCy\r\n"),
         "77 Alice; 50 Bob; "},
        {"zero bytes after the twelve entries", whole + std::string(300, '\0'),
         "12 p0; 11 p1; 10 p2; 9 p3; 8 p4; 7 p5; 6 p6; 5 p7; 4 p8; 3 p9; 2 p10; 1 p11; "},
        {"a cut entry, then zero bytes", std::string(" 77\r\nAlice\r\n 5") + std::string(64, '\0'), "77 Alice; "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = dir / "damaged";
        write_file(path, c.text);
        // Without the reset, entries from the previous case would still be in memory and be saved
        // along with this one's.
        high_scores = HighScoreTable{};
        ::testing::internal::CaptureStderr();
        load_high_scores(path.string());
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(entries_of(high_scores), c.entries);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        // The save writes what was read, not the start values.
        save_high_scores();
        HighScoreTable back;
        parse_high_scores(read_file(path), back);
        EXPECT_EQ(entries_of(back), c.entries);
        EXPECT_FALSE(high_scores_damaged(read_file(path)));
    }
}

TEST_F(Scores, AKillAtAnyInstantOfAnInPlaceSaveLeavesAWholeTable) {
    // The folder takes no new file, the file is writable: every save rewrites
    // it in place. A child saves a long and a short table in turn until it
    // is killed at a random instant; the file must then hold one of the two
    // tables as 24 whole lines, nothing after them.
    // In memory where there is /dev/shm: no disk sync slows the saves, so
    // the kills land on all their steps alike.
    const bool shm = std::filesystem::is_directory("/dev/shm");
    // The process id in the name keeps test programs running at the same time out of each other's
    // folder.
    const auto folder = (shm ? std::filesystem::path("/dev/shm") : dir) / ("sky_kills_" + std::to_string(::getpid()));
    const auto path = folder / "Skydroppers Scores.dat";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    // The two tables differ in length on purpose: writing the short one over the long one in place
    // is where a tail of old lines could remain.
    const HighScoreTable tables[] = {
        table_with({{123456, "A long name!"}, {99999, "Another long"}, {8888, "and another"}}),
        table_with({{1, "s"}}),
    };
    write_file(path, format_high_scores(tables[0]));
    ::chmod(path.c_str(), 0644);
    ::chmod(folder.c_str(), 0555);
    // Permission bits do not stop root, so the save would take the ordinary route through a
    // temporary file. The folder and file are therefore given to another user id, which each child
    // switches to, and as owner it can write the file but not add to the folder.
    const bool drop = ::geteuid() == 0;  // root writes into a read-only folder
    if (drop) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    const char* env = std::getenv("SKY_SAVE_KILLS");  // more for a measurement
    const int kills = env ? std::atoi(env) : (kSanitized ? 60 : 200);
    // The fixed seed repeats the same delays on every run; where in a save each kill lands still
    // depends on scheduling.
    std::mt19937 random(12345);
    int damaged = 0;
    for (int k = 0; k < kills; ++k) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group has to change first: once the user id is no longer root's, the process may
            // not change its group.
            if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            const std::string file = path.string();
            // Both texts are built before the loop, so nearly all the time in which a kill can
            // land is spent saving.
            const std::string texts[] = {format_high_scores(tables[0]), format_high_scores(tables[1])};
            // The index flips between 0 and 1 for ever. The child ends only by the kill, or with
            // status 4 when a save fails, and the parent tells the two apart by whether a signal
            // ended it.
            for (int i = 0;; i ^= 1)
                if (!save_file_atomically(file, texts[i], pad_high_scores)) ::_exit(4);
        }
        ::usleep(std::uniform_int_distribution<useconds_t>(100, 3000)(random));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;
        const std::string text = read_file(path);
        HighScoreTable back;
        // Twelve entries alone would not prove a whole file, since the reader is lenient. The text
        // must also end in CR LF and hold exactly 24 line ends, so padding may lengthen lines but
        // not add any.
        const bool whole = parse_high_scores(text, back) == 12 && text.size() >= 2 &&
                           text.compare(text.size() - 2, 2, "\r\n") == 0 &&
                           std::count(text.begin(), text.end(), '\n') == 24;
        // The entries must all come from the same table; a mix of the two would be well formed and
        // still wrong.
        const bool one_of_them =
            entries_of(back) == entries_of(tables[0]) || entries_of(back) == entries_of(tables[1]);
        damaged += !(whole && one_of_them);
    }
    // This check does not leave the test when it fails, so the folder below is still made writable
    // and removed.
    EXPECT_EQ(damaged, 0) << "of " << kills << " kills";
    ::chmod(folder.c_str(), 0755);
    // Removing the file needs write permission on its folder, which is why the mode is put back
    // first.
    std::filesystem::remove_all(folder);
}

TEST_F(Scores, AnEmptyPathKeepsTheTableInMemoryOnly) {
    // Placed before the load so that a load which cleared the table would show.
    high_scores.entries[0] = {8, "kept"};
    load_high_scores("");
    EXPECT_EQ(high_scores.entries[0].name, "kept");
    save_high_scores();
    EXPECT_FALSE(std::filesystem::exists(""));
}
