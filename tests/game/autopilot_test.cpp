// SPDX-License-Identifier: Zlib
#include <cmath>
#include <cstdio>

#include "game/autopilot.h"
#include "game/render.h"
#include "harness.h"

namespace {

class AutopilotTest : public GameTest {};

TEST_F(AutopilotTest, AimsAtTheNearestReachableEnemy) {
    add_helicopter(400, 0.0);
    add_trooper(250, 150, true);   // the nearest: 71 from the pivot
    add_trooper(240, 315, true);   // nearer but below the pivot: unreachable
    const AimPoint aim = choose_target();
    ASSERT_TRUE(aim.found);
    EXPECT_EQ(aim.x, 250.0);
    EXPECT_EQ(aim.y, 150.0);
}

TEST_F(AutopilotTest, LeadsAMovingTarget) {
    set_frame(10);  // a firing frame: the shot leaves now
    add_helicopter(100, 2.0);
    const AimPoint aim = choose_target();
    ASSERT_TRUE(aim.found);
    EXPECT_EQ(aim.y, 40.0);
    // The missile needs about (distance - 16) / 8 frames; the helicopter
    // moves 2 pixels a frame meanwhile.
    const double flight = (std::hypot(aim.x - 240, 180) - 16) / 8;
    EXPECT_NEAR(aim.x, 100 + 2 * flight, 0.5);
}

TEST_F(AutopilotTest, FindsNothingWithoutCannonOrEnemies) {
    EXPECT_FALSE(choose_target().found);
    add_helicopter(100, 1);
    world.cannons.reset();
    EXPECT_FALSE(choose_target().found);
}

TEST_F(AutopilotTest, CountsTheCrowdAroundItsTarget) {
    for (int i = 0; i < 5; ++i) add_trooper(300 + 10 * i, 150, true);
    add_trooper(20, 100, true);
    const AimPoint aim = choose_target();
    EXPECT_EQ(aim.neighbours, 4);
}

TEST_F(AutopilotTest, PlaysAWholeGameByItself) {
    int frames = 0;
    lock_screen();  // drawn every frame, shown never: the test needs no present
    while (!world.game_over && frames < 20000) {
        update_frame(autopilot_input);
        render_frame();
        ++pacer.frame_count;
        ++frames;
    }
    unlock_screen();
    EXPECT_GT(world.score, 20) << "it shoots things down";
    std::printf("autopilot: %d frames, score %d\n", frames, world.score);
    EXPECT_GT(frames, 300) << "and survives a while";
}

}  // namespace
