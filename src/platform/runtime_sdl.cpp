// SPDX-License-Identifier: Zlib
// The runtime's back end on SDL2 (see runtime_backend.h): the window and its
// frames, the events, the pointer and the clock.
//
// The window's pixels live in an ordinary Image (the framebuffer) that all
// drawing writes to; showing a frame uploads it to a streaming texture that
// SDL scales to the window by a whole factor. Where SDL offers no renderer
// (some headless drivers) the frame goes to the window surface, and with no
// window at all the framebuffer still works, so everything runs headless.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "platform/gamepad_sdl.h"
#include "platform/render_driver.h"
#include "platform/window_icon.h"
#include "platform/runtime.h"
#include "platform/runtime_backend.h"
#include "platform/runtime_internal.h"

namespace {

struct Runtime {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool video_started = false;
    int32_t preferred_scale = 0;
    bool preferred_fullscreen = false;
    int32_t logical_w = 0, logical_h = 0;
    int32_t windowed_scale = 0;
};

Runtime rt;
// Another name for the state shared with the hooks; injected input and real events meet here.
RuntimeCommon& cm = runtime_common();

void push_key(std::string key) { runtime_push_key(std::move(key)); }

}  // namespace

void backend_show_frame(const Image& fb) {
    if (!rt.window) return;
    if (rt.renderer && rt.texture) {
        SDL_UpdateTexture(rt.texture, nullptr, fb.pixels, fb.pitch);
        SDL_SetRenderDrawColor(rt.renderer, 0, 0, 0, 255);
        SDL_RenderClear(rt.renderer);
        SDL_RenderCopy(rt.renderer, rt.texture, nullptr, nullptr);
        SDL_RenderPresent(rt.renderer);
        return;
    }
    SDL_Surface* out = SDL_GetWindowSurface(rt.window);
    SDL_Surface* in = SDL_CreateRGBSurfaceWithFormatFrom(fb.pixels, fb.width, fb.height, 32, fb.pitch,
                                                         SDL_PIXELFORMAT_RGB888);
    if (out && in) {
        SDL_BlitScaled(in, nullptr, out, nullptr);
        SDL_UpdateWindowSurface(rt.window);
    }
    SDL_FreeSurface(in);
}

void backend_frame_unlocked() {}

namespace {

void toggle_fullscreen() {
    if (!rt.window) return;
    const bool full = SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(rt.window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Keys that read_key reports as character 255 and a code.
const char* extended_code(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP: return "H";
        case SDLK_DOWN: return "P";
        case SDLK_LEFT: return "K";
        case SDLK_RIGHT: return "M";
        case SDLK_HOME: return "G";
        case SDLK_END: return "O";
        case SDLK_PAGEUP: return "I";
        case SDLK_PAGEDOWN: return "Q";
        case SDLK_INSERT: return "R";
        case SDLK_DELETE: return "S";
        case SDLK_F1: return ";";
        case SDLK_F2: return "<";
        case SDLK_F3: return "=";
        case SDLK_F4: return ">";
        case SDLK_F5: return "?";
        case SDLK_F6: return "@";
        case SDLK_F7: return "A";
        case SDLK_F8: return "B";
        case SDLK_F9: return "C";
        case SDLK_F10: return "D";
        case SDLK_F12: return "\x86";
        // F11 ends up here too, but key_down has already used it for full screen.
        default: return nullptr;
    }
}

// Shortcuts are tested before the ordinary keys, so Alt+Enter never also queues an Enter. A key
// that matches nothing queues nothing here.
void key_down(const SDL_KeyboardEvent& e) {
    const SDL_Keycode key = e.keysym.sym;
    const bool alt = e.keysym.mod & KMOD_ALT;
    if (key == SDLK_F11 || (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER))) {
        // A held key repeats; without this test the window would flip between the two modes until
        // release. The repeats are still swallowed.
        if (!e.repeat) toggle_fullscreen();
        return;
    }
    if (key == SDLK_q && (e.keysym.mod & KMOD_CTRL)) {
        cm.quit = true;
        return;
    }
    switch (key) {
        // The literal is split because E is a hexadecimal digit and would otherwise be read as
        // part of the \x escape.
        case SDLK_PAUSE: push_key("\xFF" "E"); return;
        case SDLK_ESCAPE: push_key("\x1b"); return;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: push_key("\r"); return;
        case SDLK_BACKSPACE: push_key("\b"); return;
        case SDLK_TAB: push_key("\t"); return;
        default: break;
    }
    // Gives two characters: the up arrow becomes "\xFF" followed by "H".
    if (const char* code = extended_code(key)) push_key(std::string("\xFF") + code);
    // Printable characters arrive as text input, which follows the keyboard layout.
}

// SDL numbers the middle button 2 and the right one 3, while the bits here are 2 for right and 4
// for middle, hence the table instead of a shift.
int32_t button_bit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 4;
        default: return 0;
    }
}

