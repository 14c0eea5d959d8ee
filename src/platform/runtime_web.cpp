// SPDX-License-Identifier: Zlib
// The runtime's window, input, clock and picture files in a web page
// (Emscripten).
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

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/paths.h"
#include "platform/runtime_internal.h"
#include "platform/runtime.h"

namespace {

constexpr const char* CANVAS = "#canvas";
constexpr size_t MAX_FRAME_HASHES = 1 << 20;
// A program that runs for this long without waiting still lets the page
// show its frames and take its input.
constexpr double LONGEST_RUN_WITHOUT_YIELD = 0.1;

// Game controller: the desktop's mapping on the standard Gamepad API layout.
constexpr int PAD_A = 0, PAD_B = 1, PAD_BACK = 8, PAD_START = 9;
constexpr int PAD_UP = 12, PAD_DOWN = 13, PAD_LEFT = 14, PAD_RIGHT = 15;
constexpr double STICK_ON = 0.5, STICK_OFF = 0.25;
constexpr double REPEAT_DELAY = 0.35;
constexpr double REPEAT_PERIOD = 0.12;
constexpr int DIRECTIONS = 4;
const char* const DIRECTION_KEYS[DIRECTIONS] = {"\xFFH", "\xFFP", "\xFFK", "\xFFM"};

struct Gamepads {
    int count = 0;
    bool held[DIRECTIONS] = {};
    double next_repeat[DIRECTIONS] = {};
    bool a_held = false, a_pressed = false;
    bool b_held = false, back_held = false, start_held = false;
};

struct Runtime {
    bool window_open = false;
    Image framebuffer;
    std::vector<uint8_t> rgba;  // the last frame shown, as the canvas has it
    std::vector<uint32_t> frame_hashes;
    int lock_depth = 0;
    bool dirty = false;
    int64_t presented = 0;
    bool handlers_set = false;
    double last_yield = 0.0;   // when control last came back from the browser
    double busy_seconds = 0.0;  // the program's own time on the main thread

    int32_t held_buttons = 0;
    bool pointer_inside = false;
    int32_t pointer_x = -1, pointer_y = -1;  // the real pointer, logical pixels
    bool own_pointer = false;                 // set_mouse's pointer stands in
    int32_t own_x = 0, own_y = 0;

    bool preferred_fullscreen = false;
    std::string title = "Skydroppers";

    Gamepads pads;


    std::function<void()> suspend_hook;
};

// Never destroyed: the page's hooks read the last frame after the program
// has ended.
Runtime& rt = *new Runtime;
RuntimeCommon& cm = runtime_common();

// ---- page side -------------------------------------------------------------

// Puts w*h RGBA bytes into the canvas; the page's own script scales it.
EM_JS(void, page_put_frame, (const uint8_t* rgba, int w, int h), {
    var canvas = Module.canvas || document.getElementById('canvas');
    if (!canvas) return;
    if (canvas.width != w || canvas.height != h) { canvas.width = w; canvas.height = h; }
    if (!Module.skyContext2d) Module.skyContext2d = canvas.getContext('2d', { alpha: false });
    var pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4);
    Module.skyContext2d.putImageData(new ImageData(pixels, w, h), 0, 0);
    if (Module.skyFramePresented) Module.skyFramePresented();
});

EM_JS(void, page_toggle_fullscreen, (), {
    if (Module.skyToggleFullscreen) Module.skyToggleFullscreen();
});

EM_JS(int, page_fullscreen, (), { return document.fullscreenElement ? 1 : 0; });

EM_JS(int, page_scale, (), { return Module.skyScale ? Module.skyScale() : 1; });

EM_JS(int, page_has_focus, (), { return document.hasFocus() ? 1 : 0; });

// A page may be reloaded or closed at any moment: it says so first with
// these events, and the program saves what it keeps.
EM_JS(void, page_watch_suspend, (), {
    var suspend = function() { if (!ABORT && Module._sky_web_suspend) Module._sky_web_suspend(); };
    document.addEventListener('visibilitychange', function() {
        if (document.visibilityState === 'hidden') suspend();
    });
    window.addEventListener('pagehide', suspend);
});

EM_JS(void, page_set_title, (const char* title), { document.title = UTF8ToString(title); });

void push_key(std::string key) { runtime_push_key(std::move(key)); }

uint32_t frame_hash(const Image& fb) {
    uint32_t h = 2166136261u;  // FNV-1a over the pixels' RGB, alpha ignored
    for (int32_t y = 0; y < fb.height; ++y) {
        const uint32_t* row = image_row(&fb, y);
        for (int32_t x = 0; x < fb.width; ++x) h = (h ^ (row[x] & 0x00FFFFFFu)) * 16777619u;
    }
    return h;
}

