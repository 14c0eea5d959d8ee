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
#include "harness.h"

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
        GameTest::TearDown();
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
