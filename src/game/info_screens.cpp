// SPDX-License-Identifier: Zlib
#include "game/info_screens.h"

#include "game/world.h"
#include "uikit/input.h"
#include "platform/runtime.h"
#include "uikit/text.h"

// Shows a fixed text until the player confirms, with one loop shared by both screens. Each pass
// darkens the picture a little more and draws the text again on top.
const char* const RULES_TEXT =
    " [Skydroppers Rules] \\ Aim the cannon to destroy \\ the enemies! \\ If the troopers pile up \\ high enough "
    "they will \\ destroy you! \\ The airplane bombs will \\ instantly destroy you! \\ Click to fire your power \\ "
    "missiles! ";
const char* const SCORING_TEXT =
    " [Skydroppers Scoring] \\ Destroy a Skydropper \\ [1 Point] \\ Destroy a Helicopter \\ [5 points] \\ Destroy "
    "an Airplane \\ [25 points] ";

namespace {

constexpr int32_t FADE_LEVEL = 20;  // each pass moves the screen 21/256 toward black
constexpr int32_t PASS_MS = 50;

void show_text_screen(const char* text) {
    do {
        lock_screen();
        // The fade comes before the text, so the text is not darkened in the same pass. Passes
        // compound: after ten, about 42% of the old picture is left.
        put_image(nullptr, 0, 0, world.fade_image, PutMode::blend, FADE_LEVEL);
        draw_text(text, 4, 4, 255, -1);
        unlock_screen();
        sleep_or_key(PASS_MS);
        poll_mouse();
        poll_key();
    } while (!confirmed() && !quit_requested());
}

}  // namespace

void show_rules() { show_text_screen(RULES_TEXT); }
void show_scoring() { show_text_screen(SCORING_TEXT); }
