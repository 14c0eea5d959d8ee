// SPDX-License-Identifier: Zlib
// The game's input step and the information screens, driven by injected
// keys and mouse events; modal screens are scripted pass by pass through
// the runtime's sleep hook.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/info_screens.h"
#include "game/sound.h"
#include "harness.h"
#include "uikit/music.h"

namespace {

class InputTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        clear_keys();
        inject_mouse(240, 100, 0);
        poll_mouse();
        poll_mouse();
    }
    void TearDown() override {
        set_sleep_hook({});
        clear_keys();
        clear_injected_mouse();
        clear_quit_request();
        inject_focus(true);
        clear_test_clock();
        GameTest::TearDown();
    }
    // Whole frames with the player's own input step, as the game loop runs them.
    static void run_played_frames(int n, const std::function<void(int frame)>& before = {}) {
        for (int i = 0; i < n; ++i) {
            if (before) before(pacer.frame_count);
            update_frame(read_game_input);
            ++pacer.frame_count;
        }
    }
    // Keys to inject at the given passes (sleeps) of a modal loop.
    static void script_passes(std::vector<std::pair<int, std::string>> plan) {
        auto pass = std::make_shared<int>(0);
        set_sleep_hook([pass, plan](int32_t) {
            ++*pass;
            for (const auto& [at, key] : plan)
                if (at == *pass) inject_key(key);
        });
    }
};

TEST_F(InputTest, AFreshClickRequestsAPowerMissileAHeldButtonDoesNot) {
    inject_mouse(240, 100, 1);
    read_game_input();
    EXPECT_TRUE(world.power_request);
    world.power_request = FLAG_CLEAR;
    read_game_input();  // still held
    EXPECT_FALSE(world.power_request);
}

TEST_F(InputTest, ArrowKeysMoveThePointerTheCannonAimsAt) {
    inject_key(KEY_LEFT);
    read_game_input();
    read_game_input();  // the move shows at the next poll
    EXPECT_EQ(input.mouse_x, 200);
    EXPECT_EQ(input.mouse_y, 100);
}

TEST_F(InputTest, ClicksShorterThanAFrameStillFirePowerMissiles) {
    // Three quick clicks, each pressed and released between two polls, just
    // before the firing frames 0, 10 and 20.
    run_played_frames(30, [](int frame) {
        if (frame % 10 != 0) return;
        inject_mouse(240, 100, 1);
        inject_mouse(240, 100, 0);
    });
    EXPECT_EQ(count_played(W_POWER_MISSILE), 3);
    EXPECT_EQ(cannon().power_missiles, 1);
}

TEST_F(InputTest, SpaceFiresAPowerMissileWhileTheGameRuns) {
    run_played_frames(30, [](int frame) {
        if (frame == 5 || frame == 15) inject_key(KEY_SPACE);
    });
    EXPECT_EQ(count_played(W_POWER_MISSILE), 2);
    EXPECT_FALSE(world.quit_requested) << "Space ends only a finished game";
}

TEST_F(InputTest, AQuitRequestEndsTheGameAtOnceWithoutTheDialog) {
    int passes = 0;
    set_sleep_hook([&passes](int32_t) { ++passes; });
    request_quit();
    inject_key(KEY_ESCAPE);
    read_game_input();
    EXPECT_TRUE(world.quit_requested);
    EXPECT_EQ(passes, 0) << "no dialog is shown";
}

TEST_F(InputTest, MTurnsAllSoundOffAndOnAgain) {
    ASSERT_TRUE(sound_on());
    inject_key("m");
    read_game_input();
    EXPECT_FALSE(sound_on());
    EXPECT_EQ(music.music_volume, 0.0f);
    EXPECT_EQ(window_title(), "Skydroppers (sound off)");
    inject_key("M");
    read_game_input();
    EXPECT_TRUE(sound_on());
    EXPECT_EQ(music.music_volume, 1.0f);
    EXPECT_EQ(window_title(), "Skydroppers");
}

// After a pause the next frame is due one period on, not at once: the game
// does not run the frames it missed back to back.
void expect_normal_pace_after(const char* what) {
    const double resumed = now_seconds();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_GT(wait_frame(-1), 0) << what << ": frame " << i << " came due at once";
        EXPECT_NEAR(now_seconds() - resumed, i / 30.0, 0.002) << what;
    }
}

TEST_F(InputTest, AnsweringNoInTheQuitDialogResumesAtTheNormalPace) {
    set_test_clock(100.0);  // every dialog pass sleeps 40 ms of test time
    start_frame_pacer(30);
    pacer.frame_count = 60;
    pacer.frame_origin = now_seconds() - 60 / 30.0;
    script_passes({{150, KEY_ENTER}});  // six seconds with the dialog open, then No
    inject_key(KEY_ESCAPE);
    read_game_input();
    EXPECT_FALSE(world.quit_requested);
    EXPECT_GE(now_seconds() - 100.0, 5.9);
    expect_normal_pace_after("Quit Game? No");
    EXPECT_EQ(pacer.frame_count, 63);
}