// The whole factor of the logical size that the window's size holds.
int32_t scale_of_window() {
    int w = 0, h = 0;
    SDL_GetWindowSize(rt.window, &w, &h);
    if (rt.logical_w <= 0 || rt.logical_h <= 0) return 1;
    // The tighter side decides: a 1300 by 900 window over 640 by 480 gives min(2, 1) = 1. A window
    // smaller than the logical size still counts as 1.
    return std::max(1, std::min(w / rt.logical_w, h / rt.logical_h));
}

void window_event(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (e.event == SDL_WINDOWEVENT_SIZE_CHANGED && rt.window &&
                !(SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN_DESKTOP))
                rt.windowed_scale = scale_of_window();
            if (cm.window_open && cm.lock_depth == 0) runtime_present();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: cm.focused = true; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (cm.focused) ++cm.focus_losses;
            cm.focused = false;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // The window manager's close request; SDL also sends SDL_QUIT for the last window.
            cm.quit = true;
            break;
        default: break;
    }
}

}  // namespace

void backend_pump_events() {
    if (!rt.video_started) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (gamepad_event(e)) continue;
        switch (e.type) {
            case SDL_QUIT:
                cm.quit = true;
                push_key("\xFFk");
                break;
            case SDL_KEYDOWN: key_down(e.key); break;
            case SDL_MOUSEBUTTONDOWN: cm.pressed_buttons |= button_bit(e.button.button); break;
            case SDL_TEXTINPUT:
                for (const char* c = e.text.text; *c; ++c)
                    if (*c >= 32 && *c < 127) push_key(std::string(1, *c));
                break;
            case SDL_MOUSEWHEEL: cm.wheel += e.wheel.y; break;
            case SDL_WINDOWEVENT: window_event(e.window); break;
            default: break;
        }
    }
    gamepad_repeat();
}

