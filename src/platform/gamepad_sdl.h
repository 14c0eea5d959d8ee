// SPDX-License-Identifier: Zlib
// Game controllers on SDL2: its game-controller events read into the shared
// mapping of gamepad.h.
#pragma once

#include <SDL.h>

// Starts SDL's game-controller subsystem (controllers plugged in already
// arrive as device-added events). false when SDL has none.
bool gamepads_start();
// Closes every controller and the subsystem.
void gamepads_stop();
// Takes a controller event; false when `e` is no controller event.
bool gamepad_event(const SDL_Event& e);
// Hands what the controllers hold to the mapping, for its repeats.
void gamepad_repeat();