TEST_F(InputTest, PauseKeysAndLostFocusPauseUntilAKeyOrAClick) {
    struct Case {
        const char* what;
        std::function<void()> pause;  // what the player does during a frame
        std::function<void()> at_20;  // at the 20th pass of the pause
        std::function<void()> at_40;  // at the 40th, if the pause still waits
        int ends_at;                  // the pass the pause ends at
    };
    const auto key = [] { inject_key("a"); };
    const auto click = [] { inject_mouse(240, 100, 1); };
    const auto focus_back = [] {
        inject_focus(true);
        inject_mouse(240, 100, 0);
    };
    const Case cases[] = {
        {"P, then a key", [] { inject_key("p"); }, key, {}, 20},
        {"Pause key, then a click", [] { inject_key(KEY_PAUSE); }, click, {}, 20},
        // The player who comes back may not be looking yet: the pause waits on.
        {"focus lost, back, then a key", [] { inject_focus(false); }, focus_back, key, 40},
        {"focus lost, back, then a click", [] { inject_focus(false); }, focus_back, click, 40},
    };
    for (const Case& c : cases) {
        set_test_clock(100.0);
        start_frame_pacer(30);
        pacer.frame_count = 60;
        pacer.frame_origin = now_seconds() - 60 / 30.0;
        inject_mouse(240, 100, 0);
        poll_mouse();
        std::vector<std::string> commands;
        set_music_command_sink([&commands](const std::string& command) { commands.push_back(command); });
        play_music("data\\music.mid");
        commands.clear();
        draw_line(nullptr, 0, 0, 479, 319, 0xFF808080u, LineKind::filled_box);
        int passes = 0;
        uint32_t shown = 0;
        set_sleep_hook([&](int32_t ms) {
            EXPECT_GE(ms, 25) << c.what << ": a pause sleeps like a modal screen";
            if (++passes == 20) {
                shown = screen_pixels()[100 * screen_info().pitch / 4 + 20];
                c.at_20();
            }
            if (passes == 40 && c.at_40) c.at_40();
            if (passes > 200) inject_key("x");  // the resume did not work: end the test's pause
        });
        c.pause();
        read_game_input();
        set_sleep_hook({});
        EXPECT_EQ(passes, c.ends_at) << c.what;
        EXPECT_NEAR(static_cast<int>((shown >> 16) & 0xFF), 0x80 / 2, 2) << c.what << ": the scene is dimmed";
        EXPECT_EQ(music.music_playing, 1) << c.what << ": the music plays on";
        EXPECT_TRUE(commands.empty()) << c.what << ": " << commands.front();
        set_music_command_sink({});
        EXPECT_FALSE(world.power_request) << c.what << ": the resuming click fires nothing";
        EXPECT_FALSE(world.quit_requested) << c.what;
        expect_normal_pace_after(c.what);
        inject_mouse(240, 100, 0);
        clear_keys();
    }
}

TEST_F(InputTest, AFocusLossInTheMenusOrAlreadyOverDoesNotPause) {
    int passes = 0;
    set_sleep_hook([&passes](int32_t) { ++passes; });
    inject_focus(false);
    pacer.frame_count = 0;  // the game's first frame: the loss was in the menus
    read_game_input();
    inject_focus(true);
    pacer.frame_count = 40;
    inject_focus(false);
    inject_focus(true);  // lost and back between two frames
    read_game_input();
    EXPECT_EQ(passes, 0);
}

struct QuitCase {
    const char* what;
    std::vector<std::pair<int, std::string>> dialog_keys;
    bool quits;
};

TEST_F(InputTest, EscapeAsksQuitGameAndOnlyYesEndsTheGame) {
    const QuitCase cases[] = {
        {"Enter on the first button, No", {{3, KEY_ENTER}}, false},
        {"Down, then Enter: Yes", {{3, KEY_DOWN}, {5, KEY_ENTER}}, true},
    };
    for (const QuitCase& c : cases) {
        world.quit_requested = FLAG_CLEAR;
        script_passes(c.dialog_keys);
        inject_key(KEY_ESCAPE);
        read_game_input();
        EXPECT_EQ(world.quit_requested != 0, c.quits) << c.what;
        set_sleep_hook({});
        clear_keys();
    }
}

TEST_F(InputTest, AfterGameOverAConfirmingKeyOrClickEndsTheGame) {
    struct Case {
        const char* what;
        std::string key;
        int32_t buttons;
        bool ends;
    };
    const Case cases[] = {
        {"Enter", KEY_ENTER, 0, true}, {"space", KEY_SPACE, 0, true}, {"a click", "", 1, true},
        {"a letter", "a", 0, false},   {"nothing", "", 0, false},
    };
    for (const Case& c : cases) {
        world.game_over = FLAG_SET;
        world.quit_requested = FLAG_CLEAR;
        inject_mouse(240, 100, 0);
        poll_mouse();
        if (!c.key.empty()) inject_key(c.key);
        inject_mouse(240, 100, c.buttons);
        read_game_input();
        EXPECT_EQ(world.quit_requested != 0, c.ends) << c.what;
        clear_keys();
    }
    world.game_over = FLAG_CLEAR;
    world.quit_requested = FLAG_CLEAR;
    inject_key(KEY_ENTER);
    read_game_input();
    EXPECT_FALSE(world.quit_requested) << "Enter means nothing while the game runs";
}

TEST_F(InputTest, InformationScreensStayUntilConfirmedIgnoringOtherKeys) {
    for (auto show : {show_rules, show_scoring}) {
        int passes = 0;
        set_sleep_hook([&passes](int32_t ms) {
            EXPECT_EQ(ms, 50);
            ++passes;
            if (passes == 2) inject_key("a");
            if (passes == 3) inject_key(KEY_RIGHT);
            if (passes == 6) inject_key(KEY_ENTER);
        });
        show();
        EXPECT_EQ(passes, 6);
        set_sleep_hook({});
    }
}

TEST_F(InputTest, TheScreensTextsAreTheGamesOwn) {
    EXPECT_EQ(std::string(RULES_TEXT).substr(0, 22), " [Skydroppers Rules] \\");
    EXPECT_NE(std::string(SCORING_TEXT).find("[25 points]"), std::string::npos);
    EXPECT_NE(std::string(SCORING_TEXT).find("[1 Point]"), std::string::npos);
}

}  // namespace
