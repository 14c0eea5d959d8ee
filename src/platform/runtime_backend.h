// SPDX-License-Identifier: Zlib
// What a runtime back end provides. runtime_front.cpp implements the
// runtime's window, input, clock and sleep calls once over these; a back end
// (runtime_sdl.cpp on the desktop, runtime_web.cpp in a web page) only turns
// its platform's events into the shared state of runtime_internal.h and
// shows the frames. It also defines the runtime calls that are its own:
// load_bmp's file opening aside, display_present, the window preferences,
// scale and full screen, set_suspend_hook and window_render_driver.
#pragma once

#include <cstdint>
#include <string>

#include "platform/runtime.h"

// The largest window side the back end opens; open_window clamps to it.
int32_t backend_max_window_side();
// Opens the platform's window for the w by h framebuffer just allocated
// (runtime_common().framebuffer); flags as open_window's. Without one the
// program still runs on the framebuffer alone.
void backend_open_window(int32_t w, int32_t h, int32_t flags);
// Closes what backend_open_window opened; the framebuffer goes after.
void backend_close_window();
// Shows a frame of the framebuffer on the window (the counting is done).
void backend_show_frame(const Image& frame);
// Called after an unlock has shown its frame.
void backend_frame_unlocked();

// Takes the platform's waiting events: keys (runtime_push_key), buttons,
// wheel and focus into runtime_common(), controllers (gamepads_map).
void backend_pump_events();
// The real pointer: true when it is inside the window (and the window has
// the focus), with its place in window pixels and the buttons held.
bool backend_pointer(int32_t* x, int32_t* y, int32_t* buttons);
// Moves the real pointer to window pixels (x, y), where the platform can.
void backend_move_pointer(int32_t x, int32_t y);

// The platform's clock in seconds, below 1 ms resolution.
double backend_clock();
// Waits `ms` milliseconds (0 or less: hands control to the platform at
// most), taking events that arrive meanwhile.
void backend_sleep(int32_t ms);

// Shows the window's title where the platform shows titles.
void backend_set_title(const std::string& title);
