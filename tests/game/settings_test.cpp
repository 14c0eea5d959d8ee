// SPDX-License-Identifier: Zlib
// The settings file: what the parser takes and refuses, and what a broken,
// huge, binary or missing file (or a folder in its place) gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "game/settings.h"

namespace {

namespace fs = std::filesystem;

// One row of the parser table. text is a std::string so that a row can carry NUL bytes, and clean
// is both the expected return value and whether the problem text must stay empty.
struct ParseCase {
    const char* what;
    std::string text;
    Settings expected;
    bool clean;
};

TEST(Settings, TheParserTakesWhatItKnowsAndDefaultsTheRest) {
    const Settings defaults;
    // The braces give fullscreen, scale, sound in that order. A refused line costs only its own
    // setting: in the last row fullscreen = 7 falls back to false while scale 4 and sound off are
    // kept, and the parse still reports a problem.
    const ParseCase cases[] = {
        {"empty", "", defaults, true},
        {"all three", "fullscreen = yes\nscale = 3\nsound = off\n", {true, 3, false}, true},
        {"CR LF, blanks, comments, a section", "[game]\r\n# note\r\n ; other\r\n  scale=2 \r\n\r\n", {false, 2, true}, true},
        {"other spellings", "FullScreen=On\nSOUND=0\n", {true, 0, false}, true},
        {"unknown key", "volume = 11\nscale = 2\n", {false, 2, true}, false},
        {"scale 0", "scale = 0\n", defaults, false},
        {"scale 10000", "scale = 10000\n", defaults, false},
        {"scale negative", "scale = -2\n", defaults, false},
        {"scale not a number", "scale = big\n", defaults, false},
        {"no value", "sound\n", defaults, false},
        {"bad flag", "fullscreen = maybe\n", defaults, false},
        {"binary", std::string("\x7f" "ELF\x02\x01\x01\0\0\0scale=4", 17), defaults, false},
        {"a line too long", "scale = 2" + std::string(300, ' ') + "\n", defaults, false},
        {"a bad line keeps the good ones", "scale = 4\nfullscreen = 7\nsound = off\n", {false, 4, false}, false},
    };
    for (const ParseCase& c : cases) {
        Settings s;
        std::string problem;
        EXPECT_EQ(parse_settings(c.text, s, problem), c.clean) << c.what << ": " << problem;
        EXPECT_EQ(s, c.expected) << c.what;
        EXPECT_EQ(problem.empty(), c.clean) << c.what;
    }
}

TEST(Settings, WhatIsWrittenReadsBackTheSame) {
    for (const Settings& s : {Settings{}, Settings{true, 1, false}, Settings{false, 16, true}}) {
        // Every field starts out different from the one expected, so a value the round trip failed
        // to set would show.
        Settings back{!s.fullscreen, 7, !s.sound};
        std::string problem;
        EXPECT_TRUE(parse_settings(format_settings(s), back, problem)) << problem;
        EXPECT_EQ(back.fullscreen, s.fullscreen);
        EXPECT_EQ(back.sound, s.sound);
        // Scale 0 is the default but the parser refuses it as a written value, so for the default
        // settings only a clean parse and the two flags are checked.
        if (s.scale > 0) {
            EXPECT_EQ(back.scale, s.scale);
        }
    }
}

TEST(Settings, PaddedContentReadsAsTheSameSettings) {
    const Settings s{true, 3, false};
    const std::string text = format_settings(s);
    // The padding must itself parse cleanly at every size. The parser refuses a line with 300
    // trailing blanks, so 5000 extra bytes also show that padding doesn't trip that limit.
    for (const size_t extra : {size_t{0}, size_t{1}, size_t{2}, size_t{255}, size_t{256}, size_t{257}, size_t{5000}}) {
        std::string padded = text;
        ASSERT_TRUE(pad_settings(padded, text.size() + extra)) << extra;
        EXPECT_EQ(padded.size(), text.size() + extra);
        Settings back;
        std::string problem;
        EXPECT_TRUE(parse_settings(padded, back, problem)) << extra << ": " << problem;
        EXPECT_EQ(back, s) << extra;
    }
    std::string padded = text;
    EXPECT_FALSE(pad_settings(padded, text.size() - 1));  // never cut
    EXPECT_FALSE(pad_settings(padded, SETTINGS_MAX_BYTES + 1));  // more than a load reads
}

// Gives each test an empty folder of its own. The members are public because the case tables reach
// them through a plain SettingsFile reference, which protected access would not allow.
class SettingsFile : public ::testing::Test {
public:
    // The process id keeps test binaries running side by side apart. dir must stay declared before
    // path, which is initialised from it.
    fs::path dir = fs::temp_directory_path() / ("sky_settings_" + std::to_string(::getpid()));
    std::string path = (dir / "settings.ini").string();
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a load follows.
    void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    std::string read() {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(SettingsFile, ABrokenFileGivesDefaultsAndOneLineOnStderr) {
    const struct {
        const char* what;
        std::function<void(SettingsFile&)> make;
    } cases[] = {
        {"absurd scale", [](SettingsFile& f) { f.write("scale = 10000\nsound = off\n"); }},
        {"unknown keys", [](SettingsFile& f) { f.write("colour = red\nsize = 9\n"); }},
        {"huge", [](SettingsFile& f) { f.write(std::string(SETTINGS_MAX_BYTES + 10, '#')); }},
        {"binary", [](SettingsFile& f) { f.write(std::string("\0\1\2\3scale=3\xff\xfe", 12)); }},
        {"a folder", [](SettingsFile& f) { fs::create_directory(f.path); }},
    };
    for (const auto& c : cases) {
        // The previous case leaves a file behind; remove_all also copes with a folder and with
        // nothing there at all.
        fs::remove_all(path);
        c.make(*this);
        testing::internal::CaptureStderr();
        const Settings s = load_settings(path);
        const std::string err = testing::internal::GetCapturedStderr();
        // Sound is left unchecked because the first case holds a valid sound = off next to its bad
        // scale.
        EXPECT_FALSE(s.fullscreen) << c.what;
        EXPECT_EQ(s.scale, 0) << c.what;
        // One line per load, not per fault: the unknown keys case has two bad lines.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
        EXPECT_NE(err.find(path), std::string::npos) << c.what << ": " << err;
    }
}

TEST_F(SettingsFile, AMissingFileGivesDefaultsSilently) {
    testing::internal::CaptureStderr();
    const Settings s = load_settings(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s, Settings{});
}

TEST_F(SettingsFile, TheFileIsRewrittenOnlyWhenASettingChanged) {
    const std::string broken = "scale = 0\nwhatever\n";
    write(broken);
    // Captured only to keep the expected complaint about the broken file out of the test output.
    testing::internal::CaptureStderr();
    const Settings at_start = load_settings(path);
    testing::internal::GetCapturedStderr();
    // The decision compares the two settings passed in, not the file's text, so a broken file
    // survives a session without changes.
    EXPECT_FALSE(save_settings_if_changed(path, at_start, at_start));
    EXPECT_EQ(read(), broken) << "nothing changed: the file stays as it was";

    Settings changed = at_start;
    changed.sound = false;
    changed.scale = 2;
    EXPECT_TRUE(save_settings_if_changed(path, at_start, changed));
    EXPECT_EQ(load_settings(path), changed);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_write, fs::perms::none);
}

}  // namespace
