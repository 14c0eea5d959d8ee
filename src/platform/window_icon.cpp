// SPDX-License-Identifier: Zlib
#include "platform/window_icon.h"

#include <SDL.h>

#include "platform/window_icon_pixels.h"

// Wraps the built-in square pixel array in a temporary SDL surface, without copying it, and sets
// that as the window's icon.
void set_window_icon(SDL_Window* window) {
    if (!window) return;
    // SDL only reads the pixels while setting the icon.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(WINDOW_ICON_PIXELS), WINDOW_ICON_SIZE,
                                                           WINDOW_ICON_SIZE, 32, WINDOW_ICON_SIZE * 4,
                                                           SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    // Frees the surface alone; the pixels stay with their array.
    SDL_FreeSurface(icon);
}
