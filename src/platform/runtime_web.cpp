// SPDX-License-Identifier: Zlib
// The runtime's back end in a web page (Emscripten; see runtime_backend.h):
// the canvas and its frames, the page's events, the pointer and the clock.
//
// The window's pixels live in an ordinary Image (the framebuffer) that all
// drawing writes to; showing a frame converts it to RGBA bytes (alpha always
// opaque) and puts them into the page's 480x320 canvas, which the page scales
// by a whole factor with crisp pixels. Everything runs on the page's main
// thread: the program's waits (sleep_ms, sleep_or_key) hand control back to
// the browser, which delivers input, audio requests and timers meanwhile.
// A page cannot move the real pointer, so set_mouse (the arrow keys) moves
// the runtime's own pointer, which stands in for the mouse until it moves.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gamepad.h"
#include "platform/runtime.h"
#include "platform/runtime_backend.h"
#include "platform/runtime_internal.h"

namespace {

constexpr const char* CANVAS = "#canvas";
constexpr size_t MAX_FRAME_HASHES = 1 << 20;
// A program that runs for this long without waiting still lets the page
// show its frames and take its input.
constexpr double LONGEST_RUN_WITHOUT_YIELD = 0.1;

// The standard Gamepad API layout.
constexpr int PAD_A = 0, PAD_B = 1, PAD_BACK = 8, PAD_START = 9;
constexpr int PAD_UP = 12, PAD_DOWN = 13, PAD_LEFT = 14, PAD_RIGHT = 15;
constexpr int MAX_PADS = 8;

struct Runtime {
    std::vector<uint8_t> rgba;  // the last frame shown, as the canvas has it
    std::vector<uint32_t> frame_hashes;
    bool handlers_set = false;
    double last_yield = 0.0;    // when control last came back from the browser
    double busy_seconds = 0.0;  // the program's own time on the main thread
    int32_t held_buttons = 0;
    bool pointer_inside = false;
    int32_t pointer_x = -1, pointer_y = -1;  // the real pointer, logical pixels
    bool own_pointer = false;                 // set_mouse's pointer stands in
    int32_t own_x = 0, own_y = 0;
    bool touch_aims = false;      // a finger aims rather than clicks
    bool touch_clicking = false;  // a finger that went down as a click is still down

    bool preferred_fullscreen = false;
    std::function<void()> suspend_hook;
};

// Never destroyed: the page's hooks read the last frame after the program
// has ended.
Runtime& rt = *new Runtime;
RuntimeCommon& cm = runtime_common();

// ---- page side -------------------------------------------------------------

// Puts w*h RGBA bytes into the canvas; the page's own script scales it.
// The page's side (web/page.js).
extern "C" {
void sky_page_put_frame(const uint8_t* rgba, int w, int h);
void sky_page_toggle_fullscreen();
int sky_page_fullscreen();
int sky_page_scale();
int sky_page_has_focus();
void sky_page_set_title(const char* title);
int sky_page_key_for_page();
void sky_page_set_touch_aims(int on);
void sky_page_show_entry(int x, int y, int w, int h, const char* text, int max_len, int settled);
void sky_page_hide_entry();
void sky_page_yielding();
void sky_page_watch_suspend();
}

void push_key(std::string key) { runtime_push_key(std::move(key)); }

uint32_t frame_hash(const Image& fb) {
    uint32_t h = 2166136261u;  // FNV-1a over the pixels' RGB, alpha ignored
    for (int32_t y = 0; y < fb.height; ++y) {
        const uint32_t* row = image_row(&fb, y);
        for (int32_t x = 0; x < fb.width; ++x) h = (h ^ (row[x] & 0x00FFFFFFu)) * 16777619u;
    }
    return h;
}

}  // namespace

void backend_show_frame(const Image& fb) {
    if (!fb.pixels) return;
    rt.rgba.resize(static_cast<size_t>(fb.width) * fb.height * 4);
    uint8_t* out = rt.rgba.data();
    for (int32_t y = 0; y < fb.height; ++y) {
        const uint32_t* row = image_row(&fb, y);
        for (int32_t x = 0; x < fb.width; ++x, out += 4) {
            const uint32_t c = row[x];
            out[0] = static_cast<uint8_t>(c >> 16);
            out[1] = static_cast<uint8_t>(c >> 8);
            out[2] = static_cast<uint8_t>(c);
            out[3] = 255;
        }
    }
    if (rt.frame_hashes.size() < MAX_FRAME_HASHES) rt.frame_hashes.push_back(frame_hash(fb));
    sky_page_put_frame(rt.rgba.data(), fb.width, fb.height);
}

