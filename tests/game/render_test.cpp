// SPDX-License-Identifier: Zlib
// A headless frame drawn by render_frame, checked at chosen pixels.
#include <gtest/gtest.h>

#include "game/render.h"
#include "harness.h"
#include "uikit/text.h"

namespace {

constexpr uint32_t GREY = 0xFF808080;
constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t CANNON_BROWN = 0xFF906010;
constexpr uint32_t TROOPER_GREEN = 0xFF55FF55;
constexpr uint32_t HELICOPTER_BLUE = 0xFF5555FF;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t BOMB_GREY = 0xFF333333;

// One window for the whole binary, with the font and the game's two images.
class ScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        init_screen(480, 320, 0);
        load_font("data\\font.bmp", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]!?");
        // No background picture: the key colour is skipped by the blend.
        world.background_image = create_image(480, 320);
        world.fade_image = create_image(480, 320, BLACK);
    }
    void TearDown() override {
        destroy_image(world.background_image);
        destroy_image(world.fade_image);
        world.background_image = world.fade_image = nullptr;
        free_font();
    }
};
const auto* const screen_environment = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);

class RenderTest : public GameTest {
protected:

    // A frame drawn over a plain grey screen, so that nothing earlier shows.
    static void render_on_grey() {
        draw_line(nullptr, 0, 0, 479, 319, GREY, LineKind::filled_box);
        render_frame();
    }
    static uint32_t pixel(int x, int y) {
        const ScreenInfo info = screen_info();
        return screen_pixels()[y * (info.pitch / 4) + x];
    }
    static int red(int x, int y) { return (pixel(x, y) >> 16) & 0xFF; }
};

TEST_F(RenderTest, AFreshGameShowsTheDimmedSceneTheScoreAndTheCannon) {
    render_on_grey();
    // The fade image dims an empty part of the screen 41/256 toward black.
    EXPECT_NEAR(red(20, 100), 128 - 128 * 41 / 256, 1);
    // " Score 0 ": nine cells centred at x = 168, each with its white bar.
    EXPECT_GT(red(170, 10), 170);
    EXPECT_LT(red(167, 10), 120);
    EXPECT_GT(red(310, 10), 170);
    EXPECT_LT(red(312, 10), 120);
    // The cannon: base, dome, barrel straight up, four power-missile bars.
    EXPECT_EQ(pixel(220, 290), CANNON_BROWN);
    EXPECT_EQ(pixel(228, 212), CANNON_BROWN);
    EXPECT_EQ(pixel(240, 205), BLACK);
    for (int y : {316, 311, 306, 301}) EXPECT_EQ(pixel(232, y), BLACK) << "bar at " << y;
    for (int y : {314, 309, 304, 299}) EXPECT_EQ(pixel(232, y), CANNON_BROWN) << "gap at " << y;
}

TEST_F(RenderTest, TheBarsCountThePowerMissilesLeft) {
    cannon().power_missiles = 1;
    render_on_grey();
    EXPECT_EQ(pixel(232, 316), BLACK);
    EXPECT_EQ(pixel(232, 311), CANNON_BROWN);
}

TEST_F(RenderTest, ATrooperIsDrawnWithItsParachuteOnlyWhileFalling) {
    Trooper& t = add_trooper(100, 150, false);
    render_on_grey();
    EXPECT_EQ(pixel(100, 150), TROOPER_GREEN) << "body";
    EXPECT_EQ(pixel(96, 151), TROOPER_GREEN) << "arms";
    EXPECT_EQ(pixel(105, 139), TROOPER_GREEN) << "canopy rim";
    t.landed = FLAG_SET;
    render_on_grey();
    EXPECT_EQ(pixel(100, 150), TROOPER_GREEN);
    EXPECT_NE(pixel(105, 139), TROOPER_GREEN);
}

TEST_F(RenderTest, EachFamilyDrawsInItsColour) {
    add_airplane(200, 2);
    add_helicopter(350, -2);
    add_missile(300, 100, 0, -8, 8);
    spawn_bomb(50, 100, 0, 4);
    spawn_blast_ring(100, 250, 0xFF000000);
    world.blast_rings[0].radius = 40;
    render_on_grey();
    EXPECT_EQ(pixel(200, 14), BLACK) << "airplane fuselage";
    EXPECT_EQ(pixel(200, 26), BLACK);
    EXPECT_EQ(pixel(341, 40), HELICOPTER_BLUE) << "cabin side";
    EXPECT_EQ(pixel(350, 46), HELICOPTER_BLUE) << "cabin floor";
    EXPECT_EQ(pixel(300, 104), WHITE) << "missile streak";
    EXPECT_EQ(pixel(50, 100), BOMB_GREY) << "bomb core";
    // The ring's dot at angle 0 is a circle of radius 2 around (140, 250):
    // drawn as an outline, with the centre left as it was.
    EXPECT_EQ(pixel(142, 250), BLACK) << "blast-ring dot, right edge";
    EXPECT_EQ(pixel(138, 250), BLACK) << "blast-ring dot, left edge";
    EXPECT_NE(pixel(140, 250), BLACK) << "blast-ring dot, hollow centre";
}

TEST_F(RenderTest, GameOverTextAndTheFadeToBlack) {
    world.game_over = FLAG_SET;
    world.game_over_counter = 100;
    render_on_grey();
    // " Game Over ": eleven cells from x = 152 at y 128.
    EXPECT_GT(red(154, 134), 120);
    EXPECT_LT(red(150, 134), 80);
    EXPECT_NEAR(red(20, 100), 128 - 128 * 141 / 256, 1) << "level counter + 40";

    world.game_over_counter = 215;
    render_on_grey();
    EXPECT_EQ(pixel(20, 100) & 0xFFFFFF, 0u) << "fully black at counter 215";
}

}  // namespace
