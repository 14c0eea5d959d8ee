// SPDX-License-Identifier: Zlib
// Pausing a game: the frozen scene dimmed with "Paused" and "Press a key to
// go on" over it until a key or a click, the music playing on. The window's
// focus coming back does not end it: the player may not be looking yet.
#pragma once

// Returns when the player comes back (or the program is asked to end); the
// frame pacer is then re-based, so the game goes on at its normal pace.
void pause_game();
