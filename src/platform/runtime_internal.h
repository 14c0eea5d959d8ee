// SPDX-License-Identifier: Zlib
// What the drawing code, the shared front and each back end of the runtime
// share inside the runtime.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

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

// The state every back end shares with runtime_front.cpp and
// runtime_hooks.cpp: the window's framebuffer and lock, the key queue, the
// buttons pressed since the last read, the quit request, the focus, the
// injected pointer, the clocks and the sleep hook.
struct RuntimeCommon {
    bool window_open = false;  // the framebuffer exists (with or without a platform window)
    Image framebuffer;
    int lock_depth = 0;
    bool dirty = false;  // drawn on outside a lock, not shown yet
    int64_t presented = 0;
    std::string title = "Skydroppers";

    std::deque<std::string> keys;
    uint64_t keys_arrived = 0;    // every key ever queued, for sleep_or_key
    int32_t pressed_buttons = 0;  // went down since the last read_mouse
    int32_t wheel = 0;            // notches since the last read_mouse inside
    // The last position read_mouse reported inside or set_mouse set; a
    // pointer not seen yet is at (0, 0), where the input state starts.
    int32_t last_x = 0, last_y = 0;
    bool quit = false;
    bool focused = true;
    int64_t focus_losses = 0;
    bool mouse_injected = false;
    bool injected_inside = false;
    int32_t injected_x = 0, injected_y = 0, injected_buttons = 0;
    double (*clock_override)() = nullptr;
    bool test_clock = false;
    double test_clock_seconds = 0.0;
    std::function<void(int32_t)> sleep_hook;
};
RuntimeCommon& runtime_common();
// Queues one key for read_key; a full queue drops it, as a keyboard would.
void runtime_push_key(std::string key);
// read_mouse's answer from what the back end sees of the real pointer
// (inside the window or not, its place and the buttons held): an injected
// pointer stands in for it, buttons pressed since the last read count as
// down, and a controller's A button (`pad_click`) clicks where the pointer
// was last seen, even when the mouse is away from the window.
int32_t runtime_mouse_answer(bool inside, int32_t px, int32_t py, int32_t pb, bool pad_click, int32_t* x, int32_t* y,
                             int32_t* wheel, int32_t* buttons);
// Shows the framebuffer now (runtime_front.cpp).
void runtime_present();
// Shows the framebuffer when it was drawn on outside a lock.
void runtime_flush();
