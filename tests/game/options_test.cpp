// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/options.h"

namespace {

// Table-driven tests of the command line: each row's words go through parse_options behind a
// program name, and the verdict is compared with ok. On success the options are compared with
// expected through same. On failure expected is ignored, so refused rows leave it empty, and a
// non-empty error is required instead. A second test holds the USAGE text to the option names.
struct ParseCase {
    std::vector<const char*> args;
    bool ok;
    Options expected;
};

// Compares field by field, so a field added to Options goes unchecked here until it is named in
// this list.
bool same(const Options& a, const Options& b) {
    return a.help == b.help && a.version == b.version && a.autopilot == b.autopilot && a.frames == b.frames && a.screenshot == b.screenshot &&
           a.score == b.score && a.unpaced == b.unpaced && a.seeded == b.seeded && a.seed == b.seed;
}

// Starts from default options and lets edit change a few, so a row states only what differs. The
// plain function pointer accepts only lambdas without captures.
Options with(void (*edit)(Options&)) {
    Options o;
    edit(o);
    return o;
}

TEST(OptionsTest, ParsesTheAutopilotOptions) {
    const ParseCase cases[] = {
        {{}, true, Options{}},
        {{"--help"}, true, with([](Options& o) { o.help = true; })},
        {{"--version"}, true, with([](Options& o) { o.version = true; })},
        {{"--autopilot"}, true, with([](Options& o) { o.autopilot = true; })},
        {{"--frames", "500"}, true, with([](Options& o) { o.autopilot = true, o.frames = 500; })},
        {{"--autopilot", "--screenshot", "end.bmp"}, true,
         with([](Options& o) { o.autopilot = true, o.screenshot = "end.bmp"; })},
        {{"--score", "1000", "--unpaced", "--seed", "7"}, true,
         with([](Options& o) { o.autopilot = true, o.score = 1000, o.unpaced = true, o.seeded = true, o.seed = 7; })},
        {{"--seed", "3"}, true, with([](Options& o) { o.seeded = true, o.seed = 3; })},
        {{"--frames"}, false, {}},
        {{"--frames", "0"}, false, {}},
        {{"--frames", "12x"}, false, {}},
        {{"--frames", "-5"}, false, {}},
        {{"--score", "99999999999999999999"}, false, {}},
        {{"--screenshot"}, false, {}},
        {{"--screenshot", ""}, false, {}},
        {{"--fly"}, false, {}},
    };
    for (const ParseCase& c : cases) {
        // The program name takes slot 0, so the row with "--frames" and "500" is parsed with a
        // count of 3, and the empty row with 1.
        std::vector<const char*> argv{"skydroppers"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Options o;
        std::string error;
        const bool ok = parse_options(static_cast<int>(argv.size()), argv.data(), o, error);
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        EXPECT_EQ(ok, c.ok) << shown;
        if (ok) {
            EXPECT_TRUE(same(o, c.expected)) << shown;
        } else {
            EXPECT_FALSE(error.empty()) << shown;
        }
    }
}

TEST(OptionsTest, UsageNamesEveryOption) {
    for (const char* name : {"--help", "--version", "--autopilot", "--frames", "--screenshot", "--score", "--unpaced", "--seed"}) {
        EXPECT_NE(std::string(USAGE).find(name), std::string::npos) << name;
    }
}

}  // namespace
