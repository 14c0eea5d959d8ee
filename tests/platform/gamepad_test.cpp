// SPDX-License-Identifier: Zlib
// A game controller through SDL's virtual joystick: plugged in while the
// window is open, its d-pad, stick and buttons arrive as the arrow keys,
// Escape, Enter and the left mouse button; unplugged, mouse and keyboard
// carry on. Then a dialog chosen from the pad alone.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "uikit/dialog.h"
#include "uikit/input.h"
#include "uikit/screen.h"

namespace {

class Gamepad : public ::testing::Test {
protected:
    int device = -1;
    SDL_Joystick* joystick = nullptr;

    void SetUp() override {
        // SDL hands controller input only to a focused window; the headless
        // window never has the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        set_test_clock(100.0);
        init_screen(480, 320, 0);
        clear_keys();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = "Test Pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        for (int i = 0; i < 100 && gamepads_open() == 0; ++i) pending_keys();  // pumps the events
        ASSERT_EQ(gamepads_open(), 1) << "the plugged-in pad was not opened";
    }
    void TearDown() override {
        if (joystick) SDL_JoystickClose(joystick);
        if (device >= 0 && SDL_JoystickIsVirtual(device)) SDL_JoystickDetachVirtual(device);
        clear_keys();
        clear_injected_mouse();
        close_window();
        clear_test_clock();
    }

