// SPDX-License-Identifier: Zlib
#include "uikit/dialog.h"

#include <algorithm>
#include <vector>

#include "uikit/input.h"
#include "platform/runtime.h"
#include "uikit/screen.h"
#include "uikit/text.h"

// Turns a separated label list into a table of buttons, then loops until one is chosen, the user
// cancels or the program is asked to quit. parse_buttons fills the shared table first, and its
// count limits both the rows shown and the scrolling. A full pass of the loop reads the mouse,
// moves the selection and scroll, redraws, then takes a key; that key can end the dialog at once,
// but moves the selection only on the next pass.
DialogButton dialog_buttons[MAX_BUTTONS];

namespace {

constexpr int32_t ROW_PITCH = 36;      // pixels from one button row to the next
constexpr int32_t TITLE_Y = 36;
// Must equal label_y of button 1 (36 * 1 + 36 = 72): labels are drawn from this constant, while
// the hit test and the selection frame use label_y.
constexpr int32_t FIRST_ROW_Y = 72;

const std::string SEPARATOR = ":::";

}  // namespace

int32_t parse_buttons(const std::string& buttons, int32_t cancel) {
    // The leading separator makes the first label look like the others: "A:::B" becomes
    // ":::A:::B", whose separators at 0 and 4 give " A " and " B ". An empty list still yields one
    // button, labelled with two spaces.
    const std::string s = SEPARATOR + buttons;
    // Room is kept for the Cancel button when the list would fill the table.
    const int32_t room = cancel ? MAX_BUTTONS - 1 : MAX_BUTTONS;
    int32_t count = 0;
    size_t p = 0;
    while (count < room && s.find(SEPARATOR, p) != std::string::npos) {
        size_t e = s.find(SEPARATOR, p + 3);
        if (e == std::string::npos) e = s.size();
        dialog_buttons[count++].label = " " + s.substr(p + 3, e - (p + 3)) + " ";
        p = e;
    }
    if (cancel) dialog_buttons[count++].label = " Cancel ";
    for (int32_t i = 1; i <= count; ++i) dialog_buttons[i - 1].label_y = ROW_PITCH * i + ROW_PITCH;
    return count;
}

int32_t dialog_visible_rows(int32_t button_count) {
    // A window too low for one row still shows one, partly clipped.
    return std::max(1, std::min(button_count, (screen.screen_height - FIRST_ROW_Y) / ROW_PITCH));
}

int32_t menu_dialog(const std::string& title, const std::string& buttons, int32_t cancel, int32_t opaque) {
    const int32_t button_count = parse_buttons(buttons, cancel);
    const int32_t w = screen.screen_width, h = screen.screen_height;

    Image* backdrop = screen.backdrop;
    if (backdrop) {
        draw_line(backdrop, 0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1), 0xFF000000u,
                  LineKind::filled_box);
        put_image(nullptr, 0, 0, backdrop, PutMode::blend, opaque ? 255 : 60);
        // Captures the darkened or black window, so that blending it back on later passes fades
        // out old labels and frames.
        get_rect(nullptr, 0, 0, w - 1, h - 1, backdrop);
    }
    int32_t selected = 1, first_visible = 1, scroll_offset = 0;
    const int32_t visible_rows = dialog_visible_rows(button_count);
    bool pointer_mode = false;
    wait_release();

    const auto button_y = [&](int32_t i) { return dialog_buttons[i - 1].label_y - scroll_offset; };
    for (;;) {
        if (quit_requested()) return 0;
        poll_mouse();
        if (mouse_moved()) pointer_mode = true;
        if (pointer_mode)
            for (int32_t i = first_visible; i < first_visible + visible_rows; ++i)
                if (input.mouse_y > button_y(i) - 2 && input.mouse_y < button_y(i) + 20) selected = i;
        if (visible_rows > 1) {
            if (key_is_up() && selected > first_visible) {
                --selected;
                // Otherwise a pointer resting on a row would take the selection back on the next
                // pass.
                pointer_mode = false;
            }
            if (key_is_down() && selected < first_visible + visible_rows - 1) {
                ++selected;
                pointer_mode = false;
            }
            // Keep the selection off the first and last rows while there is list beyond them.
            if (selected == first_visible && first_visible > 1) --first_visible;
            // With 20 buttons and 11 rows, reaching button 11 moves first_visible to 2, and
            // buttons 2 to 12 show.
            if (selected == first_visible + visible_rows - 1 && selected < button_count) ++first_visible;
        } else {
            // A single row simply shows the selected button.
            if (key_is_up() && selected > 1) --selected;
            if (key_is_down() && selected < button_count) ++selected;
            first_visible = selected;
        }
        scroll_offset = ROW_PITCH * (first_visible - 1);

        lock_screen();
        if (backdrop) put_image(nullptr, 0, 0, backdrop, PutMode::blend, 20);
        draw_text(" " + title + " ", TEXT_CENTRE, TITLE_Y, 255, -1);
        for (int32_t k = 0; k < visible_rows && first_visible + k <= button_count; ++k)
            draw_text(dialog_buttons[first_visible + k - 1].label, 10, FIRST_ROW_Y + ROW_PITCH * k, 255, -1);
        unlock_screen();
        const float b = static_cast<float>(button_y(selected));
        draw_line(nullptr, 0, b - 2, static_cast<float>(w - 1), b + 20, 0xFFFFFFFFu, LineKind::box);

        sleep_ms(40);
        poll_key();
        // Has to come before confirmed(), which also accepts Escape; without a Cancel button,
        // Escape therefore returns the selected button.
        if (key_is_escape() && cancel) return 0;
        if (confirmed()) return (cancel && selected == button_count) ? 0 : selected;
    }
}
