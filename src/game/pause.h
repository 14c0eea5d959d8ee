// SPDX-License-Identifier: Zlib
// Pausing a game: the frozen scene dimmed with "Paused" over it until a key,
// a click or the window's focus coming back, the music playing on.
#pragma once

// Returns when the player comes back (or the program is asked to end); the
// frame pacer is then re-based, so the game goes on at its normal pace.
void pause_game();
