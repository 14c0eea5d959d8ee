// SPDX-License-Identifier: Zlib
// The command grammar: what is accepted and how, and every refusal.
#include <gtest/gtest.h>

#include <string>

#include "platform/mci_command.h"

namespace {

// Runs parse_mci_command over two tables, one of commands it must take apart and one of texts it
// must refuse with a certain error. An accepted row gives the expected value of each field, with
// empty strings, false and 0 for parts the command leaves out. A refused row gives the error
// alone, and the command passed in must come back unchanged. The last test goes right up to the
// length limit that the last refused row exceeds.
struct Accepted {
    const char* text;
    MciVerb verb;
    const char* device;
    const char* type;
    const char* alias;
    bool has_from;
    uint32_t from_ms;
};

// Verbs and keywords match in any case, alias and type may come in either order, and the type is
// handed on in lower case. Quotes are taken off the names. 4294967295 is the largest start that
// fits 32 bits.
const Accepted kAccepted[] = {
    // The three forms the game sends, character for character.
    {R"(open "data\music.mid" type mpegvideo alias data\music.mid)", MciVerb::open, R"(data\music.mid)", "mpegvideo",
     R"(data\music.mid)", false, 0},
    {R"(play "data\music.mid" from 0)", MciVerb::play, R"(data\music.mid)", "", "", true, 0},
    {R"(close "data\music.mid")", MciVerb::close, R"(data\music.mid)", "", "", false, 0},
    // Bare and quoted names, blanks inside quotes, other spacing and case.
    {"open a.mid", MciVerb::open, "a.mid", "", "", false, 0},
    {"  OPEN \"my song.mid\"\tAlias song   Type Sequencer ", MciVerb::open, "my song.mid", "sequencer", "song", false, 0},
    {"open x.mid alias \"the tune\"", MciVerb::open, "x.mid", "", "the tune", false, 0},
    {"Play song", MciVerb::play, "song", "", "", false, 0},
    {"play song FROM 4294967295", MciVerb::play, "song", "", "", true, 4294967295u},
    {"close \"data\\won.mid\"", MciVerb::close, "data\\won.mid", "", "", false, 0},
};

TEST(MciParse, AcceptsTheUnderstoodForms) {
    for (const Accepted& c : kAccepted) {
        SCOPED_TRACE(c.text);
        // New for each row, so an alias or a start time cannot carry over from the row before.
        MciCommand cmd;
        ASSERT_EQ(parse_mci_command(c.text, &cmd), MCI_OK);
        EXPECT_EQ(cmd.verb, c.verb);
        EXPECT_EQ(cmd.device, c.device);
        EXPECT_EQ(cmd.type, c.type);
        EXPECT_EQ(cmd.alias, c.alias);
        // has_from alone tells "from 0" from a play without a start, since from_ms is 0 in both.
        EXPECT_EQ(cmd.has_from, c.has_from);
        EXPECT_EQ(cmd.from_ms, c.from_ms);
    }
}

struct Refused {
    // A std::string rather than a pointer because one row holds a zero byte; its explicit length
    // of 19 keeps the alias part after that byte.
    std::string text;
    MciError error;
};

// Quoting makes a word plain data: "open" in quotes is no verb, "alias" no keyword, "0" no number
// and "mpegvideo" no type, each with the error of its position. An unbalanced quote is a syntax
// error wherever it stands, even in the value after from. 4294967296 is one more than 32 bits
// hold.
const Refused kRefused[] = {
    {"", MCI_ERR_SYNTAX},
    {"   \t ", MCI_ERR_SYNTAX},
    // Quotes: unbalanced, empty, glued to other text, inside a bare word.
    {"open \"data\\music.mid", MCI_ERR_SYNTAX},
    {"open data\\music.mid\"", MCI_ERR_SYNTAX},
    {"play \"a.mid\" from \"0", MCI_ERR_SYNTAX},
    {"open \"\"", MCI_ERR_SYNTAX},
    {"open \"a.mid\"alias b", MCI_ERR_SYNTAX},
    {"open x\"a.mid\"", MCI_ERR_SYNTAX},
    {"\"open\" a.mid", MCI_ERR_UNKNOWN_COMMAND},
    // Control characters could hide a second command or a terminal escape.
    {"open a.mid\nclose a.mid", MCI_ERR_SYNTAX},
    {"open \"a\rb.mid\"", MCI_ERR_SYNTAX},
    {std::string("open a.mid\0 alias b", 19), MCI_ERR_SYNTAX},
    {"open \x1b[2J", MCI_ERR_SYNTAX},
    // Verbs the layer does not have.
    {"status a.mid mode", MCI_ERR_UNKNOWN_COMMAND},
    {"stop a.mid", MCI_ERR_UNKNOWN_COMMAND},
    {"sysinfo all quantity", MCI_ERR_UNKNOWN_COMMAND},
    {"openx a.mid", MCI_ERR_UNKNOWN_COMMAND},
    // Words a command does not take, given twice, or missing their value.
    {"open", MCI_ERR_MISSING_VALUE},
    {"close", MCI_ERR_MISSING_VALUE},
    {"open a.mid wait", MCI_ERR_BAD_KEYWORD},
    {"open a.mid notify", MCI_ERR_BAD_KEYWORD},
    {"play a.mid to 100", MCI_ERR_BAD_KEYWORD},
    {"play a.mid from 0 from 0", MCI_ERR_BAD_KEYWORD},
    {"play a.mid type mpegvideo", MCI_ERR_BAD_KEYWORD},
    {"close a.mid alias b", MCI_ERR_BAD_KEYWORD},
    {"close a.mid b.mid", MCI_ERR_BAD_KEYWORD},
    {"open a.mid alias b alias c", MCI_ERR_BAD_KEYWORD},
    {"open a.mid type mpegvideo type mpegvideo", MCI_ERR_BAD_KEYWORD},
    {"open a.mid \"alias\" b", MCI_ERR_BAD_KEYWORD},
    {"open a.mid alias", MCI_ERR_MISSING_VALUE},
    {"open a.mid type", MCI_ERR_MISSING_VALUE},
    {"play a.mid from", MCI_ERR_MISSING_VALUE},
    // Values.
    {"play a.mid from -1", MCI_ERR_BAD_NUMBER},
    {"play a.mid from 1.5", MCI_ERR_BAD_NUMBER},
    {"play a.mid from 4294967296", MCI_ERR_BAD_NUMBER},
    {"play a.mid from 0x10", MCI_ERR_BAD_NUMBER},
    {"play a.mid from \"0\"", MCI_ERR_BAD_NUMBER},
    {"open a.mid type waveaudio", MCI_ERR_BAD_TYPE},
    {"open a.mid type \"mpegvideo\"", MCI_ERR_BAD_TYPE},
    {"open " + std::string(kMaxMciCommandLength, 'a'), MCI_ERR_TOO_LONG},
};

TEST(MciParse, RefusesEverythingElse) {
    for (const Refused& c : kRefused) {
        SCOPED_TRACE(c.text);
        MciCommand cmd;
        // A mark to show that a refusal leaves the caller's command alone, even when the fault
        // comes late in the text, after a valid device name.
        cmd.device = "untouched";
        EXPECT_EQ(parse_mci_command(c.text, &cmd), c.error);
        EXPECT_EQ(cmd.device, "untouched");
    }
}

TEST(MciParse, TakesTheLongestCommandAllowed) {
    // The 5 is the length of "open " with its blank, so the whole command is exactly
    // kMaxMciCommandLength characters.
    const std::string path(kMaxMciCommandLength - 5, 'p');
    MciCommand cmd;
    ASSERT_EQ(parse_mci_command("open " + path, &cmd), MCI_OK);
    EXPECT_EQ(cmd.device, path);
}

}  // namespace
