// SPDX-License-Identifier: Zlib
// The modal menu dialog: a title and a vertical list of buttons chosen with the
// mouse or the Up and Down keys.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t MAX_BUTTONS = 512;

struct DialogButton {
    std::string label;    // the label with one space added on each side
    int32_t label_y = 0;  // 36 * i + 36 for button i (from 1), before scrolling
};

// Shared by every dialog call; entry i is dialog_buttons[i - 1]. Entries past
// the current count keep their old values.
extern DialogButton dialog_buttons[MAX_BUTTONS];

// Fills dialog_buttons from a ":::"-separated list (plus "Cancel" when
// `cancel` is non-zero) and returns the number of buttons.
int32_t parse_buttons(const std::string& buttons, int32_t cancel);

// Number of rows a dialog shows for `button_count` buttons on the window.
int32_t dialog_visible_rows(int32_t button_count);

// Returns the 1-based number of the chosen button, or 0 when cancelled
// (Escape or the added Cancel button, only with `cancel` non-zero).
// `opaque` non-zero hides the screen behind the dialog; zero darkens it.
int32_t menu_dialog(const std::string& title, const std::string& buttons, int32_t cancel, int32_t opaque);