void present() {
    ++rt.presented;
    rt.dirty = false;
    const Image& fb = rt.framebuffer;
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
    page_put_frame(rt.rgba.data(), fb.width, fb.height);
}

void flush() {
    if (rt.dirty && rt.lock_depth == 0) present();
}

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
        if (!e->repeat) page_toggle_fullscreen();
        return EM_TRUE;
    }
    if (e->ctrlKey || e->metaKey) return EM_FALSE;  // the browser's own shortcuts
    if (std::strcmp(key, "Pause") == 0) push_key("\xFF" "E");
    else if (std::strcmp(key, "Escape") == 0) push_key("\x1b");
    else if (enter) push_key("\r");
    else if (std::strcmp(key, "Backspace") == 0) push_key("\b");
    else if (std::strcmp(key, "Tab") == 0) push_key("\t");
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
    const Image& fb = rt.framebuffer;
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
    page_watch_suspend();
    cm.focused = page_has_focus() != 0;
}

void pad_direction(int d, bool on) {
    Gamepads& p = rt.pads;
    if (on && !p.held[d]) {
        push_key(DIRECTION_KEYS[d]);
        p.next_repeat[d] = now_seconds() + REPEAT_DELAY;
    } else if (on && now_seconds() >= p.next_repeat[d]) {
        push_key(DIRECTION_KEYS[d]);
        p.next_repeat[d] += REPEAT_PERIOD;
    }
    p.held[d] = on;
}

// A button that went down since the last look queues its key.
void pad_key(bool now, bool& held, const char* key) {
    if (now && !held) push_key(key);
    held = now;
}

void poll_gamepads() {
    Gamepads& p = rt.pads;
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
    const int n = emscripten_get_num_gamepads();
    bool dir[DIRECTIONS] = {}, a = false, b = false, back = false, start = false;
    int open = 0;
    for (int i = 0; i < n; ++i) {
        EmscriptenGamepadEvent g;
        if (emscripten_get_gamepad_status(i, &g) != EMSCRIPTEN_RESULT_SUCCESS || !g.connected) continue;
        ++open;
        auto pressed = [&](int button) { return button < g.numButtons && g.digitalButton[button]; };
        const double ax = g.numAxes > 0 ? g.axis[0] : 0.0, ay = g.numAxes > 1 ? g.axis[1] : 0.0;
        // The stick needs to go well out to count and well back to let go.
        auto stick = [&](int d, double v) { return v > (p.held[d] ? STICK_OFF : STICK_ON); };
        dir[0] = dir[0] || pressed(PAD_UP) || stick(0, -ay);
        dir[1] = dir[1] || pressed(PAD_DOWN) || stick(1, ay);
        dir[2] = dir[2] || pressed(PAD_LEFT) || stick(2, -ax);
        dir[3] = dir[3] || pressed(PAD_RIGHT) || stick(3, ax);
        a = a || pressed(PAD_A);
        b = b || pressed(PAD_B);
        back = back || pressed(PAD_BACK);
        start = start || pressed(PAD_START);
    }
    p.count = open;
    for (int d = 0; d < DIRECTIONS; ++d) pad_direction(d, dir[d]);
    if (a && !p.a_held) p.a_pressed = true;
    p.a_held = a;
    pad_key(b, p.b_held, "\x1b");
    pad_key(back, p.back_held, "\x1b");
    pad_key(start, p.start_held, "\r");
}

void pump_events() { poll_gamepads(); }

// Hands control to the browser for `ms` milliseconds (it clamps short waits
// to a few milliseconds).
void yield_to_page(int32_t ms) {
    rt.busy_seconds += emscripten_get_now() / 1000.0 - rt.last_yield;
    emscripten_sleep(static_cast<unsigned>(std::max(ms, 0)));
    rt.last_yield = emscripten_get_now() / 1000.0;
}

// Frames shown back to back without a wait would never reach the screen.
void yield_when_overdue() {
    if (emscripten_get_now() / 1000.0 - rt.last_yield > LONGEST_RUN_WITHOUT_YIELD) yield_to_page(0);
}

}  // namespace

Image* window_framebuffer() { return rt.window_open ? &rt.framebuffer : nullptr; }

void window_drawn() {
    if (rt.lock_depth == 0) rt.dirty = true;
}