    void button(SDL_GameControllerButton b, bool down) {
        SDL_JoystickSetVirtualButton(joystick, b, down ? 1 : 0);
        pending_keys();
    }
    void axis(SDL_GameControllerAxis a, Sint16 v) {
        SDL_JoystickSetVirtualAxis(joystick, a, v);
        pending_keys();
    }
    static std::vector<std::string> keys() {
        std::vector<std::string> out;
        for (std::string k = read_key(); !k.empty(); k = read_key()) out.push_back(k);
        return out;
    }
};

using Keys = std::vector<std::string>;

TEST_F(Gamepad, ButtonsAndDirectionsBecomeTheKeysTheProgramKnows) {
    const struct {
        const char* what;
        SDL_GameControllerButton button;
        Keys expected;
    } cases[] = {
        {"B", SDL_CONTROLLER_BUTTON_B, {"\x1b"}},
        {"Back", SDL_CONTROLLER_BUTTON_BACK, {"\x1b"}},
        {"Start", SDL_CONTROLLER_BUTTON_START, {"\r"}},
        {"d-pad up", SDL_CONTROLLER_BUTTON_DPAD_UP, {"\xFFH"}},
        {"d-pad down", SDL_CONTROLLER_BUTTON_DPAD_DOWN, {"\xFFP"}},
        {"d-pad left", SDL_CONTROLLER_BUTTON_DPAD_LEFT, {"\xFFK"}},
        {"d-pad right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT, {"\xFFM"}},
        {"X", SDL_CONTROLLER_BUTTON_X, {}},
    };
    for (const auto& c : cases) {
        button(c.button, true);
        button(c.button, false);
        EXPECT_EQ(keys(), c.expected) << c.what;
    }
    const struct {
        const char* what;
        SDL_GameControllerAxis axis;
        Sint16 value;
        Keys expected;
    } sticks[] = {
        {"stick left", SDL_CONTROLLER_AXIS_LEFTX, -30000, {"\xFFK"}},
        {"stick right", SDL_CONTROLLER_AXIS_LEFTX, 30000, {"\xFFM"}},
        {"stick up", SDL_CONTROLLER_AXIS_LEFTY, -30000, {"\xFFH"}},
        {"stick down", SDL_CONTROLLER_AXIS_LEFTY, 30000, {"\xFFP"}},
        {"stick barely moved", SDL_CONTROLLER_AXIS_LEFTX, 5000, {}},
    };
    for (const auto& c : sticks) {
        axis(c.axis, c.value);
        axis(c.axis, 0);
        EXPECT_EQ(keys(), c.expected) << c.what;
    }
}

TEST_F(Gamepad, AHeldDirectionRepeatsLikeAKey) {
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    EXPECT_EQ(keys(), Keys{"\xFFM"});
    advance_test_clock(0.2);
    pending_keys();
    EXPECT_EQ(keys(), Keys{}) << "not before the repeat delay";
    advance_test_clock(0.2);
    pending_keys();
    EXPECT_EQ(keys(), Keys{"\xFFM"});
    advance_test_clock(0.13);
    pending_keys();
    EXPECT_EQ(keys(), Keys{"\xFFM"});
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    advance_test_clock(1.0);
    pending_keys();
    EXPECT_EQ(keys(), Keys{});
}

TEST_F(Gamepad, AIsTheLeftButtonWhereThePointerWasAndATapIsNotLost) {
    inject_mouse(100, 80, 0);
    int32_t x, y, wheel, buttons;
    read_mouse(&x, &y, &wheel, &buttons);
    inject_mouse_leave();  // the mouse is away from the window: the pad still clicks
    button(SDL_CONTROLLER_BUTTON_A, true);
    button(SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(read_mouse(&x, &y, &wheel, &buttons), 0);
    EXPECT_EQ(buttons & 1, 1) << "a tap between two reads";
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 80);
    EXPECT_EQ(read_mouse(&x, &y, &wheel, &buttons), 1) << "released: the mouse is away again";
    button(SDL_CONTROLLER_BUTTON_A, true);
    read_mouse(&x, &y, &wheel, &buttons);
    EXPECT_EQ(buttons & 1, 1);
    read_mouse(&x, &y, &wheel, &buttons);
    EXPECT_EQ(buttons & 1, 1) << "held";
    button(SDL_CONTROLLER_BUTTON_A, false);
}

TEST_F(Gamepad, UnpluggedMidGameTheMouseAndKeyboardCarryOn) {
    button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);  // held as it goes
    button(SDL_CONTROLLER_BUTTON_A, true);
    keys();
    SDL_JoystickClose(joystick);
    joystick = nullptr;
    ASSERT_EQ(SDL_JoystickDetachVirtual(device), 0);
    device = -1;
    for (int i = 0; i < 100 && gamepads_open() == 1; ++i) pending_keys();
    EXPECT_EQ(gamepads_open(), 0);
    advance_test_clock(2.0);
    pending_keys();
    EXPECT_EQ(keys(), Keys{}) << "no direction stays held";
    inject_mouse(50, 60, 0);
    int32_t x, y, wheel, buttons;
    read_mouse(&x, &y, &wheel, &buttons);  // may still report the press made before
    EXPECT_EQ(read_mouse(&x, &y, &wheel, &buttons), 0);
    EXPECT_EQ(buttons, 0) << "no button stays held";
    EXPECT_EQ(x, 50);
    inject_key("a");
    EXPECT_EQ(read_key(), "a");
}

TEST_F(Gamepad, ADialogIsChosenFromThePadAlone) {
    // A confirms the row the d-pad highlighted, wherever the pointer was
    // left (never seen: the click must not move it onto another row).
    const struct {
        const char* what;
        int downs;
        bool pointer_seen;
        int32_t chosen;
    } cases[] = {
        {"A on the first row", 0, false, 1},
        {"down once, A", 1, false, 2},
        {"down twice, A", 2, false, 3},
        {"pointer left over the third row, A on the first", 0, true, 1},
        {"pointer left over the third row, down once, A", 1, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case runs on the fresh window of SetUp, where the
        // pointer was never seen; the others put it back where a pointer
        // not seen yet is, or over " Scoring ".
        input = InputState{};
        if (&c != &cases[0]) set_mouse(0, 0);
        if (c.pointer_seen) {
            inject_mouse(240, 150, 0);
            poll_mouse();
        }
        inject_mouse_leave();
        int pass = 0;
        set_sleep_hook([&](int32_t ms) {
            if (ms != 40) return;  // the dialog's passes
            ++pass;
            if (pass >= 2 && pass < 2 + 2 * c.downs) button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, pass % 2 == 0);
            if (pass == 2 + 2 * c.downs) button(SDL_CONTROLLER_BUTTON_A, true);
            if (pass == 3 + 2 * c.downs) button(SDL_CONTROLLER_BUTTON_A, false);
            if (pass > 50) inject_key("\x1b");
        });
        EXPECT_EQ(menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0), c.chosen);
        set_sleep_hook({});
        clear_injected_mouse();
    }
}

}  // namespace
