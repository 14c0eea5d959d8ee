// SPDX-License-Identifier: Zlib
// The window headless: presentation at unlock, screenshots, the key buffer,
// the injected pointer, the clocks, sleeps and the random generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "platform/runtime.h"

namespace {

// Drives the runtime's window through its public functions and reads the effects back as frame
// counts, pixels, keys, pointer positions and clock values. The fixture opens a 480 x 320 window
// with an empty key buffer for each of its tests. The window, clocks, hook and injected pointer
// are state of the whole process, so teardown resets them. Tests without the fixture open and
// close windows themselves.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        open_window(480, 320, 0);
        clear_keys();
    }
    void TearDown() override {
        // The hooks set in the tests capture local variables by reference, so none may stay
        // installed once the test body has returned.
        set_sleep_hook({});
        clear_test_clock();
        set_clock_override(nullptr);
        clear_injected_mouse();
        close_window();
    }
};

}  // namespace

TEST_F(Window, OpensAtTheLogicalSizeWithA16BytePitch) {
    const ScreenInfo info = screen_info();
    EXPECT_EQ(info.width, 480);
    EXPECT_EQ(info.height, 320);
    EXPECT_EQ(info.pitch % 16, 0);
    ASSERT_NE(screen_pixels(), nullptr);
    ASSERT_NE(screen_image(), nullptr);
    EXPECT_EQ(screen_image()->pixels, screen_pixels());
}

TEST_F(Window, DrawingInsideALockShowsAtUnlockOutsideAtTheNextWait) {
    // Counted from here, since opening the window may already have presented frames.
    const int64_t start = presented_frames();
    lock_screen();
    draw_line(nullptr, 0, 0, 479, 319, 0xFFFFFFFF, LineKind::filled_box);
    set_pixel(nullptr, 3, 3, 0xFF000000);
    EXPECT_EQ(presented_frames(), start);
    unlock_screen();
    EXPECT_EQ(presented_frames(), start + 1);
    // Outside a pair: shown before the program next waits or reads input, once.
    set_pixel(nullptr, 4, 4, 0xFF000000);
    set_pixel(nullptr, 5, 5, 0xFF000000);
    (void)read_key();
    // Two pixels make one frame: drawing only marks the window as changed, and the next read
    // presents it. The second read finds nothing new and adds none.
    EXPECT_EQ(presented_frames(), start + 2);
    (void)read_key();
    EXPECT_EQ(presented_frames(), start + 2);
}

TEST_F(Window, ScreenshotHoldsTheWindowPixels) {
    // A null image means the window itself.
    draw_line(nullptr, 0, 0, 479, 319, 0xFF204060, LineKind::filled_box);
    set_pixel(nullptr, 10, 20, 0x00FFFFFF);  // alpha is not part of what is shown
    const std::string file = (std::filesystem::temp_directory_path() / "sky_shot.bmp").string();
    ASSERT_TRUE(save_screenshot(file.c_str()));
    Image* back = create_image(480, 320, 0);
    load_bmp(file.c_str(), back);
    // The comparison leaves out the top byte, as only the colour is expected to survive the trip
    // through the file.
    EXPECT_EQ(back->pixels[0] & 0xFFFFFF, 0x204060u);
    EXPECT_EQ(back->pixels[20 * back->pitch / 4 + 10] & 0xFFFFFF, 0xFFFFFFu);
    destroy_image(back);
    std::filesystem::remove(file);
}

TEST_F(Window, KeysComeOutOneAtATimeInOrder) {
    for (const char* k : {"a", "\r", "\xFFH", "\x1b"}) inject_key(k);
    // An extended key is two bytes, 0xFF and a code, but counts as one key and comes out of
    // read_key whole.
    EXPECT_EQ(pending_keys(), 4);
    EXPECT_EQ(read_key(), "a");
    EXPECT_EQ(read_key(), "\r");
    EXPECT_EQ(read_key(), "\xFFH");
    EXPECT_EQ(read_key(), "\x1b");
    // An empty buffer gives an empty string at once; read_key does not wait.
    EXPECT_EQ(read_key(), "");
}

TEST_F(Window, InjectedPointerAndItsAbsence) {
    int32_t x, y, wheel, buttons;
    inject_mouse(100, 50, 1);
    // The result is 0 with a pointer present and 1 without one, when all four outputs are set to
    // -1.
    EXPECT_EQ(read_mouse(&x, &y, &wheel, &buttons), 0);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(buttons, 1);
    set_mouse(140, 90);
    EXPECT_EQ(read_mouse(&x, &y, &wheel, &buttons), 0);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 90);
    inject_mouse_leave();
    EXPECT_EQ(read_mouse(&x, &y, &wheel, &buttons), 1);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(wheel, -1);
    EXPECT_EQ(buttons, -1);
}