namespace {

// ---- events ----------------------------------------------------------------

const char* extended_code(const char* key) {
    static const struct {
        const char* key;
        const char* code;
    } table[] = {
        {"ArrowUp", "H"}, {"ArrowDown", "P"}, {"ArrowLeft", "K"}, {"ArrowRight", "M"}, {"Home", "G"},
        {"End", "O"},     {"PageUp", "I"},    {"PageDown", "Q"},  {"Insert", "R"},     {"Delete", "S"},
        {"F1", ";"},      {"F2", "<"},        {"F3", "="},        {"F4", ">"},         {"F5", "?"},
        {"F6", "@"},      {"F7", "A"},        {"F8", "B"},        {"F9", "C"},         {"F10", "D"},
        {"F12", "\x86"},
    };
    for (const auto& e : table)
        if (std::strcmp(key, e.key) == 0) return e.code;
    return nullptr;
}

// true: the page does nothing more with the key (no scrolling, no shortcut).
EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void*) {
    const char* key = e->key;
    const bool enter = std::strcmp(key, "Enter") == 0;
    if (std::strcmp(key, "F11") == 0 || (e->altKey && enter)) {
        if (!e->repeat) sky_page_toggle_fullscreen();
        return EM_TRUE;
    }
    if (e->ctrlKey || e->metaKey) return EM_FALSE;  // the browser's own shortcuts
    // Tab moves between the page's controls, and a focused control (or the
    // name entry's text field) takes its own keys.
    if (std::strcmp(key, "Tab") == 0 || sky_page_key_for_page()) return EM_FALSE;
    if (std::strcmp(key, "Pause") == 0) push_key("\xFF" "E");
    else if (std::strcmp(key, "Escape") == 0) push_key("\x1b");
    else if (enter) push_key("\r");
    else if (std::strcmp(key, "Backspace") == 0) push_key("\b");
    else if (const char* code = extended_code(key)) push_key(std::string("\xFF") + code);
    else if (key[0] >= 32 && key[0] < 127 && key[1] == '\0') push_key(std::string(1, key[0]));
    else return EM_FALSE;
    return EM_TRUE;
}

int32_t button_bit(unsigned short button) {
    switch (button) {
        case 0: return 1;
        case 2: return 2;
        case 1: return 4;
        default: return 0;
    }
}

// The pointer in logical pixels, from its place in the canvas as shown.
void track_pointer(const EmscriptenMouseEvent* e) {
    double css_w = 0, css_h = 0;
    emscripten_get_element_css_size(CANVAS, &css_w, &css_h);
    const Image& fb = cm.framebuffer;
    if (css_w <= 0 || css_h <= 0 || !fb.pixels) return;
    const int32_t x = static_cast<int32_t>(std::floor(e->targetX * fb.width / css_w));
    const int32_t y = static_cast<int32_t>(std::floor(e->targetY * fb.height / css_h));
    if (x != rt.pointer_x || y != rt.pointer_y) rt.own_pointer = false;  // the real mouse moved
    rt.pointer_x = x;
    rt.pointer_y = y;
    rt.pointer_inside = x >= 0 && y >= 0 && x < fb.width && y < fb.height;
}

EM_BOOL on_mouse_move(int, const EmscriptenMouseEvent* e, void*) {
    track_pointer(e);
    return EM_FALSE;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* e, void*) {
    track_pointer(e);
    cm.pressed_buttons |= button_bit(e->button);
    rt.held_buttons |= button_bit(e->button);
    return EM_TRUE;
}

EM_BOOL on_mouse_up(int, const EmscriptenMouseEvent* e, void*) {
    rt.held_buttons &= ~button_bit(e->button);
    return EM_FALSE;
}

EM_BOOL on_mouse_leave(int, const EmscriptenMouseEvent*, void*) {
    rt.pointer_inside = false;
    rt.held_buttons = 0;
    return EM_FALSE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void*) {
    // A wheel notch scrolls away from the user with a negative delta.
    if (e->deltaY < 0) ++cm.wheel;
    else if (e->deltaY > 0) --cm.wheel;
    return EM_TRUE;
}

