// SPDX-License-Identifier: Zlib
// The runtime's window, input, clock and sleeps, written once over the back
// end of runtime_backend.h: the framebuffer and its lock, the key queue,
// the pointer with its injected stand-in, the test clock and the sleep hook.
#include <algorithm>
#include <string>

#include "platform/gamepad.h"
#include "platform/runtime.h"
#include "platform/runtime_backend.h"
#include "platform/runtime_internal.h"

namespace {

RuntimeCommon& cm = runtime_common();

void plain_sleep(int32_t ms) {
    runtime_flush();
    backend_pump_events();
    if (cm.test_clock) {
        if (ms > 0) cm.test_clock_seconds += ms / 1000.0;
        return;
    }
    backend_sleep(ms);
}

}  // namespace

void runtime_present() {
    ++cm.presented;
    cm.dirty = false;
    backend_show_frame(cm.framebuffer);
}

void runtime_flush() {
    if (cm.dirty && cm.lock_depth == 0) runtime_present();
}

Image* window_framebuffer() { return cm.window_open ? &cm.framebuffer : nullptr; }

void window_drawn() {
    if (cm.lock_depth == 0) cm.dirty = true;
}

void open_window(int32_t w, int32_t h, int32_t flags) {
    close_window();
    w = std::clamp(w, 1, backend_max_window_side());
    h = std::clamp(h, 1, backend_max_window_side());
    if (!allocate_pixels(&cm.framebuffer, w, h, 0xFF000000u)) return;
    cm.window_open = true;
    backend_open_window(w, h, flags);
    runtime_present();
}

void close_window() {
    backend_close_window();
    gamepads_forget();
    cm.window_open = false;
    cm.pressed_buttons = 0;
    cm.last_x = cm.last_y = 0;
    cm.lock_depth = 0;
    cm.dirty = false;
    release_pixels(&cm.framebuffer);
}

void lock_screen() { ++cm.lock_depth; }

void unlock_screen() {
    if (cm.lock_depth > 0 && --cm.lock_depth == 0 && cm.window_open) {
        runtime_present();
        backend_frame_unlocked();
    }
}

ScreenInfo screen_info() { return {cm.framebuffer.width, cm.framebuffer.height, cm.framebuffer.pitch}; }

uint32_t* screen_pixels() {
    // Whoever writes here directly outside a lock wants it shown.
    if (cm.window_open) window_drawn();
    return cm.framebuffer.pixels;
}

Image* screen_image() { return window_framebuffer(); }

std::string read_key() {
    runtime_flush();
    backend_pump_events();
    if (cm.keys.empty()) return {};
    std::string key = std::move(cm.keys.front());
    cm.keys.pop_front();
    return key;
}

int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    runtime_flush();
    backend_pump_events();
    int32_t px = -1, py = -1, pb = -1;
    const bool inside = !cm.mouse_injected && backend_pointer(&px, &py, &pb);
    // A controller's A button clicks where the pointer was last seen, even
    // when the mouse itself is away from the window.
    return runtime_mouse_answer(inside, px, py, pb, gamepad_take_click(), x, y, wheel, buttons);
}

void set_mouse(int32_t x, int32_t y) {
    cm.last_x = x;
    cm.last_y = y;
    if (cm.mouse_injected) {
        cm.injected_x = x;
        cm.injected_y = y;
        return;
    }
    backend_move_pointer(x, y);
}

double now_seconds() {
    if (cm.clock_override) return cm.clock_override();
    if (cm.test_clock) return cm.test_clock_seconds;
    return backend_clock();
}

void sleep_ms(int32_t ms) {
    if (cm.sleep_hook) cm.sleep_hook(ms);
    plain_sleep(ms);
}

void sleep_or_key(int32_t ms) {
    if (cm.sleep_hook) cm.sleep_hook(ms);
    if (ms < 100) {
        plain_sleep(ms);
        return;
    }
    // The key that ends the pause stays in the buffer for whoever reads next.
    const uint64_t before = cm.keys_arrived;
    for (int32_t left = ms; left > 0 && cm.keys_arrived == before && !quit_requested(); left -= 50)
        plain_sleep(std::min(left, 50));
}

bool quit_requested() { return cm.quit || quit_signal_caught(); }
void request_quit() { cm.quit = true; }

bool window_focused() { return cm.focused; }
int64_t focus_losses() { return cm.focus_losses; }

void set_window_title(const std::string& title) {
    cm.title = title;
    backend_set_title(title);
}
std::string window_title() { return cm.title; }

int32_t gamepads_open() { return gamepad_count(); }

int64_t presented_frames() { return cm.presented; }
