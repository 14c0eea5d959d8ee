// SPDX-License-Identifier: Zlib
// Input polling: edges, the keys the program understands, the keyboard pointer.
#include <vector>

#include "uikit_test.h"

namespace {

class Input : public UiTest {};

// One call is one poll. The press and move tests compare the state at this poll with the one
// before, so repeating the same arguments gives a poll with no change.
void press(int32_t x, int32_t y, int32_t buttons) {
    inject_mouse(x, y, buttons);
    poll_mouse();
}

}  // namespace

TEST_F(Input, KeyTestsRecogniseExactlyTheirKeys) {
    // A special key is the byte 0xFF followed by a second character, compared with its case: 0xFF
    // then H is up, while 0xFF then k, or H alone, is nothing. The hex escapes end where intended
    // because H, P, K, M and G are not hex digits; a letter from A to F there would be read as
    // part of the number.
    const struct {
        std::string key;
        bool confirms, escape, up, down, left, right;
    } cases[] = {
        {"\x1b", true, true, false, false, false, false}, {"\r", true, false, false, false, false, false},
        {" ", true, false, false, false, false, false},   {"\xFFH", false, false, true, false, false, false},
        {"\xFFP", false, false, false, true, false, false}, {"\xFFK", false, false, false, false, true, false},
        {"\xFFM", false, false, false, false, false, true}, {"\xFFk", false, false, false, false, false, false},
        {"\xFF;", false, false, false, false, false, false}, {"\xFFG", false, false, false, false, false, false},
        {"H", false, false, false, false, false, false},    {"", false, false, false, false, false, false},
        {"\b", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // The empty row injects nothing, so poll_key runs without a new key and every test must
        // answer 0.
        if (!c.key.empty()) inject_key(c.key);
        poll_key();
        // True is exactly -1 here, so a test function that returned 1 would fail.
        EXPECT_EQ(key_confirms(), c.confirms ? -1 : 0) << c.key;
        EXPECT_EQ(key_is_escape(), c.escape ? -1 : 0) << c.key;
        EXPECT_EQ(key_is_up(), c.up ? -1 : 0) << c.key;
        EXPECT_EQ(key_is_down(), c.down ? -1 : 0) << c.key;
        EXPECT_EQ(key_is_left(), c.left ? -1 : 0) << c.key;
        EXPECT_EQ(key_is_right(), c.right ? -1 : 0) << c.key;
        EXPECT_EQ(confirmed(), c.confirms ? -1 : 0) << c.key;
    }
}

TEST_F(Input, AHeldButtonIsAPressAtOnePollOnly) {
    // Polls once with the buttons up, so that the next call is a change from 0 to 1.
    press(10, 10, 0);
    press(10, 10, 1);
    EXPECT_EQ(mouse_pressed(), -1);
    press(10, 10, 1);
    EXPECT_EQ(mouse_pressed(), 0);
    press(10, 10, 3);  // a second button while the first is held: not fresh
    EXPECT_EQ(mouse_pressed(), 0);
    press(10, 10, 0);
    EXPECT_EQ(mouse_pressed(), 0);
}

TEST_F(Input, PressAndReleaseBetweenPollsCountsAsOneFreshPress) {
    const struct {
        const char* what;
        std::vector<int32_t> between;  // button states set between two polls
        bool pressed;
    } cases[] = {
        {"left down and up", {1, 0}, true},
        {"right down and up", {2, 0}, true},
        {"two quick clicks", {1, 0, 1, 0}, true},
        {"down and still held", {1}, true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases) {
        press(10, 10, 0);
        // Injects without polling, so the changes pile up between two polls. For {1, 0} both polls
        // see the buttons up, and comparing those two states alone would miss the click.
        for (int32_t b : c.between) inject_mouse(10, 10, b);
        poll_mouse();
        EXPECT_EQ(mouse_pressed(), c.pressed ? -1 : 0) << c.what;
        poll_mouse();
        EXPECT_EQ(mouse_pressed(), 0) << c.what << ": counted once";
    }
}

TEST_F(Input, MovesAreEdgesAndAnAbsentPointerKeepsTheLastState) {
    press(10, 20, 0);
    press(11, 20, 0);
    EXPECT_EQ(mouse_moved(), -1);
    press(11, 20, 0);
    EXPECT_EQ(mouse_moved(), 0);
    // The poll after the pointer leaves keeps 11, 20 and button 1, so it equals the poll before it
    // and shows no edge.
    press(11, 20, 1);
    inject_mouse_leave();
    poll_mouse();
    EXPECT_EQ(input.mouse_x, 11);
    EXPECT_EQ(input.mouse_y, 20);
    EXPECT_EQ(input.mouse_buttons, 1);
    EXPECT_EQ(mouse_moved(), 0);
    EXPECT_EQ(mouse_pressed(), 0);  // neither a press nor a move while away
}

TEST_F(Input, KeyboardPointerStepsFortyPixelsAndNeverLeavesTheWindow) {
    // A step that would leave the 480 by 320 window is dropped, not shortened: from x 40 left goes
    // to 0, but from 39 it stays at 39; from y 279 down reaches 319, but from 280 it stays. Enter
    // and Space replace the buttons with -1, even when 2 was held; Escape confirms elsewhere but
    // does not click.
    const struct {
        std::string key;
        int32_t x, y, buttons;
        int32_t new_x, new_y, new_buttons;
    } cases[] = {
        {"\xFFK", 100, 100, 0, 60, 100, 0},  {"\xFFK", 39, 100, 0, 39, 100, 0},  {"\xFFK", 40, 100, 0, 0, 100, 0},
        {"\xFFM", 400, 100, 0, 440, 100, 0}, {"\xFFM", 450, 100, 0, 450, 100, 0}, {"\xFFM", 439, 100, 0, 479, 100, 0},
        {"\xFFH", 100, 40, 0, 100, 0, 0},    {"\xFFH", 100, 39, 0, 100, 39, 0},   {"\xFFP", 100, 279, 0, 100, 319, 0},
        {"\xFFP", 100, 280, 0, 100, 280, 0}, {"\xFFK", 100, 100, 1, 60, 100, 1},
        {"\r", 100, 100, 0, 100, 100, -1},   {" ", 100, 100, 2, 100, 100, -1},    {"\x1b", 100, 100, 0, 100, 100, 0},
        {"a", 100, 100, 0, 100, 100, 0},
    };
    for (const auto& c : cases) {
        press(c.x, c.y, c.buttons);
        inject_key(c.key);
        poll_key();
        keyboard_pointer();
        // Checked before the next poll, which would replace the -1 with the injected button state.
        EXPECT_EQ(input.mouse_buttons, c.new_buttons) << c.key << " " << c.x << "," << c.y;
        poll_mouse();  // the state changes only at the next poll
        EXPECT_EQ(input.mouse_x, c.new_x) << c.key << " " << c.x << "," << c.y;
        EXPECT_EQ(input.mouse_y, c.new_y) << c.key << " " << c.x << "," << c.y;
    }
}

TEST_F(Input, KeyboardClickIsNeverAPressAndHidesAButtonGoingDownAtTheNextPoll) {
    press(100, 100, 0);
    inject_key("\r");
    poll_key();
    keyboard_pointer();
    EXPECT_EQ(mouse_pressed(), 0);
    // This poll moves the keyboard's -1 into prev_mouse_buttons, so the real button going down
    // looks like one already held.
    press(100, 100, 1);
    EXPECT_EQ(input.prev_mouse_buttons, -1);
    EXPECT_EQ(mouse_pressed(), 0);
    // While the pointer is held by the keyboard's -1, the arrows do not move it.
    press(100, 100, 0);
    input.mouse_buttons = -1;
    inject_key("\xFFK");
    poll_key();
    keyboard_pointer();
    poll_mouse();
    EXPECT_EQ(input.mouse_x, 100);
}

TEST_F(Input, WaitReleaseTakesOneKeyPerPassUntilTheBufferIsEmpty) {
    for (const char* k : {"a", "b", "c"}) inject_key(k);
    // Buttons up, so that only the pending keys keep the wait going.
    inject_mouse(0, 0, 0);
    sleeps = 0;
    wait_release();
    EXPECT_EQ(sleeps, 4);  // three passes that took a key, one that found none
    EXPECT_EQ(pending_keys(), 0);
}

TEST_F(Input, WaitReleaseWaitsForTheButtonsAndIgnoresTheKeyboardClick) {
    script(25, {mouse(5, 5, 1), mouse(5, 5, 1), mouse(5, 5, 0)});
    inject_mouse(5, 5, 1);
    wait_release();
    EXPECT_EQ(input.mouse_buttons, 0);
    // With the pointer outside the window, a click made with Enter must not hold it forever.
    input.mouse_buttons = -1;
    // A poll without a pointer keeps the last buttons, so the -1 would never clear by itself;
    // reaching the end of the test is the check.
    inject_mouse_leave();
    script(25, {});
    wait_release();
    SUCCEED();
}

TEST_F(Input, WaitConfirmReturnsOnAFreshPressOrAConfirmingKey) {
    // Leaves no fresh press behind, so only a key can end the wait: x and the up arrow are read
    // and passed over, and Space confirms.
    press(5, 5, 0);
    inject_key("x");
    inject_key("\xFFH");
    inject_key(" ");
    wait_confirm();
    EXPECT_EQ(input.last_key, " ");
    EXPECT_EQ(sleeps, 0);
}
