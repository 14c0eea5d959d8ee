// SPDX-License-Identifier: Zlib
// What the drawing code and the SDL backend share inside the runtime.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

// The window's framebuffer, or nullptr while no window is open.
Image* window_framebuffer();
// Called after drawing on the window; outside a lock the frame is shown at the
// next point where the program waits or reads input.
void window_drawn();

// Allocates rows with a pitch that is a multiple of 16 bytes; fills with colour.
bool allocate_pixels(Image* image, int32_t w, int32_t h, uint32_t colour);
void release_pixels(Image* image);

inline uint32_t* image_row(const Image* image, int32_t y) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(image->pixels) +
                                       static_cast<intptr_t>(y) * image->pitch);
}

// Set by the SIGINT / SIGTERM handlers of catch_quit_signals.
bool quit_signal_caught();
void clear_quit_signal();
