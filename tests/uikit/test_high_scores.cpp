// SPDX-License-Identifier: Zlib
// The high-score table: placing scores, the file's exact format, the lenient
// reader, safe saving, and the two screens.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "uikit_test.h"
#include "support/files.h"

namespace {

// Fills a table from the top in the order given, without sorting or checking the length, so
// callers must pass scores already in descending order and no more than the table holds.
HighScoreTable table_of(std::initializer_list<int32_t> scores) {
    HighScoreTable t;
    int i = 0;
    // Since C++17 the right side of an assignment is evaluated before the left, so the name uses
    // the old i: the first entry is p0, the second p1.
    for (int32_t s : scores) t.entries[i++] = {s, "p" + std::to_string(i)};
    return t;
}

using support::read_file;
using support::write_file;

// Resets the global table around each test. The file path is a field of that table, so the reset
// also keeps one test's path from reaching the next test's save.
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

// The result is a place counted from 1, or 0 when the score does not enter. With 500, 300, 300 a
// new 300 lands fourth, behind its equals, while 301 lands second. In a full table ending in 1, a
// 1 is refused and a 2 takes place 12.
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
    // Copied on purpose: the insert changes the table, and the cases are const.
    for (auto c : cases) {
        const HighScoreTable before = c.table;
        EXPECT_EQ(insert_high_score(c.table, c.score, "new"), c.place) << c.score;
        // Place 0 has no row, and the index below would be -1.
        if (c.place == 0) continue;
        EXPECT_EQ(c.table.entries[c.place - 1].score, c.score);
        EXPECT_EQ(c.table.entries[c.place - 1].name, "new");
        // Rows are compared by name because equal scores, such as the two 300s, could swap places
        // unnoticed.
        for (int i = 0; i < c.place - 1; ++i) EXPECT_EQ(c.table.entries[i].name, before.entries[i].name);
        for (int i = c.place; i < HIGH_SCORE_ENTRIES; ++i)  // the rest moved down one, the last dropped
            EXPECT_EQ(c.table.entries[i].name, before.entries[i - 1].name);
    }
}

// Each entry takes two lines, score then name. A score that is not negative gets a blank where the
// minus would stand, and an empty name still gets its line.
TEST(HighScoreFile, WritesTwentyFourCrLfLinesWithTheSignColumn) {
    HighScoreTable t;
    t.entries[0] = {120, "Ann Lee"};
    t.entries[1] = {-5, "x,y"};
    t.entries[2] = {2147483647, ""};
    // Written as a subtraction because 2147483648 by itself does not fit a 32-bit int.
    t.entries[3] = {-2147483647 - 1, "min"};
    std::string expected = " 120\r\nAnn Lee\r\n-5\r\nx,y\r\n 2147483647\r\n\r\n-2147483648\r\nmin\r\n";
    for (int i = 4; i < 12; ++i) expected += " 0\r\n\r\n";
    EXPECT_EQ(format_high_scores(t), expected);
}

// Covers line ends, blanks, commas and bad numbers. Fractions round to nearest with halves going
// to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2 and 2.51 gives 3. A number too large stops at
// 2147483647, and text that ends after a score still counts as an entry with an empty name.
TEST(HighScoreFile, ReaderIsLenient) {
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
        // Starts from twelve scores other than zero, so a row the reader left alone cannot be
        // mistaken for one it set to 0. The longest case fills four rows, so the 70 in the last
        // one must survive.
        HighScoreTable t = table_of({900, 800, 700, 600, 500, 400, 300, 200, 100, 90, 80, 70});
        EXPECT_EQ(parse_high_scores(c.text, t), c.entries_read) << c.text;
        for (size_t i = 0; i < c.first.size(); ++i) {
            EXPECT_EQ(t.entries[i].score, c.first[i].first) << c.text;
            EXPECT_EQ(t.entries[i].name, c.first[i].second) << c.text;
        }
        // Entries past the end of the text keep their values.
        EXPECT_EQ(t.entries[11].score, 70) << c.text;
    }
}

TEST(HighScoreFile, SaveThenLoadGivesTheTableBack) {
    HighScoreTable t;
    // Commas, outer blanks, a tab and number-like names check that a name line is taken whole,
    // unlike a score line, which ends at a comma.
    const char* names[] = {"Ann", "Bob Smith", "a, b, c", "", " lead", "trail ", "x\ty", "12", "-3", "!!", "q", "LongNameHere"};
    // Scores fall by 37 a row from 1000; the last is 1000 - 407 - 2000 = -1407, so a negative
    // score makes the round trip too.
    for (int i = 0; i < 12; ++i) t.entries[i] = {1000 - 37 * i - (i == 11 ? 2000 : 0), names[i]};
    HighScoreTable back;
    EXPECT_EQ(parse_high_scores(format_high_scores(t), back), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(back.entries[i].score, t.entries[i].score) << i;
        EXPECT_EQ(back.entries[i].name, t.entries[i].name) << i;
    }
}

TEST_F(Scores, LoadCreatesAMissingFileAndKeepsTheStartValues) {
    const auto path = dir / "Skydroppers Scores.dat";
    load_high_scores(path.string());
    EXPECT_TRUE(std::filesystem::exists(path));
    // Zero bytes: the load only creates the file and does not write the table into it.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    for (const auto& e : high_scores.entries) {
        EXPECT_EQ(e.score, 0);
        EXPECT_EQ(e.name, "");
    }
    // The load also stores the path, which save_high_scores, having no parameter, relies on.
    EXPECT_EQ(high_scores.high_score_path, path.string());
}

