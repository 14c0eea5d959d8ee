// SPDX-License-Identifier: Zlib
#include "game/world.h"

#include "game/airplanes.h"
#include "game/helicopters.h"
#include "game/rules.h"
#include "game/troopers.h"
#include "uikit/screen.h"

// Holds the one process-wide world and starts each game by resetting the families before placing
// the cannon; new_game() itself leaves the images, ring look and effect handles alone, so they
// carry over between games.
World world;

int32_t current_frame() { return pacer.frame_count; }
double current_frame_rate() { return pacer.frame_rate; }

void new_game() {
    reset_blast_rings();
    reset_airplanes();
    reset_bombs();
    reset_cannon();
    reset_helicopters();
    reset_missiles();
    reset_troopers();
    spawn_cannon();
    world.score = 0;
    world.power_request = FLAG_CLEAR;
    world.wind = 0;
    world.quit_requested = FLAG_CLEAR;
    world.cannon_lost = FLAG_CLEAR;
    world.game_over = FLAG_CLEAR;
    world.game_over_counter = 0;
    start_frame_pacer(30);
}
