// SPDX-License-Identifier: Zlib
// Shared set-up for the UI kit tests: a headless 480x320 screen on the test
// clock, the injected pointer, a font whose glyphs can be told apart by
// colour, and a script that plays the player's part one modal pass at a time.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

#include "uikit/uikit.h"

// Glyph i of the test font is a solid 16x18 block of colour 0xFF4000xx with
// xx = i + 1: what draw_text put where can be read back from the pixels.
constexpr char TEST_GLYPHS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]!?";
constexpr uint32_t GLYPH_BASE = 0xFF400000u;

inline uint32_t pixel(int32_t x, int32_t y) { return screen_pixels()[y * screen_info().pitch / 4 + x]; }

// The character whose glyph covers (x, y) on the window, or 0 for none.
inline char glyph_at(int32_t x, int32_t y) {
    const uint32_t p = pixel(x, y);
    if ((p & 0xFFFFFF00u) != GLYPH_BASE || (p & 0xFF) == 0 || (p & 0xFF) > 40) return 0;
    return TEST_GLYPHS[(p & 0xFF) - 1];
}

// The glyph in the cell whose top-left corner is (x, y), read from its
// bottom row, where no highlight bar reaches.
inline char cell_glyph(int32_t x, int32_t y) { return glyph_at(x + 8, y + 17); }

struct ScriptRanOut {};

class UiTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::deque<std::function<void()>> steps;
    int32_t script_ms = 0;
    int idle_passes = 0;
    int sleeps = 0;
    int sleeps_in_script = 0;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("sky_uikit_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        set_test_clock(1000.0);
        init_screen(480, 320, 0);
        clear_keys();
        inject_mouse(0, 0, 0);
        input = InputState{};
        load_test_font();
        set_sleep_hook([this](int32_t ms) { on_sleep(ms); });
    }

    void TearDown() override {
        set_sleep_hook({});
        clear_test_clock();
        clear_injected_mouse();
        free_font();
        close_window();
        std::filesystem::remove_all(dir);
    }

    void load_test_font() {
        Image* sheet = create_image(16 * 40, 18, 0);
        for (int g = 0; g < 40; ++g)
            draw_line(sheet, 16.0f * g, 0, 16.0f * g + 15, 17, GLYPH_BASE | uint32_t(g + 1), LineKind::filled_box);
        const std::string path = (dir / "testfont.bmp").string();
        ASSERT_TRUE(save_image_bmp(sheet, path.c_str()));
        destroy_image(sheet);
        load_font(path, TEST_GLYPHS);
        // The BMP holds no alpha: loaded glyphs are opaque, as the real font's are.
        ASSERT_EQ(font.glyphs.size(), 40u);
        ASSERT_EQ(font.glyphs[0]->pixels[0], GLYPH_BASE | 1u);
    }

    // Runs one step at each sleep of `ms` milliseconds (a modal loop's pass);
    // once the steps are used up, a loop that keeps going fails the test.
    void script(int32_t ms, std::deque<std::function<void()>> s) {
        script_ms = ms;
        steps = std::move(s);
        idle_passes = 0;
        sleeps_in_script = 0;
    }

    void on_sleep(int32_t ms) {
        ++sleeps;
        if (++sleeps_in_script > 5000) throw ScriptRanOut{};  // a loop no script ends
        if (ms != script_ms) return;
        if (!steps.empty()) {
            auto step = std::move(steps.front());
            steps.pop_front();
            step();
        } else if (++idle_passes > 400) {
            throw ScriptRanOut{};
        }
    }

    static std::function<void()> key(std::string k) {
        return [k] { inject_key(k); };
    }
    static std::function<void()> mouse(int32_t x, int32_t y, int32_t buttons = 0) {
        return [=] { inject_mouse(x, y, buttons); };
    }
    static std::function<void()> idle() {
        return [] {};
    }
};