EM_BOOL on_focus(int type, const EmscriptenFocusEvent*, void*) {
    if (type == EMSCRIPTEN_EVENT_BLUR) {
        if (cm.focused) ++cm.focus_losses;
        cm.focused = false;
        rt.held_buttons = 0;
    } else {
        cm.focused = true;
    }
    return EM_FALSE;
}

void set_handlers() {
    if (rt.handlers_set) return;
    rt.handlers_set = true;
    const char* window = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window, nullptr, EM_TRUE, on_key_down);
    emscripten_set_mousemove_callback(CANVAS, nullptr, EM_TRUE, on_mouse_move);
    emscripten_set_mousedown_callback(CANVAS, nullptr, EM_TRUE, on_mouse_down);
    emscripten_set_mouseup_callback(window, nullptr, EM_TRUE, on_mouse_up);
    emscripten_set_mouseleave_callback(CANVAS, nullptr, EM_TRUE, on_mouse_leave);
    emscripten_set_wheel_callback(CANVAS, nullptr, EM_TRUE, on_wheel);
    emscripten_set_blur_callback(window, nullptr, EM_TRUE, on_focus);
    emscripten_set_focus_callback(window, nullptr, EM_TRUE, on_focus);
    sky_page_watch_suspend();
    cm.focused = sky_page_has_focus() != 0;
}

}  // namespace

void backend_pump_events() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
    PadInput pads[MAX_PADS];
    int32_t open = 0;
    const int n = emscripten_get_num_gamepads();
    for (int i = 0; i < n && open < MAX_PADS; ++i) {
        EmscriptenGamepadEvent g;
        if (emscripten_get_gamepad_status(i, &g) != EMSCRIPTEN_RESULT_SUCCESS || !g.connected) continue;
        auto pressed = [&](int button) { return button < g.numButtons && g.digitalButton[button]; };
        PadInput& p = pads[open++];
        p.up = pressed(PAD_UP);
        p.down = pressed(PAD_DOWN);
        p.left = pressed(PAD_LEFT);
        p.right = pressed(PAD_RIGHT);
        p.stick_x = g.numAxes > 0 ? g.axis[0] : 0.0;
        p.stick_y = g.numAxes > 1 ? g.axis[1] : 0.0;
        p.a = pressed(PAD_A);
        p.b = pressed(PAD_B);
        p.back = pressed(PAD_BACK);
        p.start = pressed(PAD_START);
    }
    gamepads_map(pads, open, now_seconds());
}

namespace {

// Hands control to the browser for `ms` milliseconds (it clamps short waits
// to a few milliseconds).
void yield_to_page(int32_t ms) {
    rt.busy_seconds += emscripten_get_now() / 1000.0 - rt.last_yield;
    sky_page_yielding();
    emscripten_sleep(static_cast<unsigned>(std::max(ms, 0)));
    rt.last_yield = emscripten_get_now() / 1000.0;
}

}  // namespace

int32_t backend_max_window_side() { return 4096; }

void backend_open_window(int32_t, int32_t, int32_t flags) {
    set_handlers();
    // A page may go full screen only in answer to the player: the
    // preference waits for the fullscreen button or F11.
    (void)flags;
    rt.last_yield = emscripten_get_now() / 1000.0;
}

void backend_close_window() {}

// Frames shown back to back without a wait would never reach the screen.
void backend_frame_unlocked() {
    if (emscripten_get_now() / 1000.0 - rt.last_yield > LONGEST_RUN_WITHOUT_YIELD) yield_to_page(0);
}

bool backend_pointer(int32_t* x, int32_t* y, int32_t* buttons) {
    *buttons = rt.held_buttons;
    // A finger that went down as a click holds the left button until it lifts.
    if (rt.touch_clicking && !rt.touch_aims) *buttons |= 1;
    if (rt.own_pointer) {
        *x = rt.own_x;
        *y = rt.own_y;
        return cm.focused;
    }
    *x = rt.pointer_x;
    *y = rt.pointer_y;
    return cm.focused && rt.pointer_inside;
}

// A page cannot move the real pointer: the runtime's own stands in for it
// until the mouse moves.
void backend_move_pointer(int32_t x, int32_t y) {
    rt.own_pointer = true;
    rt.own_x = x;
    rt.own_y = y;
}

double backend_clock() { return emscripten_get_now() / 1000.0; }

void backend_sleep(int32_t ms) {
    yield_to_page(ms);
    backend_pump_events();
}

