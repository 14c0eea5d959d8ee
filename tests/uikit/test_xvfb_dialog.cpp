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

// Moves to logical window pixel (x, y) of window `id` and clicks there.
bool move_and_click(const std::string& id, int x, int y, std::string& log) {
    const int scale = window_scale(id);
    log += "scale: " + std::to_string(scale) + "\n";
    const std::string wx = std::to_string(x * scale + scale / 2), wy = std::to_string(y * scale + scale / 2);
    run("xdotool windowfocus --sync " + id);
    run("xdotool mousemove --window " + id + " " + wx + " " + wy);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run("xdotool mousemove --window " + id + " " + wx + " " + std::to_string(y * scale + scale / 2 + 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Held like a person's click: the dialog reads the button state once per
    // pass, so a press and release between two passes would not be seen.
    const bool down = std::system(("xdotool mousedown --window " + id + " 1").c_str()) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const bool up = std::system(("xdotool mouseup --window " + id + " 1").c_str()) == 0;
    return down && up;
}

}  // namespace

TEST(XvfbDialog, RealPointerPicksTheThirdButton) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs an X display (runs under xvfb-run)";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    init_screen(480, 320, 0);
    load_font("data\\font.bmp", GAME_GLYPHS);
    Image* background = create_image(480, 320);
    load_bmp("data\\background.bmp", background);
    put_image(nullptr, 0, 0, background, PutMode::blend, 255);

    std::atomic<bool> tool_done{false}, tool_ok{false};
    std::string log, id;
    std::thread player([&] {
        for (int i = 0; i < 100 && id.empty(); ++i) {
            id = run("xdotool search --name '^Skydroppers$' 2>/dev/null | head -1");
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        log += "window: " + id + "\n";
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the dialog's first passes
        // Button 3 is drawn at y 144; its pointer band is 142 < y < 164.
        tool_ok = !id.empty() && move_and_click(id, 240, 152, log);
        tool_done = true;
    });
    // Should the tool fail, end the dialog from its own loop so the test fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    set_sleep_hook([&](int32_t) {
        if (std::chrono::steady_clock::now() > deadline && pending_keys() == 0) inject_key("\r");
    });
    const int32_t choice = menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0);
    set_sleep_hook({});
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
    init_screen(480, 320, 0);
    load_font("data\\font.bmp", GAME_GLYPHS);
    std::string log;
    std::thread player([&] {
        std::string id;
        for (int i = 0; i < 100 && id.empty(); ++i) {
            id = run("xdotool search --name '^Skydroppers$' 2>/dev/null | head -1");
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        run("xdotool windowfocus --sync " + id);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Two steps down to the third button, then Enter; then a name with a
        // key that is not accepted, a correction, and Enter.
        for (const char* k : {"Down", "Down", "Return"}) {
            run(std::string("xdotool key --delay 120 ") + k);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run("xdotool type --delay 120 'sKy.x'");
        for (const char* k : {"BackSpace", "Return"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            run(std::string("xdotool key ") + k);
        }
        log += "window: " + id + "\n";
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    set_sleep_hook([&](int32_t) {
        if (std::chrono::steady_clock::now() > deadline && pending_keys() == 0) inject_key("\r");
    });
    const int32_t choice = menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0);
    const std::string name = text_entry(12, 0, TEXT_CENTRE, 72);
    set_sleep_hook({});
    player.join();
    EXPECT_EQ(choice, 3) << log;
    EXPECT_EQ(name, "sKy") << log;
    free_font();
    close_window();
}
