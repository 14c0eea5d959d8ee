// SPDX-License-Identifier: Zlib
#include "platform/gamepad.h"

#include "platform/runtime_internal.h"

namespace {

// The stick counts as pushed past half way and as let go below a quarter,
// so that a stick resting near the threshold does not chatter.
constexpr double STICK_ON = 0.5;
constexpr double STICK_OFF = 0.25;
// A held direction repeats like a keyboard's auto-repeat.
constexpr double REPEAT_DELAY = 0.35;
constexpr double REPEAT_PERIOD = 0.12;

enum Direction { UP, DOWN, LEFT, RIGHT, DIRECTIONS };
const char* const DIRECTION_KEYS[DIRECTIONS] = {"\xFFH", "\xFFP", "\xFFK", "\xFFM"};

struct Gamepads {
    int32_t count = 0;
    bool held[DIRECTIONS] = {};
    double next_repeat[DIRECTIONS] = {};
    bool a_held = false;
    bool a_pressed = false;  // since the last gamepad_take_click
    bool b_held = false, back_held = false, start_held = false;
};

Gamepads pads;

// A button that went down since the last look queues its key.
void button_key(bool now, bool& held, const char* key) {
    if (now && !held) runtime_push_key(key);
    held = now;
}

}  // namespace

void gamepads_map(const PadInput* in, int32_t count, double now) {
    bool dir[DIRECTIONS] = {}, a = false, b = false, back = false, start = false;
    for (int32_t i = 0; i < count; ++i) {
        const PadInput& p = in[i];
        // Well out to count, well back to let go.
        auto stick = [&](int d, double v) { return v >= (pads.held[d] ? STICK_OFF : STICK_ON); };
        dir[UP] = dir[UP] || p.up || stick(UP, -p.stick_y);
        dir[DOWN] = dir[DOWN] || p.down || stick(DOWN, p.stick_y);
        dir[LEFT] = dir[LEFT] || p.left || stick(LEFT, -p.stick_x);
        dir[RIGHT] = dir[RIGHT] || p.right || stick(RIGHT, p.stick_x);
        a = a || p.a;
        b = b || p.b;
        back = back || p.back;
        start = start || p.start;
    }
    pads.count = count;
    for (int d = 0; d < DIRECTIONS; ++d) {
        if (dir[d] && !pads.held[d]) {
            runtime_push_key(DIRECTION_KEYS[d]);
            pads.next_repeat[d] = now + REPEAT_DELAY;
        } else if (dir[d] && now >= pads.next_repeat[d]) {
            runtime_push_key(DIRECTION_KEYS[d]);
            // After a long stall one repeat, not a burst of them.
            pads.next_repeat[d] += REPEAT_PERIOD;
            if (pads.next_repeat[d] <= now) pads.next_repeat[d] = now + REPEAT_PERIOD;
        }
        pads.held[d] = dir[d];
    }
    if (a && !pads.a_held) pads.a_pressed = true;
    pads.a_held = a;
    button_key(b, pads.b_held, "\x1b");
    button_key(back, pads.back_held, "\x1b");
    button_key(start, pads.start_held, "\r");
}

bool gamepad_take_click() {
    const bool click = pads.a_pressed || pads.a_held;
    pads.a_pressed = false;
    return click;
}

int32_t gamepad_count() { return pads.count; }

void gamepads_forget() { pads = Gamepads{}; }
