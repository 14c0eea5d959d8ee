// SPDX-License-Identifier: Zlib
// A request to end the program (close box, window manager, Ctrl+Q, SIGINT,
// SIGTERM) leaves every modal screen within one pass; a high-score entry is
// on disk as soon as it is made.
#include <signal.h>

#include <string>

#include "uikit_test.h"

namespace {

class Quit : public UiTest {
protected:
    void TearDown() override {
        clear_quit_request();
        high_scores = HighScoreTable{};
        UiTest::TearDown();
    }
    // Counts the passes of whatever loop runs; asks to quit at pass `at`.
    void quit_at_pass(int at) {
        passes = 0;
        set_sleep_hook([this, at](int32_t) {
            if (++passes == at) request_quit();
            if (passes > at + 50) inject_key("\r");  // the loop ignored the request: end it so the test fails
        });
    }
    int passes = 0;
};

TEST_F(Quit, EveryModalScreenLeavesWithinOnePass) {
    const struct {
        const char* what;
        std::function<void()> run;
    } screens[] = {
        {"menu dialog", [] { EXPECT_EQ(menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0), 0); }},
        {"text entry", [] { text_entry(12, 0, TEXT_CENTRE, 72); }},
        {"text entry that needs letters", [] { text_entry(12, 3, TEXT_CENTRE, 72); }},
        {"high-score table", [] { show_high_scores(); }},
        {"wait for release", [] {
             inject_mouse(10, 10, 1);
             wait_release();
         }},
        {"pause that a key ends", [] { sleep_or_key(10000); }},
    };
    for (const auto& s : screens) {
        quit_at_pass(3);
        s.run();
        EXPECT_LE(passes, 4) << s.what;
        clear_quit_request();
        clear_keys();
        inject_mouse(10, 10, 0);
    }
}

TEST_F(Quit, ANameEntryEndedByAQuitKeepsTheScoreWithTheNameTypedSoFar) {
    const std::string path = (dir / "scores.dat").string();
    load_high_scores(path);
    bool okay = false;
    set_sleep_hook([this, &okay](int32_t ms) {
        if (ms == 40 && !okay) {
            inject_key("\r");  // "High Score!" Okay
            okay = true;
        }
        if (ms != 50) return;  // the name entry's passes
        if (++passes == 1) inject_key("A");
        if (passes == 3) request_quit();
        if (passes > 100) inject_key("\r");  // the entry ignored the request
    });
    EXPECT_EQ(enter_high_score(40), -1);
    HighScoreTable back;
    std::ifstream in(path, std::ios::binary);
    parse_high_scores(std::string(std::istreambuf_iterator<char>(in), {}), back);
    EXPECT_EQ(back.entries[0].score, 40) << "saved at once, with no shut-down";
    EXPECT_EQ(back.entries[0].name, "A");
}

TEST_F(Quit, AQuitAtTheHighScoreDialogEntersNothing) {
    high_scores.entries[0] = {7, "Old"};
    quit_at_pass(2);
    EXPECT_EQ(enter_high_score(40), 0);
    EXPECT_EQ(high_scores.entries[0].score, 7);
}

TEST_F(Quit, EachEntryIsSavedAsSoonAsItIsMade) {
    const std::string path = (dir / "scores.dat").string();
    load_high_scores(path);
    script(40, {[] {
        for (const char* k : {"\r", "S", "k", "y", "\r"}) inject_key(k);
    }});
    EXPECT_EQ(enter_high_score(25), -1);
    HighScoreTable back;
    std::ifstream in(path, std::ios::binary);
    parse_high_scores(std::string(std::istreambuf_iterator<char>(in), {}), back);
    EXPECT_EQ(back.entries[0].score, 25);
    EXPECT_EQ(back.entries[0].name, "Sky");
}

TEST_F(Quit, SigintAndSigtermBecomeAQuitRequest) {
    catch_quit_signals();
    for (int sig : {SIGINT, SIGTERM}) {
        EXPECT_FALSE(quit_requested());
        ::raise(sig);
        EXPECT_TRUE(quit_requested()) << sig;
        clear_quit_request();
    }
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
}

}  // namespace
