// SPDX-License-Identifier: Zlib
// The top of the program: start-up, the title menu, one game after another,
// shut-down; and the unattended autopilot run.
#pragma once

struct Options;

// Opens the window, starts the opening music, loads font, high scores,
// background and effects, and brings up the sound engine.
void start_up();

// Saves the high-score table, stops the music and releases the images.
void shut_down();

// Plays one game until quit_requested is set, with the in-game music.
void run_game();

// Title menu, games, high-score entry and table, "Play Again?"; returns
// when the player answers No.
void play_session();

// Prints "frame N T" (the pacer's count, now_seconds()) after every frame.
void set_frame_log(bool on);

// One game played by the autopilot, as the options say; no menus. False
// when the screenshot asked for could not be saved (one line on stderr says
// why).
bool run_autopilot(const Options& options);
