// SPDX-License-Identifier: Zlib
// Screen set-up and the frame pacer's schedule under a controlled clock.
#include <vector>

#include "uikit_test.h"

namespace {

class Pacer : public UiTest {};

double fake_now = 0.0;
int clock_reads = 0;
double ticking_clock() {
    ++clock_reads;
    return fake_now += 0.001;  // every look at the clock takes a millisecond
}

}  // namespace

TEST_F(Pacer, InitScreenStoresSizesRoundsHalvesToEvenAndFillsTheBackdrop) {
    const struct {
        int32_t w, h, half_w, half_h;
    } cases[] = {{480, 320, 240, 160}, {481, 321, 240, 160}, {483, 5, 242, 2}, {1, 3, 0, 2}};
    for (const auto& c : cases) {
        Image* backdrop = init_screen(c.w, c.h, 0);
        EXPECT_EQ(screen.screen_width, c.w);
        EXPECT_EQ(screen.screen_height, c.h);
        EXPECT_EQ(screen.half_width, c.half_w) << c.w;
        EXPECT_EQ(screen.half_height, c.half_h) << c.h;
        ASSERT_EQ(backdrop, screen.backdrop);
        ASSERT_NE(backdrop, nullptr);
        EXPECT_EQ(backdrop->width, c.w);
        EXPECT_EQ(backdrop->pixels[0], 0xFFFFFFFFu);
        EXPECT_EQ(screen_info().width, c.w);
    }
}

TEST_F(Pacer, FirstFrameIsDueATenthOfASecondAndOnePeriodAfterTheStart) {
    set_test_clock(50.0);  // sleeps advance the test clock by what they ask for
    start_frame_pacer(30);
    EXPECT_EQ(pacer.frame_count, 0);
    EXPECT_DOUBLE_EQ(pacer.frame_origin, 50.1);
    sleeps = 0;
    const int32_t checks = wait_frame(-1);
    EXPECT_EQ(pacer.frame_count, 1);
    EXPECT_GE(now_seconds() - 50.0, 0.1 + 1.0 / 30 - 1e-9);
    EXPECT_LT(now_seconds() - 50.0, 0.1 + 1.0 / 30 + 0.001);
    // One long sleep to shortly before the moment, then short steps: not
    // one check per millisecond.
    EXPECT_GE(checks, 1);
    EXPECT_LE(checks, 4);
    // The next frame is one period later.
    const double first = now_seconds();
    const int32_t next = wait_frame(-1);
    EXPECT_LE(next, 4);
    EXPECT_NEAR(now_seconds() - first, 1.0 / 30, 0.001);
}

TEST_F(Pacer, ALateCallerCatchesUpFrameByFrameWithoutSkipping) {
    set_test_clock(0.0);
    start_frame_pacer(30);
    wait_frame(-1);
    advance_test_clock(1.0);  // a one-second stall, as under a modal dialog
    int immediate = 0;
    while (wait_frame(-1) == 0) ++immediate;
    EXPECT_GE(immediate, 29);  // thirty frames were due during the stall
    EXPECT_LE(immediate, 30);
    EXPECT_EQ(pacer.frame_count, immediate + 2);
}

TEST_F(Pacer, MovingTheOriginForwardDelaysTheNextFrame) {
    set_test_clock(0.0);
    start_frame_pacer(30);
    wait_frame(-1);
    const double after_first = now_seconds();
    pacer.frame_origin += 2.0;
    wait_frame(-1);
    EXPECT_NEAR(now_seconds() - after_first, 2.0 + 1.0 / 30, 0.0015);
}

TEST_F(Pacer, TheGamesWaitSleepsUntilShortlyBeforeTheFrameThenWatchesTheClock) {
    // A clock that moves by 1 ms at every look and, as a real sleep does, by
    // the time slept (the sleep hook sees every sleep).
    fake_now = 0.0;
    set_clock_override(ticking_clock);
    std::vector<int32_t> slept;
    set_sleep_hook([&](int32_t ms) {
        slept.push_back(ms);
        fake_now += ms / 1000.0;
    });
    start_frame_pacer(30);
    clock_reads = 0;
    const int32_t checks = wait_frame(0);
    EXPECT_GE(fake_now, 0.1 + 1.0 / 30);
    EXPECT_LT(fake_now, 0.1 + 1.0 / 30 + 0.002);
    ASSERT_FALSE(slept.empty());
    EXPECT_GE(slept[0], 125) << "the first sleep takes nearly all of the 133 ms";
    EXPECT_LE(checks, 4);
    EXPECT_EQ(clock_reads, checks + 1);
    set_sleep_hook({});
    set_clock_override(nullptr);
}

TEST_F(Pacer, RebasingAfterAPauseMakesTheNextFrameDueOnePeriodLater) {
    set_test_clock(0.0);
    start_frame_pacer(30);
    for (int i = 0; i < 5; ++i) wait_frame(-1);
    advance_test_clock(6.0);  // six seconds in the quit dialog
    rebase_frame_pacer();
    const double resumed = now_seconds();
    // Frame after frame at the normal pace: none is due at once.
    for (int i = 1; i <= 30; ++i) {
        EXPECT_GT(wait_frame(-1), 0) << "frame " << i << " after the pause";
        EXPECT_NEAR(now_seconds() - resumed, i / 30.0, 0.0015);
    }
    EXPECT_EQ(pacer.frame_count, 35) << "the count goes on where it stopped";
}

TEST_F(Pacer, APacerNeverStartedDoesNotHang) {
    pacer = FramePacer{};
    EXPECT_EQ(wait_frame(0), 0);
}

TEST_F(Pacer, ShutdownDestroysTheBackdropAndSavesTheTable) {
    const std::string path = (dir / "scores.dat").string();
    load_high_scores(path);
    high_scores.entries[0] = {77, "Ann"};
    shutdown_screen();
    EXPECT_EQ(screen.backdrop, nullptr);
    HighScoreTable back;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    parse_high_scores(text, back);
    EXPECT_EQ(back.entries[0].score, 77);
    EXPECT_EQ(back.entries[0].name, "Ann");
    high_scores = HighScoreTable{};
}