void open_window(int32_t w, int32_t h, int32_t flags) {
    close_window();
    w = std::clamp(w, 1, 4096);
    h = std::clamp(h, 1, 4096);
    if (!allocate_pixels(&rt.framebuffer, w, h, 0xFF000000u)) return;
    rt.window_open = true;
    set_handlers();
    // A page may go full screen only in answer to the player: the
    // preference waits for the fullscreen button or F11.
    (void)flags;
    rt.last_yield = emscripten_get_now() / 1000.0;
    present();
}

void close_window() {
    rt.window_open = false;
    cm.pressed_buttons = 0;
    cm.last_x = cm.last_y = 0;
    rt.lock_depth = 0;
    rt.dirty = false;
    release_pixels(&rt.framebuffer);
}

void lock_screen() { ++rt.lock_depth; }

void unlock_screen() {
    if (rt.lock_depth > 0 && --rt.lock_depth == 0 && rt.window_open) {
        present();
        yield_when_overdue();
    }
}

ScreenInfo screen_info() { return {rt.framebuffer.width, rt.framebuffer.height, rt.framebuffer.pitch}; }

uint32_t* screen_pixels() {
    if (rt.window_open) window_drawn();
    return rt.framebuffer.pixels;
}

Image* screen_image() { return window_framebuffer(); }

namespace {

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Uncompressed BMP pictures of 24 or 32 bits, or 8 bits with a palette:
// what the game's own generators write. Anything else leaves the image as
// it was.
bool decode_bmp(const std::vector<uint8_t>& f, std::vector<uint32_t>& out, int32_t& w, int32_t& h) {
    if (f.size() < 54 || f[0] != 'B' || f[1] != 'M') return false;
    const uint32_t offset = le32(&f[10]), header = le32(&f[14]);
    if (header < 40) return false;
    const int32_t width = static_cast<int32_t>(le32(&f[18]));
    int32_t height = static_cast<int32_t>(le32(&f[22]));
    const bool top_down = height < 0;
    // -INT32_MIN does not exist: such a height is refused, not negated.
    if (height == INT32_MIN) return false;
    if (top_down) height = -height;
    const uint16_t bits = le16(&f[28]);
    const uint32_t compression = le32(&f[30]);
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768 || int64_t{width} * height > (int64_t{1} << 25))
        return false;
    if (compression != 0 && !(compression == 3 && bits == 32)) return false;
    if (bits != 8 && bits != 24 && bits != 32) return false;
    const uint64_t stride = (uint64_t{static_cast<uint32_t>(width)} * bits + 31) / 32 * 4;
    if (offset > f.size() || stride * static_cast<uint64_t>(height) > f.size() - offset) return false;
    uint32_t palette[256] = {};
    if (bits == 8) {
        const uint64_t at = 14 + uint64_t{header};
        uint32_t colours = le32(&f[46]);
        if (colours == 0 || colours > 256) colours = 256;
        if (at + colours * 4 > offset) return false;
        for (uint32_t i = 0; i < colours; ++i) palette[i] = 0xFF000000u | (le32(&f[at + i * 4]) & 0x00FFFFFFu);
    }
    out.assign(static_cast<size_t>(width) * height, 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = &f[offset + stride * static_cast<uint64_t>(top_down ? y : height - 1 - y)];
        uint32_t* dst = &out[static_cast<size_t>(y) * width];
        for (int32_t x = 0; x < width; ++x) {
            if (bits == 8) dst[x] = palette[row[x]];
            else if (bits == 24) dst[x] = 0xFF000000u | uint32_t(row[x * 3 + 2]) << 16 | uint32_t(row[x * 3 + 1]) << 8 | row[x * 3];
            else dst[x] = 0xFF000000u | (le32(row + x * 4) & 0x00FFFFFFu);
        }
    }
    w = width;
    h = height;
    return true;
}

}  // namespace

