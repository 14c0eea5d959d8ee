// SPDX-License-Identifier: Zlib
// Game controllers, one mapping for every back end: the d-pad and the left
// stick are the arrow keys (repeating while held), A is the left mouse
// button, B and Back are Escape, Start is Enter. A back end reads its
// platform's controllers into PadInput records and hands them over here.
#pragma once

#include <cstdint>

// One controller as its back end reads it now.
struct PadInput {
    bool up = false, down = false, left = false, right = false;  // the d-pad
    double stick_x = 0.0, stick_y = 0.0;  // the left stick, -1 (left, up) to 1
    bool a = false, b = false, back = false, start = false;
};

// Maps what `count` open controllers hold now (`now`: now_seconds()): a
// button or direction that went down queues its key, a held direction
// repeats, A is remembered for gamepad_take_click. Call after every change
// and whenever events are taken, so that repeats come on time.
void gamepads_map(const PadInput* pads, int32_t count, double now);
// True while A is held, or when it was pressed since the last call.
bool gamepad_take_click();
// Number of controllers in the last gamepads_map.
int32_t gamepad_count();
// Forgets every controller (the window closed).
void gamepads_forget();
