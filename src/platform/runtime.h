// SPDX-License-Identifier: Zlib
// Graphics and input runtime: the window, images, drawing, input, clock and
// random numbers that the UI kit and the game are built on. Implemented in
// this folder once (runtime_front.cpp and the drawing code) over one back
// end per platform (runtime_backend.h: SDL2 on the desktop, the browser
// under Emscripten); a target or source given as nullptr is the window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// An off-screen picture of 32-bit 0xAARRGGBB pixels, top row first.
// `pitch` is the byte distance between rows and always a multiple of 16.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    uint32_t* pixels = nullptr;
};

constexpr uint32_t KEY_COLOUR_RGB = 0x00FF00FF;  // RGB of the skipped key colour
constexpr uint32_t DEFAULT_IMAGE_COLOUR = 0xFFFF00FF;

inline bool is_key_colour(uint32_t c) { return (c & 0x00FFFFFF) == KEY_COLOUR_RGB; }

enum class PutMode : int32_t {
    transparent,  // key pixels skipped, others copied with alpha byte 0
    alpha,        // d += (s - d) * sA / 256 per channel, no key test
    blend,        // key pixels skipped, d += (s - d) * (level + 1) / 256
};

enum class LineKind : int32_t { line, box, filled_box };

// Coordinate modes of draw_line.
constexpr int32_t COORDS_ABSOLUTE = 0;
constexpr int32_t COORDS_SECOND_RELATIVE = 1;  // (x2, y2) relative to (x1, y1)
constexpr int32_t COORDS_BOTH_RELATIVE = 3;    // also (x1, y1) relative to the last point drawn

// Window. flags 0 = plain window, 1 = full screen from the start. The w by h
// window is the logical size: it opens scaled up by the largest whole factor
// the desktop holds, keeps that aspect when resized, and F11 or Alt+Enter
// toggles full screen; every coordinate stays in logical pixels.
void open_window(int32_t w, int32_t h, int32_t flags);
void close_window();

Image* create_image(int32_t w, int32_t h, uint32_t colour = DEFAULT_IMAGE_COLOUR);
void destroy_image(Image* image);

// Replaces the top-left part of `image` (clipped) with the picture; a missing
// or malformed file, or one that is no regular file (a FIFO is not waited
// on), leaves the image unchanged. Backslashes in `path` are translated by
// the platform's file layer.
void load_bmp(const char* path, Image* image);

// dest becomes the (x2-x1+1) by (y2-y1+1) copy of source (nullptr = window).
void get_rect(const Image* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image* dest);

void put_image(Image* target, int32_t x, int32_t y, const Image* image, PutMode mode, int32_t level = 0);

void draw_line(Image* target, float x1, float y1, float x2, float y2, uint32_t colour,
               LineKind kind = LineKind::line, uint16_t style = 0xFFFF, int32_t coords = COORDS_ABSOLUTE);

// x radius r, y radius r*aspect (aspect > 1: r/aspect and r); aspect 0 means
// (window height / width) * 4/3. start 0 and end 2*pi draw the whole ellipse,
// otherwise the arc from start to end counter-clockwise on screen, radians.
void draw_circle(Image* target, float x, float y, float r, uint32_t colour, float aspect = 1.0f,
                 float start = 0.0f, float end = 6.283185307179586f, bool filled = false);

void set_pixel(Image* target, float x, float y, uint32_t colour);

// Drawing between lock and unlock shows at unlock; outside a pair at once.
void lock_screen();
void unlock_screen();

struct ScreenInfo {
    int32_t width;
    int32_t height;
    int32_t pitch;
};
ScreenInfo screen_info();
uint32_t* screen_pixels();  // window pixels, written directly while locked
Image* screen_image();      // the window as an Image (shares screen_pixels)

// "" when no key; one character (8, 13, 27, 32 or printable ASCII); or
// "\xFF" followed by "H" up, "P" down, "K" left, "M" right, "k" close box,
// "E" the Pause key. Every key since the last read waits in order.
std::string read_key();

// 0 and window coordinates with button bits (0 left, 1 right, 2 middle);
// 1 and all four -1 while the window is inactive or the pointer outside.
// A button pressed since the previous call counts as down even when it has
// been released again, so a click shorter than a poll is not lost.
int32_t read_mouse(int32_t* x, int32_t* y, int32_t* wheel, int32_t* buttons);
void set_mouse(int32_t x, int32_t y);

// ---- Desktop behaviour ----------------------------------------------------

// Set once the player or the system asks the program to end: the window's
// close box or a close request from the window manager (both also queue the
// close-box key), Ctrl+Q, or SIGINT / SIGTERM once catch_quit_signals has
// run. It stays set; every modal loop and the game loop leave when they see it.
bool quit_requested();
void request_quit();
// Installs SIGINT and SIGTERM handlers that only set the quit request. A
// second signal while the first is still being answered ends the process at
// once, the default way. Call before anything that may start SDL, so that its
// own handlers stay out.
void catch_quit_signals();

// Ignores SIGXFSZ, so that a write beyond the file-size limit (ulimit -f)
// fails with EFBIG, which the caller reports, instead of ending the process.
void ignore_file_size_signal();