namespace {

bool create_sdl_window(int32_t w, int32_t h, int32_t flags) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C ends the program as usual
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        SDL_Log("runtime: no video: %s", SDL_GetError());
        return false;
    }
    rt.video_started = true;
    gamepads_start();
    // Open as large as a whole multiple of the logical size fits the desktop,
    // or as the preference asks where that fits.
    int scale = 1;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && w > 0 && h > 0)
        scale = std::max(1, std::min(usable.w / w, (usable.h - 48) / h));
    if (rt.preferred_scale > 0) scale = std::min(scale, rt.preferred_scale);
    rt.logical_w = w;
    rt.logical_h = h;
    rt.windowed_scale = scale;
    // Hidden until its renderer is settled: the window may be made twice.
    Uint32 window_flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    if ((flags & 1) || rt.preferred_fullscreen) window_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    auto make_window = [&] {
        rt.window = SDL_CreateWindow(cm.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w * scale,
                                     h * scale, window_flags);
        if (!rt.window) return false;
        SDL_SetWindowMinimumSize(rt.window, w, h);
        set_window_icon(rt.window);
        return true;
    };
    if (!make_window()) {
        SDL_Log("runtime: no window: %s", SDL_GetError());
        return false;
    }
    rt.renderer = SDL_CreateRenderer(rt.window, -1, 0);
    // SDL's first choice is a GL renderer. On a software GL SDL's own
    // software renderer is several times cheaper for the same pixels; a GL
    // renderer changes its window for GL, so the window is made again.
    const char* named = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    if (rt.renderer && !(named && *named) && names_software_gl(renderer_gl_name(rt.renderer))) {
        SDL_DestroyRenderer(rt.renderer);
        rt.renderer = nullptr;
        SDL_DestroyWindow(rt.window);
        rt.window = nullptr;
        prefer_direct_window_framebuffer();
        if (!make_window()) {
            SDL_Log("runtime: no window: %s", SDL_GetError());
            return false;
        }
        rt.renderer = SDL_CreateRenderer(rt.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!rt.renderer) rt.renderer = SDL_CreateRenderer(rt.window, -1, SDL_RENDERER_SOFTWARE);
    if (rt.renderer) {
        SDL_RenderSetLogicalSize(rt.renderer, w, h);
        SDL_RenderSetIntegerScale(rt.renderer, SDL_TRUE);
        rt.texture = SDL_CreateTexture(rt.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (rt.texture) SDL_SetTextureBlendMode(rt.texture, SDL_BLENDMODE_NONE);
    }
    SDL_ShowWindow(rt.window);
    cm.focused = (SDL_GetWindowFlags(rt.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    return true;
}

// Window pixels (logical) of the real pointer; false when it is outside.
bool pointer_in_window(int32_t* x, int32_t* y, Uint32* state) {
    if (!rt.window) return false;
    const Uint32 flags = SDL_GetWindowFlags(rt.window);
    if (!(flags & SDL_WINDOW_INPUT_FOCUS) || SDL_GetMouseFocus() != rt.window) return false;
    int wx = 0, wy = 0;
    *state = SDL_GetMouseState(&wx, &wy);
    float lx = static_cast<float>(wx), ly = static_cast<float>(wy);
    if (rt.renderer) SDL_RenderWindowToLogical(rt.renderer, wx, wy, &lx, &ly);
    *x = static_cast<int32_t>(std::floor(lx));
    *y = static_cast<int32_t>(std::floor(ly));
    return *x >= 0 && *y >= 0 && *x < cm.framebuffer.width && *y < cm.framebuffer.height;
}

}  // namespace

int32_t backend_max_window_side() { return 16384; }

void backend_open_window(int32_t w, int32_t h, int32_t flags) { create_sdl_window(w, h, flags); }

void backend_close_window() {
    if (rt.texture) SDL_DestroyTexture(rt.texture);
    if (rt.renderer) SDL_DestroyRenderer(rt.renderer);
    if (rt.window) SDL_DestroyWindow(rt.window);
    gamepads_stop();
    if (rt.video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    rt.texture = nullptr;
    rt.renderer = nullptr;
    rt.window = nullptr;
    rt.video_started = false;
    cm.focused = true;
    cm.focus_losses = 0;
}

bool backend_pointer(int32_t* x, int32_t* y, int32_t* buttons) {
    Uint32 state = 0;
    const bool inside = pointer_in_window(x, y, &state);
    *buttons = (state & SDL_BUTTON_LMASK ? 1 : 0) | (state & SDL_BUTTON_RMASK ? 2 : 0) |
               (state & SDL_BUTTON_MMASK ? 4 : 0);
    return inside;
}

void backend_move_pointer(int32_t x, int32_t y) {
    if (!rt.window) return;
    int wx = x, wy = y;
    if (rt.renderer) SDL_RenderLogicalToWindow(rt.renderer, x + 0.5f, y + 0.5f, &wx, &wy);
    SDL_WarpMouseInWindow(rt.window, wx, wy);
}

double backend_clock() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void backend_sleep(int32_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool display_present() {
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    if (named && *named) return true;
    // Nothing to connect to: asking SDL would only add the window system
    // libraries' own complaints to the answer.
    const char* x11 = SDL_getenv("DISPLAY");
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!(x11 && *x11) && !(wayland && *wayland)) return false;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool shows = driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
    // SDL counts the starts of a subsystem, so this undoes only the one above and leaves an open
    // window's video running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shows;
}

void set_window_preferences(int32_t scale, bool fullscreen) {
    rt.preferred_scale = std::max(scale, 0);
    rt.preferred_fullscreen = fullscreen;
}

int32_t window_scale() { return rt.window ? rt.windowed_scale : 0; }
bool window_fullscreen() { return rt.window && (SDL_GetWindowFlags(rt.window) & SDL_WINDOW_FULLSCREEN_DESKTOP); }

void backend_set_title(const std::string& title) {
    if (rt.window) SDL_SetWindowTitle(rt.window, title.c_str());
}

// A desktop program always ends through its own loops.
void set_suspend_hook(std::function<void()>) {}

// The desktop's touch screens give SDL's own mouse events; its keyboards type.
void set_touch_aims(bool) {}
void text_input_show(int32_t, int32_t, int32_t, int32_t, const std::string&, int32_t, bool) {}
void text_input_hide() {}

std::string window_render_driver() {
    if (!cm.window_open) return {};
    if (!rt.window) return "none";
    SDL_RendererInfo info;
    if (!rt.renderer || SDL_GetRendererInfo(rt.renderer, &info) != 0 || !info.name) return "window surface";
    const std::string gl = renderer_gl_name(rt.renderer);
    return gl.empty() ? std::string(info.name) : std::string(info.name) + " (" + gl + ")";
}
