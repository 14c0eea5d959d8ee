// SPDX-License-Identifier: Zlib
#include "uikit/input.h"

#include "platform/runtime.h"
#include "uikit/screen.h"

// Keeps the latest key and two successive mouse readings in one shared record, which the tests
// examine without reading the devices themselves. A caller polls once per pass and then tests,
// because a second poll_mouse replaces the previous reading and a press not yet tested is lost.
// The wait functions do their own polling.
InputState input;

namespace {

int32_t flag(bool b) { return b ? -1 : 0; }

}  // namespace

void poll_key() { input.last_key = read_key(); }

void poll_mouse() {
    const int32_t x = input.mouse_x, y = input.mouse_y, b = input.mouse_buttons;
    input.prev_mouse_x = x;
    input.prev_mouse_y = y;
    input.prev_mouse_buttons = b;
    int32_t wheel = 0;
    // The call is handed the live fields, so a failed read is undone from the copies; previous and
    // current then match, and neither a move nor a press is reported.
    if (read_mouse(&input.mouse_x, &input.mouse_y, &wheel, &input.mouse_buttons) == 1) {
        // Pointer outside or window inactive: keep the last known state.
        input.mouse_x = x;
        input.mouse_y = y;
        input.mouse_buttons = b;
    }
}

int32_t key_confirms() {
    return flag(input.last_key == KEY_ESCAPE || input.last_key == KEY_ENTER || input.last_key == KEY_SPACE);
}
int32_t key_is_escape() { return flag(input.last_key == KEY_ESCAPE); }
int32_t key_is_up() { return flag(input.last_key == KEY_UP); }
int32_t key_is_down() { return flag(input.last_key == KEY_DOWN); }
int32_t key_is_left() { return flag(input.last_key == KEY_LEFT); }
int32_t key_is_right() { return flag(input.last_key == KEY_RIGHT); }

int32_t mouse_pressed() { return flag(input.mouse_buttons > 0 && input.prev_mouse_buttons == 0); }
int32_t mouse_moved() { return flag(input.prev_mouse_x != input.mouse_x || input.prev_mouse_y != input.mouse_y); }
int32_t confirmed() { return flag(key_confirms() || mouse_pressed()); }

void wait_confirm() {
    do {
        poll_mouse();
        poll_key();
    } while (!confirmed() && !quit_requested());
}

void wait_release() {
    do {
        sleep_ms(25);
        poll_mouse();
        poll_key();
        // -1 is keyboard_pointer's stand-in for a click, not a held button; with
        // the pointer outside the window no poll would ever clear it.
    } while ((input.mouse_buttons > 0 || !input.last_key.empty()) && !quit_requested());
}

void keyboard_pointer() {
    const int32_t x = input.mouse_x, y = input.mouse_y;
    const bool free = input.mouse_buttons >= 0;
    if (key_is_left()) {
        if (free && x - 40 >= 0) set_mouse(x - 40, y);
    } else if (key_is_right()) {
        // A step that would leave the window is dropped, not shortened: at width 640, x = 600
        // stays put while 599 goes to 639.
        if (free && x + 40 < screen.screen_width) set_mouse(x + 40, y);
    } else if (key_is_up()) {
        if (free && y - 40 >= 0) set_mouse(x, y - 40);
    } else if (key_is_down()) {
        if (free && y + 40 < screen.screen_height) set_mouse(x, y + 40);
    } else if (key_confirms() && !key_is_escape()) {
        input.mouse_buttons = -1;
    }
}
