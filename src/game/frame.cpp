// SPDX-License-Identifier: Zlib
#include "game/frame.h"

#include "game/airplanes.h"
#include "game/helicopters.h"
#include "game/pause.h"
#include "game/rules.h"
#include "game/sound.h"
#include "game/troopers.h"
#include "game/world.h"
#include "platform/runtime.h"
#include "uikit/dialog.h"
#include "uikit/input.h"
#include "uikit/screen.h"

namespace {

int64_t focus_losses_seen = 0;

bool pause_key() { return input.last_key == "p" || input.last_key == "P" || input.last_key == KEY_PAUSE; }
bool sound_key() { return input.last_key == "m" || input.last_key == "M"; }

}  // namespace

void read_game_input() {
    // A finger aims while the game runs; once it is over, a tap ends it.
    set_touch_aims(!world.game_over);
    poll_mouse();
    poll_key();
    keyboard_pointer();
    if (quit_requested()) {
        world.quit_requested = FLAG_SET;
        return;
    }
    if (mouse_pressed()) world.power_request = FLAG_SET;
    // Space fires a power missile for keyboard players; after the game is
    // over it only confirms.
    if (input.last_key == KEY_SPACE && !world.game_over) world.power_request = FLAG_SET;
    if (sound_key()) set_sound_on(!sound_on());
    // The game stands still while the dialog is open; afterwards it goes on
    // where it stopped, at its normal pace.
    if (key_is_escape()) {
        set_touch_aims(false);
        if (menu_dialog("Quit Game?", "No:::Yes", 0, 0) == 2 || quit_requested()) world.quit_requested = FLAG_SET;
        rebase_frame_pacer();
    }
    // Only a loss during the game pauses it, not one in the menus before, nor
    // one the window has already got over (some window managers drop and
    // give back the focus when the window goes full screen).
    const int64_t losses = focus_losses();
    const bool focus_lost = losses != focus_losses_seen && pacer.frame_count > 0 && !window_focused();
    focus_losses_seen = losses;
    if (!world.quit_requested && (pause_key() || focus_lost)) {
        set_touch_aims(false);
        pause_game();
        // The key or click that ended the pause does nothing else.
        if (quit_requested()) world.quit_requested = FLAG_SET;
        return;
    }
    if (confirmed() && world.game_over) world.quit_requested = FLAG_SET;
}

void update_frame(InputStep read_input) {
    spawn_enemies();
    read_input();
    update_blast_rings();
    update_airplanes();
    update_bombs();
    update_cannon();
    update_helicopters();
    update_missiles();
    update_troopers();
    update_game_over();
}