TEST_F(Window, TestClockAdvancesWithSleepsInsteadOfWaiting) {
    set_test_clock(1000.0);
    EXPECT_DOUBLE_EQ(now_seconds(), 1000.0);
    sleep_ms(40);
    EXPECT_DOUBLE_EQ(now_seconds(), 1000.04);
    advance_test_clock(1.0);
    EXPECT_DOUBLE_EQ(now_seconds(), 1001.04);
    // The plus sign turns the lambda into a plain function pointer. The override wins over the
    // test clock, which is still set underneath, so both must be cleared to get back to real time.
    set_clock_override(+[] { return 5.0; });
    EXPECT_DOUBLE_EQ(now_seconds(), 5.0);
    set_clock_override(nullptr);
    clear_test_clock();
    const double a = now_seconds();
    sleep_ms(5);
    const double b = now_seconds();
    // The bound is 4 ms for a 5 ms sleep, to leave room for the precision of sleep and clock.
    EXPECT_GE(b - a, 0.004);
}

TEST_F(Window, SleepOrKeyEndsAtTheNextKeyAndLeavesItForTheReader) {
    set_test_clock(0.0);
    int hook_calls = 0;
    set_sleep_hook([&](int32_t ms) {
        // The hook is told the whole pause once, not its 50 ms steps.
        ++hook_calls;
        EXPECT_EQ(ms, 1000);
    });
    sleep_or_key(1000);
    EXPECT_NEAR(now_seconds(), 1.0, 1e-9);
    EXPECT_EQ(hook_calls, 1);
    // A key pressed during the pause ends it after the current 50 ms step.
    set_sleep_hook({});
    int steps = 0;
    set_test_clock(0.0);
    set_clock_override(nullptr);
    set_sleep_hook([&](int32_t) { ++steps; });
    inject_key("x");  // already waiting: does not count as pressed during the pause
    sleep_or_key(200);
    EXPECT_NEAR(now_seconds(), 0.2, 1e-9);
    EXPECT_EQ(read_key(), "x");
    // Below 100 ms it is a plain sleep.
    set_test_clock(0.0);
    sleep_or_key(50);
    EXPECT_NEAR(now_seconds(), 0.05, 1e-9);
}

TEST(Random, SameSeedSameSequenceAndValuesInTheUnitInterval) {
    seed_random(1234.5);
    double first[8];
    for (double& v : first) v = random_unit();
    seed_random(1234.5);
    // Exact equality is meant here: the same seed must repeat the values bit for bit.
    for (double v : first) EXPECT_EQ(random_unit(), v);
    seed_random(99.0);
    double sum = 0;
    std::set<int> tenths;
    for (int i = 0; i < 100000; ++i) {
        const double v = random_unit();
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
        sum += v;
        // As v stays below 1, the index runs from 0 to 9, and ten entries mean that no tenth of
        // the interval was missed. The mean of 100000 even draws strays by about 0.001, well
        // inside the 0.01 allowed.
        tenths.insert(int(v * 10));
    }
    EXPECT_NEAR(sum / 100000, 0.5, 0.01);
    EXPECT_EQ(tenths.size(), 10u);
}

TEST(NoWindow, DrawingOnTheWindowIsIgnoredAndTheMouseIsAbsent) {
    // This test has no fixture, so it makes sure itself that no window is open.
    close_window();
    EXPECT_EQ(screen_pixels(), nullptr);
    set_pixel(nullptr, 1, 1, 0xFFFFFFFF);
    draw_line(nullptr, 0, 0, 10, 10, 0xFFFFFFFF);
    int32_t x, y, w, b;
    EXPECT_EQ(read_mouse(&x, &y, &w, &b), 1);
    EXPECT_FALSE(save_screenshot("/tmp/none.bmp"));
}

// The remembered window: a preferred scale is taken where the desktop holds
// it and cut down where it does not; full screen as preferred.
TEST(WindowPreferences, TheNextWindowOpensAsPreferred) {
    set_window_preferences(0, false);
    open_window(480, 320, 0);
    // With preference 0 the runtime picks the scale itself. The cases below take that as the upper
    // limit, so they hold on a desktop of whatever size.
    const int32_t largest = window_scale();
    ASSERT_GE(largest, 1);
    EXPECT_FALSE(window_fullscreen());
    close_window();
    const struct {
        int32_t preferred;
        int32_t expected;
    } cases[] = {{1, 1}, {largest, largest}, {largest + 5, largest}, {10000, largest}};
    for (const auto& c : cases) {
        // Preferences act on the next window to open, so they are set before open_window.
        set_window_preferences(c.preferred, false);
        open_window(480, 320, 0);
        EXPECT_EQ(window_scale(), c.expected) << c.preferred;
        close_window();
    }
    set_window_preferences(1, true);
    open_window(480, 320, 0);
    EXPECT_TRUE(window_fullscreen());
    EXPECT_EQ(window_scale(), 1) << "the windowed scale is kept while full screen";
    close_window();
    // Puts the preferences back to those set at the start, so that windows opened later are not
    // full screen.
    set_window_preferences(0, false);
    EXPECT_EQ(window_scale(), 0) << "no window";
}