TEST_F(Scores, GamePathsWithBackslashesWork) {
    write_file(dir / "s.dat", " 5\r\nEve\r\n");
    // A backslash is an ordinary file name character on POSIX systems, so Eve is found only if the
    // path is converted first. The save below has to convert it as well.
    load_high_scores(dir.string() + "\\s.dat");
    EXPECT_EQ(high_scores.entries[0].name, "Eve");
    high_scores.entries[0].score = 6;
    save_high_scores();
    // Nine characters cover just the first entry; the other eleven follow it in the saved file.
    EXPECT_EQ(read_file(dir / "s.dat").substr(0, 9), " 6\r\nEve\r\n");
}

TEST_F(Scores, AMissingFolderReadsNothingAndSavesNothing) {
    const auto path = dir / "no such folder" / "scores.dat";
    // Set before the load to show that a load which cannot open its file leaves the table as it
    // was.
    high_scores.entries[0] = {3, "kept"};
    load_high_scores(path.string());
    EXPECT_EQ(high_scores.entries[0].name, "kept");
    save_high_scores();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(dir / "no such folder"));
}

TEST_F(Scores, SaveReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
    const auto path = dir / "scores.dat";
    // Far longer than the 76 bytes saved below, so an overwrite without truncation would leave a
    // tail of z behind.
    write_file(path, std::string(5000, 'z'));
    load_high_scores(path.string());
    high_scores = HighScoreTable{};
    // The fresh table assigned above has lost the path the load stored, so it must be set again
    // before saving.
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
    // The directory and the test font; a temporary left behind would make it three.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}

TEST_F(Scores, SavedFileIsReadableByOthersLikeAnyFileTheGameMakes) {
    const auto path = dir / "scores.dat";
    high_scores.high_score_path = path.string();
    save_high_scores();
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A rename keeps the mode of the temporary file, so one created with owner-only access, such
    // as 0600, would fail here.
    EXPECT_EQ(st.st_mode & 0444, 0444u);
}

TEST_F(Scores, EnterHighScoreAsksForANameOnlyWhenTheScoreEnters) {
    sleeps = 0;
    EXPECT_EQ(enter_high_score(0), 0);
    EXPECT_EQ(sleeps, 0);  // nothing shown
    // The "High Score!" dialog takes Enter; the keys after it type the name.
    script(40, {[] {
        // All keys are queued in one pass: the first Enter closes the dialog, the letters go to
        // the name field and the last Enter ends it.
        for (const char* k : {"\r", "S", "k", "y", "\r"}) inject_key(k);
    }});
    // A score that enters gives -1, not its place, although it lands first here.
    EXPECT_EQ(enter_high_score(25), -1);
    EXPECT_EQ(high_scores.entries[0].score, 25);
    EXPECT_EQ(high_scores.entries[0].name, "Sky");
    EXPECT_EQ(high_scores.entries[1].score, 0);
}

// A cell is 16 pixels wide, so a text of n cells starts at (480 - 16n) / 2: 136 for 13 cells, 152
// for 11 and 192 for 6. The leading blank puts the first letter one cell further right.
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
        // Rows are 20 pixels apart: place 1 is at y 44, place 2 at 64 and place 12 at 264.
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
    // Starts from a white window, so black at the end can only come from the screen itself.
    draw_line(nullptr, 0, 0, 479, 319, 0xFFFFFFFF, LineKind::filled_box);
    // Sixty idle passes give the fade time to run before the space key ends the screen.
    std::deque<std::function<void()>> passes(60, idle());
    passes.push_back(key(" "));
    script(50, passes);
    show_high_scores();
    // This point is below the last row, which starts at y 264, and left of the centred text.
    EXPECT_EQ(pixel(5, 300), 0xFF000000u);
}

TEST_F(Scores, OnlyARegularFileIsReadAndNothingWaits) {
    // A FIFO would block an ordinary open until someone writes into it.
    const struct {
        const char* what;
        // Returns void because ASSERT_EQ, used in the fifo case, can only stand in a void
        // function.
        std::function<void(const std::filesystem::path&)> arrange;
    } cases[] = {
        {"fifo", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
        {"link", [this](const std::filesystem::path& p) {
             // Following the link would put this 99 into the first row, where the checks below
             // expect 0.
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
    // Creating a missing file through the dangling link would have made its target.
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
    // Set back five minutes, so this covers a leftover of that age and says nothing about a
    // fresher one.
    std::filesystem::last_write_time(dir / "Skydroppers Scores.dat.Ab12Cd",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    load_high_scores(path.string());
    // The entry comes from the real file, not from the half-written temporary.
    EXPECT_EQ(high_scores.entries[0].name, "Kept");
    EXPECT_FALSE(std::filesystem::exists(dir / "Skydroppers Scores.dat.Ab12Cd"));
}

TEST_F(Scores, AnEmptyPathKeepsTheTableInMemoryOnly) {
    high_scores.entries[0] = {8, "kept"};
    // With no path there is nothing to read, and the entry set above must not be cleared.
    load_high_scores("");
    EXPECT_EQ(high_scores.entries[0].name, "kept");
    save_high_scores();
    EXPECT_FALSE(std::filesystem::exists(""));
}
