// SPDX-License-Identifier: Zlib
// One frame of a game: the ten update steps in their fixed order.
#pragma once

// The input step of a frame; read_game_input() for a player, the autopilot
// or a test script otherwise.
using InputStep = void (*)();

// Polls mouse and keyboard, lets the arrow keys move the pointer, turns a
// fresh click into a power-missile request, opens the quit dialog on Escape
// and ends a finished game on a confirming key or click.
void read_game_input();

// One simulation step: spawning and wind, input, blast rings, airplanes,
// bombs, cannon, helicopters, missiles, troopers, the game-over counter.
void update_frame(InputStep read_input = read_game_input);
