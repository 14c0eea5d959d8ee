// SPDX-License-Identifier: Zlib
// Input polling: the last key and the current and previous mouse state in one
// shared record, and the edge tests built on it. Tests return -1 or 0.
#pragma once

#include <cstdint>
#include <string>

struct InputState {
    int32_t mouse_x = 0;        // pointer position in window pixels at the last poll
    int32_t mouse_y = 0;
    int32_t mouse_buttons = 0;  // bit 0 left, 1 right, 2 middle; -1 after keyboard Enter/space
    int32_t prev_mouse_x = 0;   // the same before the last poll
    int32_t prev_mouse_y = 0;
    int32_t prev_mouse_buttons = 0;
    std::string last_key;       // the key taken by the last poll_key
};

extern InputState input;

// Key strings as read_key returns them.
inline const std::string KEY_ESCAPE = "\x1b";
inline const std::string KEY_ENTER = "\r";
inline const std::string KEY_SPACE = " ";
inline const std::string KEY_BACKSPACE = "\b";
inline const std::string KEY_UP = "\xFFH";
inline const std::string KEY_DOWN = "\xFFP";
inline const std::string KEY_LEFT = "\xFFK";
inline const std::string KEY_RIGHT = "\xFFM";
inline const std::string KEY_CLOSE = "\xFFk";
inline const std::string KEY_PAUSE = "\xFF" "E";

void poll_key();
void poll_mouse();
int32_t key_confirms();
int32_t key_is_escape();
int32_t key_is_up();
int32_t key_is_down();
int32_t key_is_left();
int32_t key_is_right();
int32_t mouse_pressed();
int32_t mouse_moved();
int32_t confirmed();
void wait_confirm();
void wait_release();
// Arrow keys move the pointer 40 pixels; Enter or space set mouse_buttons to -1.
void keyboard_pointer();
