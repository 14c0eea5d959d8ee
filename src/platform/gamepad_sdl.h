// SPDX-License-Identifier: Zlib
// Game controllers for the runtime: SDL's game-controller events turned into
// the keys and the mouse button the rest of the program already knows.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

// Provided by the runtime: queues one key as read_key will return it.
void queue_key(const std::string& key);

// Starts SDL's game-controller subsystem (controllers plugged in already
// arrive as device-added events). false when SDL has none.
bool gamepads_start();
// Closes every controller and the subsystem.
void gamepads_stop();
// Takes a controller event; false when `e` is no controller event.
bool gamepad_event(const SDL_Event& e);
// Queues the repeats of the directions still held.
void gamepad_repeat();
// The A button: held now, and pressed since the last call (then cleared).
bool gamepad_button_held();
bool gamepad_take_press();
int32_t gamepad_count();
