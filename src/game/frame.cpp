// SPDX-License-Identifier: Zlib
#include "game/frame.h"

#include "game/rules.h"
#include "game/world.h"
#include "uikit/dialog.h"
#include "uikit/input.h"

void read_game_input() {
    poll_mouse();
    poll_key();
    keyboard_pointer();
    if (mouse_pressed()) world.power_request = FLAG_SET;
    // The game stands still while the dialog is open; the pacer then runs
    // the frames that fell due back to back.
    if (key_is_escape() && menu_dialog("Quit Game?", "No:::Yes", 0, 0) == 2) world.quit_requested = FLAG_SET;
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
