// SPDX-License-Identifier: Zlib
// A dialog in a real X window (run under Xvfb): a real X input tool moves the
// pointer onto the third button and clicks; the dialog must return 3 and the
// window must show the selection around that button.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "uikit/uikit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Passes the dialog has run (counted in its sleep hook), so that the X tool
// waits for what the dialog has seen rather than for a guessed time; and
// whether the dialogs under test have returned.
std::atomic<int32_t> g_passes{0};
std::atomic<bool> g_over{false};

// Waits until the dialog has run `count` more passes or has returned; false
// after 20 s without either.
bool await_passes(int32_t count) {
    const int32_t until = g_passes.load() + count;
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    while (g_passes.load() < until && !g_over.load()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The dialog's sleep hook: counts the pass and, should the X tool have failed,
// ends the dialogs once `deadline` has passed, so the test fails instead of
// hanging. A quit request ends every wait of the UI kit; an injected Enter
// would not end its wait for a released button.
void end_after(Clock::time_point deadline) {
    g_passes.fetch_add(1);
    if (Clock::now() > deadline) request_quit();
}

std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// How many screen pixels one of the window's logical pixels takes.
int window_scale(const std::string& id) {
    const std::string geometry = run("xdotool getwindowgeometry --shell " + id);
    int width = 0;
    if (auto p = geometry.find("WIDTH="); p != std::string::npos) width = std::atoi(geometry.c_str() + p + 6);
    return width >= 480 ? width / 480 : 1;
}

// The dialog's window once X shows it (a window found by name may not be
// mapped yet, and focusing it then waits for ever); empty after 20 s.
std::string find_window() {
    const auto give_up = Clock::now() + std::chrono::seconds(20);
    std::string id;
    while (id.empty() && Clock::now() < give_up) {
        id = run("xdotool search --onlyvisible --name '^Skydroppers$' 2>/dev/null | head -1");
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return id;
}

// Focuses the window and waits until the dialog has run passes since.
bool focus(const std::string& id) {
    return std::system(("timeout 20 xdotool windowfocus --sync " + id).c_str()) == 0 && await_passes(3);
}

// Moves to logical window pixel (x, y) of window `id` and clicks there.
bool move_and_click(const std::string& id, int x, int y, std::string& log) {
    const int scale = window_scale(id);
    log += "scale: " + std::to_string(scale) + "\n";
    const std::string wx = std::to_string(x * scale + scale / 2), wy = std::to_string(y * scale + scale / 2);
    bool ok = focus(id);
    ok = std::system(("xdotool mousemove --sync --window " + id + " " + wx + " " + wy).c_str()) == 0 && ok;
    ok = await_passes(3) && ok;
    ok = std::system(("xdotool mousemove --window " + id + " " + wx + " " + std::to_string(y * scale + scale / 2 + 1))
                         .c_str()) == 0 &&
         ok;
    ok = await_passes(3) && ok;
    // Held like a person's click: the dialog reads the button state once per
    // pass, so a press and release between two passes would not be seen.
    ok = std::system(("xdotool mousedown --window " + id + " 1").c_str()) == 0 && ok;
    ok = await_passes(3) && ok;
    ok = std::system(("xdotool mouseup --window " + id + " 1").c_str()) == 0 && ok;
    log += ok ? "clicked\n" : "a tool step failed or the dialog stopped running passes\n";
    return ok;
}

}  // namespace

TEST(XvfbDialog, RealPointerPicksTheThirdButton) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (runs under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    g_over = false;
    init_screen(480, 320, 0);
    load_font("data\\font.bmp", GAME_GLYPHS);
    Image* background = create_image(480, 320);
    load_bmp("data\\background.bmp", background);
    put_image(nullptr, 0, 0, background, PutMode::blend, 255);

    std::atomic<bool> tool_done{false}, tool_ok{false};
    std::string log, id;
    std::thread player([&] {
        id = find_window();
        log += "window: " + id + "\n";
        // Button 3 is drawn at y 144; its pointer band is 142 < y < 164.
        tool_ok = !id.empty() && move_and_click(id, 240, 152, log);
        tool_done = true;
    });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    set_sleep_hook([&](int32_t) { end_after(deadline); });
    const int32_t choice = menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0);
    g_over = true;
    set_sleep_hook({});
    clear_quit_request();
    player.join();
    EXPECT_TRUE(tool_ok.load()) << log;
    EXPECT_EQ(choice, 3) << log;
    EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the click never arrived\n" << log;

    // The selection box runs across the window from y 142 to 164.
    const std::string shot = "screenshots/xvfb_dialog.bmp";
    std::system("mkdir -p screenshots");
    ASSERT_TRUE(save_screenshot(shot.c_str()));
    const uint32_t* px = screen_pixels();
    const int32_t stride = screen_info().pitch / 4;
    EXPECT_EQ(px[142 * stride + 0], 0xFFFFFFFFu);
    EXPECT_EQ(px[164 * stride + 479], 0xFFFFFFFFu);
    EXPECT_EQ(px[153 * stride + 479], 0xFFFFFFFFu);
    // What X shows in the window is that frame, scaled up by a whole factor.
    const std::string grab = "screenshots/xvfb_window.bmp";
    ASSERT_EQ(std::system(("import -window " + id + " bmp3:" + grab).c_str()), 0);
    const int scale = window_scale(id);
    Image* shown = create_image(480 * scale, 320 * scale, 0);
    load_bmp(grab.c_str(), shown);
    const auto shown_at = [&](int x, int y) { return shown->pixels[(y * scale) * shown->pitch / 4 + x * scale] & 0xFFFFFF; };
    for (const auto& [x, y] : {std::pair{0, 142}, {479, 164}, {300, 300}, {26 + 8, 144 + 8}, {5, 5}})
        EXPECT_EQ(shown_at(x, y), px[y * stride + x] & 0xFFFFFF) << x << "," << y << " at scale " << scale;
    destroy_image(shown);

    // set_mouse places the real pointer in logical pixels, as the arrow keys' pointer control needs.
    set_mouse(100, 200);
    int32_t x = -1, y = -1, wheel, buttons;
    for (int i = 0; i < 100 && !(x == 100 && y == 200); ++i) {
        sleep_ms(10);
        read_mouse(&x, &y, &wheel, &buttons);
    }
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(buttons, 0);
    destroy_image(background);
    free_font();
    close_window();
}

TEST(XvfbDialog, RealKeyboardChoosesAndTypes) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (runs under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    g_over = false;
    init_screen(480, 320, 0);
    load_font("data\\font.bmp", GAME_GLYPHS);
    std::string log;
    std::atomic<bool> chosen{false};
    std::thread player([&] {
        const std::string id = find_window();
        log += "window: " + id + "\n";
        if (id.empty() || !focus(id)) return;
        // Two steps down to the third button, then Enter; then, once the
        // dialog has returned, a name with a key that is not accepted, a
        // correction, and Enter. Each key waits for passes that read it.
        for (const char* k : {"Down", "Down", "Return"}) {
            run(std::string("xdotool key ") + k);
            await_passes(3);
        }
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        while (!chosen.load() && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        await_passes(3);  // the text entry runs
        for (const char* k : {"s", "shift+k", "y", "period", "x", "BackSpace", "Return"}) {
            run(std::string("xdotool key ") + k);
            await_passes(3);
        }
    });
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    set_sleep_hook([&](int32_t) { end_after(deadline); });
    const int32_t choice = menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0);
    chosen = true;
    const std::string name = text_entry(12, 0, TEXT_CENTRE, 72);
    g_over = true;
    set_sleep_hook({});
    clear_quit_request();
    player.join();
    EXPECT_EQ(choice, 3) << log;
    EXPECT_EQ(name, "sKy") << log;
    free_font();
    close_window();
}