void load_bmp(const char* path, Image* image) {
    if (!path || !image || !image->pixels) return;
    const std::string file_path = native_path(path);
    struct stat st {};
    if (::stat(file_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::FILE* file = std::fopen(file_path.c_str(), "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 && bytes.size() < (size_t{1} << 27))
        bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(file);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!decode_bmp(bytes, pixels, w, h)) return;
    const int32_t cw = std::min(w, image->width), ch = std::min(h, image->height);
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(image_row(image, y), &pixels[static_cast<size_t>(y) * w], static_cast<size_t>(cw) * 4);
    if (image == window_framebuffer()) window_drawn();
}

std::string read_key() {
    flush();
    pump_events();
    if (cm.keys.empty()) return {};
    std::string key = std::move(cm.keys.front());
    cm.keys.pop_front();
    return key;
}

int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons) {
    flush();
    pump_events();
    int32_t px = -1, py = -1, pb = -1;
    bool inside = false;
    if (cm.mouse_injected) {
        // runtime_mouse_answer reports the injected pointer.
    } else if (rt.own_pointer) {
        inside = cm.focused;
        px = rt.own_x;
        py = rt.own_y;
        pb = rt.held_buttons;
    } else {
        inside = cm.focused && rt.pointer_inside;
        px = rt.pointer_x;
        py = rt.pointer_y;
        pb = rt.held_buttons;
    }
    const bool pad_click = rt.pads.a_pressed || rt.pads.a_held;
    rt.pads.a_pressed = false;
    return runtime_mouse_answer(inside, px, py, pb, pad_click, x, y, wheel, buttons);
}

void set_mouse(int32_t x, int32_t y) {
    cm.last_x = x;
    cm.last_y = y;
    if (cm.mouse_injected) {
        cm.injected_x = x;
        cm.injected_y = y;
        return;
    }
    rt.own_pointer = true;
    rt.own_x = x;
    rt.own_y = y;
}

double now_seconds() {
    if (cm.clock_override) return cm.clock_override();
    if (cm.test_clock) return cm.test_clock_seconds;
    return emscripten_get_now() / 1000.0;
}

namespace {

void plain_sleep(int32_t ms) {
    flush();
    pump_events();
    if (cm.test_clock) {
        if (ms > 0) cm.test_clock_seconds += ms / 1000.0;
        return;
    }
    yield_to_page(ms);
    pump_events();
}

}  // namespace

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
    const uint64_t before = cm.keys_arrived;
    for (int32_t left = ms; left > 0 && cm.keys_arrived == before && !quit_requested(); left -= 50)
        plain_sleep(std::min(left, 50));
}

bool quit_requested() { return cm.quit || quit_signal_caught(); }
void request_quit() { cm.quit = true; }

bool window_focused() { return cm.focused; }
int64_t focus_losses() { return cm.focus_losses; }

void set_window_preferences(int32_t, bool fullscreen) { rt.preferred_fullscreen = fullscreen; }

// The page sizes the canvas itself; full screen follows the page's state.
int32_t window_scale() { return rt.window_open ? std::max(1, page_scale()) : 0; }
bool window_fullscreen() { return rt.window_open && page_fullscreen() != 0; }

int32_t gamepads_open() { return rt.pads.count; }

// A page always has its canvas to show the game on.
bool display_present() { return true; }

void set_window_title(const std::string& title) {
    rt.title = title;
    page_set_title(title.c_str());
}
std::string window_title() { return rt.title; }

// ---- hooks ----

void runtime_pump_events() { pump_events(); }

namespace {


}  // namespace



void set_suspend_hook(std::function<void()> hook) { rt.suspend_hook = std::move(hook); }

int64_t presented_frames() { return rt.presented; }

// The page's canvas, drawn with putImageData.
std::string window_render_driver() { return rt.window_open ? "canvas" : ""; }

// ---- the page's test hooks (window.skydroppers) ----

extern "C" {

// The last frame shown: width*height RGBA bytes, null before the first.
EMSCRIPTEN_KEEPALIVE const uint8_t* sky_web_frame() { return rt.rgba.empty() ? nullptr : rt.rgba.data(); }
EMSCRIPTEN_KEEPALIVE int32_t sky_web_frame_width() { return rt.framebuffer.width; }
EMSCRIPTEN_KEEPALIVE int32_t sky_web_frame_height() { return rt.framebuffer.height; }
EMSCRIPTEN_KEEPALIVE double sky_web_presented() { return static_cast<double>(rt.presented); }
// The FNV-1a hash of every frame shown, in order (RGB of each pixel).
EMSCRIPTEN_KEEPALIVE const uint32_t* sky_web_frame_hashes() { return rt.frame_hashes.data(); }
EMSCRIPTEN_KEEPALIVE int32_t sky_web_frame_hash_count() { return static_cast<int32_t>(rt.frame_hashes.size()); }
// The page is being hidden, reloaded or closed.
EMSCRIPTEN_KEEPALIVE void sky_web_suspend() {
    if (rt.suspend_hook) rt.suspend_hook();
}
// Seconds the program has run on the main thread between its waits.
EMSCRIPTEN_KEEPALIVE double sky_web_busy_seconds() { return rt.busy_seconds; }

}  // extern "C"
