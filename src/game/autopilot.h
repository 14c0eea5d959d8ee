// SPDX-License-Identifier: Zlib
// The autopilot: the cannon aims at the nearest enemy by itself, for demos
// and soak runs without a player.
#pragma once

#include <cstdint>

struct AimPoint {
    bool found = false;
    double x = 0, y = 0;      // where to put the pointer
    int32_t neighbours = 0;  // other enemies within a power missile's reach
};

// The enemy nearest to the cannon's pivot that the barrel can reach, with
// the point where a missile fired at the next firing moment meets it.
AimPoint choose_target();

// An input step in place of the player's: points at choose_target() and
// asks for a power missile when a crowd is in reach. Escape or the window's
// close box ends the game.
void autopilot_input();