void set_window_preferences(int32_t, bool fullscreen) { rt.preferred_fullscreen = fullscreen; }

// The page sizes the canvas itself; full screen follows the page's state.
int32_t window_scale() { return cm.window_open ? std::max(1, sky_page_scale()) : 0; }
bool window_fullscreen() { return cm.window_open && sky_page_fullscreen() != 0; }

// A page always has its canvas to show the game on.
bool display_present() { return true; }

void backend_set_title(const std::string& title) { sky_page_set_title(title.c_str()); }

void set_suspend_hook(std::function<void()> hook) { rt.suspend_hook = std::move(hook); }

void set_touch_aims(bool on) {
    if (on == rt.touch_aims) return;
    rt.touch_aims = on;
    sky_page_set_touch_aims(on ? 1 : 0);
}

void text_input_show(int32_t x, int32_t y, int32_t w, int32_t h, const std::string& text, int32_t max_len,
                     bool settled) {
    sky_page_show_entry(x, y, w, h, text.c_str(), max_len, settled ? 1 : 0);
}

void text_input_hide() { sky_page_hide_entry(); }

// The page's canvas, drawn with putImageData.
std::string window_render_driver() { return cm.window_open ? "canvas" : ""; }

// ---- the page's test hooks (window.skydroppers) ----

extern "C" {

// The last frame shown: width*height RGBA bytes, null before the first.
EMSCRIPTEN_KEEPALIVE const uint8_t* sky_web_frame() { return rt.rgba.empty() ? nullptr : rt.rgba.data(); }
EMSCRIPTEN_KEEPALIVE int32_t sky_web_frame_width() { return cm.framebuffer.width; }
EMSCRIPTEN_KEEPALIVE int32_t sky_web_frame_height() { return cm.framebuffer.height; }
EMSCRIPTEN_KEEPALIVE double sky_web_presented() { return static_cast<double>(cm.presented); }
// The FNV-1a hash of every frame shown, in order (RGB of each pixel).
EMSCRIPTEN_KEEPALIVE const uint32_t* sky_web_frame_hashes() { return rt.frame_hashes.data(); }
EMSCRIPTEN_KEEPALIVE int32_t sky_web_frame_hash_count() { return static_cast<int32_t>(rt.frame_hashes.size()); }
// The page is being hidden, reloaded or closed.
EMSCRIPTEN_KEEPALIVE void sky_web_suspend() {
    if (rt.suspend_hook) rt.suspend_hook();
}
// A key from the page's own controls (touch buttons, the name entry's text
// field): a character code, as read_key gives it.
EMSCRIPTEN_KEEPALIVE void sky_web_push_key(int32_t code) {
    if (code > 0 && code < 256) runtime_push_key(std::string(1, static_cast<char>(code)));
}
// A finger on the stage at logical pixel (x, y): 0 down, 1 moved, 2 up. It
// aims while the game aims (the pointer stays where it was lifted), and is
// a left click where it lands otherwise.
EMSCRIPTEN_KEEPALIVE void sky_web_touch(int32_t phase, int32_t x, int32_t y) {
    const Image& fb = cm.framebuffer;
    if (!fb.pixels) return;
    const bool inside = x >= 0 && y >= 0 && x < fb.width && y < fb.height;
    rt.own_pointer = false;
    if (phase == 2) rt.touch_clicking = false;
    if (rt.touch_aims) {
        rt.pointer_x = std::clamp(x, 0, fb.width - 1);
        rt.pointer_y = std::clamp(y, 0, fb.height - 1);
        rt.pointer_inside = true;
        return;
    }
    if (phase == 0 && !inside) return;
    if (phase != 2 || inside) {
        rt.pointer_x = x;
        rt.pointer_y = y;
        rt.pointer_inside = inside;
    }
    if (phase == 0) {
        cm.pressed_buttons |= 1;
        rt.touch_clicking = true;
    }
}
// Another tab of the page saved: its files are in the folder now, and the
// program saves at once, merging them with what it keeps.
EMSCRIPTEN_KEEPALIVE void sky_web_saved_elsewhere() {
    if (rt.suspend_hook) rt.suspend_hook();
}
// Seconds the program has run on the main thread between its waits.
EMSCRIPTEN_KEEPALIVE double sky_web_busy_seconds() { return rt.busy_seconds; }

}  // extern "C"
