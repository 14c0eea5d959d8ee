// SPDX-License-Identifier: Zlib
// The controller mapping every back end shares, fed directly: what the pads
// hold, step by step, and the keys and clicks that come out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gamepad.h"
#include "platform/runtime.h"

namespace {

using Keys = std::vector<std::string>;

// Drains the queue until read_key returns the empty string, so each call yields just what was
// queued since the last drain and a step is not charged with an earlier step's keys.
Keys keys() {
    Keys out;
    for (std::string k = read_key(); !k.empty(); k = read_key()) out.push_back(k);
    return out;
}

// An empty pads list means no pad is open, which is not the same as one idle pad. The expected
// keys must match in number and order.
struct Step {
    double at;                  // seconds
    std::vector<PadInput> pads;  // what each open pad holds then
    Keys expected;
};

PadInput pad(void (*set)(PadInput&)) {
    PadInput p;
    set(p);
    return p;
}

const PadInput IDLE;
const PadInput UP = pad([](PadInput& p) { p.up = true; });
const PadInput STICK_RIGHT = pad([](PadInput& p) { p.stick_x = 0.6; });
const PadInput STICK_RESTING = pad([](PadInput& p) { p.stick_x = 0.3; });  // between let-go and push
const PadInput STICK_BACK = pad([](PadInput& p) { p.stick_x = 0.2; });
const PadInput STICK_LEFT_UP = pad([](PadInput& p) { p.stick_x = -0.9, p.stick_y = -0.9; });
const PadInput B = pad([](PadInput& p) { p.b = true; });
const PadInput START = pad([](PadInput& p) { p.start = true; });

}  // namespace

// The first case brackets the timing: a press at 0.0 queues a key, 0.3 is too early, 0.36 repeats,
// and 0.49, 0.13 s later, repeats again. In the stall case the next repeat counts from the late
// one at 5.0, so 5.05 gives nothing.
TEST(GamepadMap, WhatThePadsHoldBecomesKeys) {
    const struct {
        const char* rule;
        std::vector<Step> steps;
    } cases[] = {
        {"a direction queues its key once, then repeats after the delay",
         {{0.0, {UP}, {"\xFFH"}}, {0.3, {UP}, {}}, {0.36, {UP}, {"\xFFH"}}, {0.49, {UP}, {"\xFFH"}}, {0.5, {IDLE}, {}}}},
        {"after a long stall one repeat, not a burst", {{0.0, {UP}, {"\xFFH"}}, {5.0, {UP}, {"\xFFH"}}, {5.05, {UP}, {}}}},
        {"the stick counts past half way and lets go below a quarter",
         {{0.0, {STICK_RESTING}, {}}, {0.1, {STICK_RIGHT}, {"\xFFM"}}, {0.2, {STICK_RESTING}, {}},
          {0.3, {STICK_BACK}, {}}, {0.4, {STICK_RIGHT}, {"\xFFM"}}, {0.5, {IDLE}, {}}}},
        {"a diagonal stick holds two directions", {{0.0, {STICK_LEFT_UP}, {"\xFFH", "\xFFK"}}, {0.1, {IDLE}, {}}}},
        {"buttons queue their key when they go down",
         {{0.0, {B}, {"\x1b"}}, {0.5, {B}, {}}, {0.6, {IDLE}, {}}, {0.7, {START}, {"\r"}}, {0.8, {IDLE}, {}}}},
        {"two pads holding the same direction are one direction",
         {{0.0, {UP, IDLE}, {"\xFFH"}}, {0.1, {UP, UP}, {}}, {0.2, {IDLE, UP}, {}}, {0.3, {IDLE, IDLE}, {}}}},
        {"a pad unplugged lets go of what it held", {{0.0, {UP}, {"\xFFH"}}, {1.0, {}, {}}, {2.0, {}, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        // The mapping remembers held directions and times between calls. Each case starts again at
        // 0.0, so what the last case left has to go first.
        gamepads_forget();
        clear_keys();
        for (const Step& s : c.steps) {
            gamepads_map(s.pads.data(), static_cast<int32_t>(s.pads.size()), s.at);
            EXPECT_EQ(keys(), s.expected) << "at " << s.at;
        }
        // The count follows the latest gamepads_map call: 2 after the two-pad case, 0 after the
        // unplugged one.
        EXPECT_EQ(gamepad_count(), static_cast<int32_t>(c.steps.back().pads.size()));
    }
}

TEST(GamepadMap, AClicksWhileHeldAndATapIsNotLost) {
    gamepads_forget();
    PadInput a;
    a.a = true;
    const struct {
        bool held;
        bool click;  // gamepad_take_click after this step
    } steps[] = {
        {false, false}, {true, true}, {true, true}, {false, false},
    };
    for (const auto& s : steps) {
        gamepads_map(s.held ? &a : &IDLE, 1, 0.0);
        // A held button clicks on every take, not just the first.
        EXPECT_EQ(gamepad_take_click(), s.click) << s.held;
    }
    // Down and up again between two looks: one click.
    gamepads_map(&a, 1, 0.0);
    // The release arrives before anyone asks, so the press has to be remembered. The first take
    // uses it up and the second finds nothing.
    gamepads_map(&IDLE, 1, 0.0);
    EXPECT_TRUE(gamepad_take_click());
    EXPECT_FALSE(gamepad_take_click());
}