// False when there is no display to show the window on: SDL_VIDEODRIVER
// names no driver, and neither DISPLAY nor WAYLAND_DISPLAY is set, or SDL
// finds no driver, or only one that shows nothing (its offscreen or dummy
// driver). With a driver named, true: the caller asked for it. Starts and
// stops the video side for the check.
bool display_present();

// The window has the keyboard focus (always true without a platform
// window), and how many times it has lost it since it was opened.
bool window_focused();
int64_t focus_losses();

// Preferences for the next open_window: the whole factor the window opens
// scaled by (0: the largest the desktop holds; larger ones are cut down to
// that), and full screen (as flags bit 0).
void set_window_preferences(int32_t scale, bool fullscreen);
// The window's whole scale factor while windowed (its last one while full
// screen), and whether it is full screen now. 0 and false without a window.
int32_t window_scale();
bool window_fullscreen();

// The window's title, now and for windows opened later ("Skydroppers" until
// set). Outside the window's pixels: it tells the player what the picture cannot.
void set_window_title(const std::string& title);
std::string window_title();

// Called when the program may end without passing through its own exit: a
// web page that is hidden, reloaded or closed. The hook keeps what the
// program would save at its end. It runs outside the program's flow (from a
// page event, between two of the program's waits), so it must not wait,
// read input or draw. The desktop never calls it. An empty function removes it.
void set_suspend_hook(std::function<void()> hook);

// Touch screens. While `on` (a game aims at the pointer), a finger on the
// window moves the pointer and presses no button; off (menus, dialogs), a
// touch is a left click where it lands. The desktop's mouse is unaffected.
void set_touch_aims(bool on);
// A text field of the page's own over the window's cell rectangle (x, y,
// w, h in window pixels), for typing `text` (at most max_len characters)
// with the device's own keyboard; what is typed in it arrives as keys.
// Called on every pass of a text entry; `settled` when no typed key waits,
// so that `text` is what the field should hold. The desktop has none.
void text_input_show(int32_t x, int32_t y, int32_t w, int32_t h, const std::string& text, int32_t max_len,
                     bool settled);
void text_input_hide();

// Game controllers, opened as they are plugged in, drive the same input as
// the keyboard and mouse: the d-pad and the left stick are the arrow keys
// (repeating while held), A is the left mouse button, B and Back are Escape,
// Start is Enter. Number of controllers open now.
int32_t gamepads_open();

double now_seconds();
void sleep_ms(int32_t ms);
// From 100 ms on, sleeps in 50 ms steps and ends once a key is pressed.
void sleep_or_key(int32_t ms);

void seed_random(double seed);
double random_unit();  // uniform in [0, 1)

// ---------------------------------------------------------------------------
// Test and tool hooks. Not used by the game itself: they let tests, tools and
// benchmarks drive the runtime without a person in front of the window.
// ---------------------------------------------------------------------------

// Writes the window's pixels (as shown, alpha ignored) to a 24-bit BMP file,
// a regular file or a new one (never a FIFO, a device or a folder). False
// when it was not written, with the reason in *why when given.
bool save_screenshot(const char* path, std::string* why = nullptr);
// Writes an image to a 24-bit BMP file (alpha ignored), as save_screenshot.
bool save_image_bmp(const Image* image, const char* path, std::string* why = nullptr);

// Queues one key exactly as read_key will return it ("a", "\r", "\xFF" "H").
void inject_key(const std::string& key);
// Number of keys waiting to be read.
int32_t pending_keys();
// Drops every waiting key.
void clear_keys();

// From the first call on, read_mouse reports this injected pointer instead of
// the real one: inside the window at (x, y) in window pixels, with the button
// bits given. set_mouse moves the injected pointer.
void inject_mouse(int32_t x, int32_t y, int32_t buttons);
// The injected pointer leaves the window (read_mouse gives 1 and all -1).
void inject_mouse_leave();
// Back to the real pointer.
void clear_injected_mouse();

// The window gains (true) or loses (false) the focus, as from the window manager.
void inject_focus(bool focused);
// Forgets a quit request, so that a test can go on after checking one.
void clear_quit_request();

// now_seconds() returns fn() while set; nullptr restores the real clock.
void set_clock_override(double (*fn)());
// A manual clock starting at `seconds`: now_seconds() returns it, and
// sleep_ms / sleep_or_key advance it by the time asked for and return at once.
void set_test_clock(double seconds);
void advance_test_clock(double seconds);
void clear_test_clock();  // back to the real clock and real sleeps

// Called at the start of every sleep_ms / sleep_or_key with the milliseconds
// asked for; modal loops sleep once per pass, so a test can script what the
// player does pass by pass. An empty function removes the hook.
void set_sleep_hook(std::function<void(int32_t ms)> hook);

// Number of frames shown on the window so far (unlocks and flushes).
int64_t presented_frames();

// How the window's frames are drawn: the render driver's name, with its GL
// implementation for a GL one ("opengl (llvmpipe ...)"), "software", "none"
// without a system window; "" with no window open.
std::string window_render_driver();
