// SPDX-License-Identifier: Zlib
// The game's icon on its window (the same picture as the desktop icons).
#pragma once

struct SDL_Window;

void set_window_icon(SDL_Window* window);
