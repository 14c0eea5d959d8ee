// SPDX-License-Identifier: Zlib
// What every back end of the runtime shares: the key queue, the injected
// pointer and focus, the clocks, the sleep hook and the BMP screenshots.
#include <cstring>
#include <vector>

#include "platform/paths.h"
#include "platform/runtime_backend.h"
#include "platform/runtime_internal.h"
#include "platform/runtime.h"
#include "platform/user_files.h"

namespace {

// Holds the input and time state that the back end and the tests both write to, and turns pictures
// into BMP files. Typed and injected keys enter one bounded queue. Pointer readings pass through
// runtime_mouse_answer, which swaps in an injected pointer, adds the presses noted since the last
// read and settles what the caller gets. The clock, focus and sleep setters just change the shared
// RuntimeCommon, which takes effect at the back end's next look.
constexpr size_t KEY_BUFFER_SIZE = 256;

// A 24-bit bottom-up BMP of the picture (alpha ignored).
std::string encode_bmp(const Image& image) {
    const int32_t w = image.width, h = image.height;
    // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16. The
    // padding stays zero from the string's fill.
    const uint32_t stride = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t data = stride * static_cast<uint32_t>(h);
    std::string f(54 + size_t{data}, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = static_cast<char>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    put32(2, static_cast<uint32_t>(f.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(w));
    put32(22, static_cast<uint32_t>(h));
    f[26] = 1;
    f[28] = 24;
    put32(34, data);
    put32(38, 2835);  // 72 dpi
    put32(42, 2835);
    for (int32_t y = 0; y < h; ++y) {
        // File row 0 is the picture's last row, since a positive height in the header means
        // bottom-up.
        const uint32_t* row = image_row(&image, h - 1 - y);
        char* out = &f[54 + size_t{stride} * static_cast<uint32_t>(y)];
        for (int32_t x = 0; x < w; ++x) {
            out[x * 3] = static_cast<char>(row[x]);
            out[x * 3 + 1] = static_cast<char>(row[x] >> 8);
            out[x * 3 + 2] = static_cast<char>(row[x] >> 16);
        }
    }
    return f;
}

// The BMP is made in memory and written in one go, so that every failure of
// the file (no regular file, a full disk, the file-size limit) is seen.
bool save_pixels_bmp(const Image* image, const char* path, std::string* why) {
    std::string reason;
    std::string& out = why ? *why : reason;
    out.clear();
    if (!image || !image->pixels || !path) {
        out = "no picture";
        return false;
    }
    return write_regular_file(native_path(path), encode_bmp(*image), out);
}

}  // namespace

RuntimeCommon& runtime_common() {
    // Never destroyed: a web page's hooks may read it after the program ended.
    static RuntimeCommon& common = *new RuntimeCommon;
    return common;
}

void runtime_push_key(std::string key) {
    RuntimeCommon& cm = runtime_common();
    if (cm.keys.size() >= KEY_BUFFER_SIZE) return;  // a full buffer drops keys, like a keyboard's
    cm.keys.push_back(std::move(key));
    // Counts queued keys and never goes down, so sleep_or_key notices an arrival even if the queue
    // has been emptied since.
    ++cm.keys_arrived;
}

int32_t runtime_mouse_answer(bool inside, int32_t px, int32_t py, int32_t pb, bool pad_click, int32_t* x, int32_t* y,
                             int32_t* wheel, int32_t* buttons) {
    RuntimeCommon& cm = runtime_common();
    if (cm.mouse_injected) {
        inside = cm.injected_inside;
        px = cm.injected_x;
        py = cm.injected_y;
        pb = cm.injected_buttons;
    }
    pb |= cm.pressed_buttons;
    cm.pressed_buttons = 0;
    int32_t pw = -1;
    if (pad_click) {
        const Image* fb = window_framebuffer();
        if (!inside) {
            // Where the program last saw the pointer, so that the click
            // is no move: a menu keeps the row its keys highlighted.
            px = cm.last_x;
            py = cm.last_y;
            pb = 0;
            inside = fb != nullptr;
        }
        pb |= 1;
    }
    if (inside) {
        pw = cm.wheel;
        cm.wheel = 0;
        cm.last_x = px;
        cm.last_y = py;
    } else {
        px = py = pb = pw = -1;
    }
    if (x) *x = px;
    if (y) *y = py;
    if (wheel) *wheel = pw;
    if (buttons) *buttons = pb;
    return inside ? 0 : 1;
}

bool save_screenshot(const char* path, std::string* why) {
    if (!window_framebuffer()) {
        if (why) *why = "no window";
        return false;
    }
    return save_pixels_bmp(window_framebuffer(), path, why);
}
bool save_image_bmp(const Image* image, const char* path, std::string* why) {
    return save_pixels_bmp(image, path, why);
}

void inject_key(const std::string& key) { runtime_push_key(key); }
int32_t pending_keys() {
    backend_pump_events();
    return static_cast<int32_t>(runtime_common().keys.size());
}
void clear_keys() {
    backend_pump_events();
    runtime_common().keys.clear();
}

void inject_mouse(int32_t x, int32_t y, int32_t buttons) {
    RuntimeCommon& cm = runtime_common();
    // Buttons that go down count until the next read, as real presses do.
    if (cm.mouse_injected && cm.injected_inside) cm.pressed_buttons |= buttons & ~cm.injected_buttons;
    else cm.pressed_buttons |= buttons;
    cm.mouse_injected = true;
    cm.injected_inside = true;
    cm.injected_x = x;
    cm.injected_y = y;
    cm.injected_buttons = buttons;
}
void inject_mouse_leave() {
    RuntimeCommon& cm = runtime_common();
    cm.mouse_injected = true;
    cm.injected_inside = false;
}
void clear_injected_mouse() {
    RuntimeCommon& cm = runtime_common();
    cm.mouse_injected = false;
    cm.pressed_buttons = 0;
}

void inject_focus(bool focused) {
    RuntimeCommon& cm = runtime_common();
    if (cm.focused && !focused) ++cm.focus_losses;
    cm.focused = focused;
}

void clear_quit_request() {
    runtime_common().quit = false;
    clear_quit_signal();
}

// An override wins over the test clock in now_seconds, but does not shorten sleeps; only the test
// clock does that.
void set_clock_override(double (*fn)()) { runtime_common().clock_override = fn; }
void set_test_clock(double seconds) {
    RuntimeCommon& cm = runtime_common();
    cm.test_clock = true;
    cm.test_clock_seconds = seconds;
}
void advance_test_clock(double seconds) { runtime_common().test_clock_seconds += seconds; }
void clear_test_clock() { runtime_common().test_clock = false; }

void set_sleep_hook(std::function<void(int32_t)> hook) { runtime_common().sleep_hook = std::move(hook); }
