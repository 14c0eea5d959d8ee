// SPDX-License-Identifier: Zlib
// The ten steps of a frame run in a fixed order; these pin the consequences
// a player can see.
#include "harness.h"

namespace {

class FrameTest : public GameTest {};

TEST_F(FrameTest, AClickReadInTheInputStepPowersTheShotOfTheSameFrame) {
    point_at(240, 0);
    click();
    run_frames(1);  // frame 0 fires
    ASSERT_GE(world.missiles.count, 1);
    EXPECT_EQ(world.missiles[world.missiles.count - 1].blast_radius, 120.0);
    EXPECT_EQ(cannon().power_missiles, 3);
}

TEST_F(FrameTest, AShotHelicopterStaysUntilTheNextFramesHelicopterStep) {
    set_frame(1);  // no shot of the cannon this frame
    add_helicopter(100, 0.5);
    add_missile(100.5, 48, 0, -8, 8);
    run_frames(1);
    EXPECT_EQ(world.score, 5);
    bool still_there = false;
    for (const Helicopter& h : world.helicopters) still_there |= h.x == 100.5 && h.dead;
    EXPECT_TRUE(still_there) << "drawn once more in the frame of the hit";
    run_frames(1);
    for (const Helicopter& h : world.helicopters) EXPECT_FALSE(h.dead);
}

TEST_F(FrameTest, AShotTrooperIsRemovedInTheSameFrame) {
    set_frame(1);
    add_trooper(100, 150, false, 1);
    add_missile(100, 159, 0, -8, 8);  // meets it at (100, 151)
    run_frames(1);
    EXPECT_EQ(world.score, 1);
    for (const Trooper& t : world.troopers) EXPECT_FALSE(t.dead);
}

TEST_F(FrameTest, ABombGetsItsFirstUpdateInTheFrameOfItsRelease) {
    set_frame(10);
    add_airplane(239, 1);
    run_frames(1);
    bool found = false;
    for (const Bomb& b : world.bombs) found |= b.x == 240.0 && b.y == 24.0;
    EXPECT_TRUE(found);
}

TEST_F(FrameTest, TheCannonIsLostInTheFrameTheBombArrivesAndTheCountdownStarts) {
    set_frame(1);
    spawn_bomb(240, 196, 0, 4);  // reaches y 200 in this frame's bomb step
    run_frames(1);
    EXPECT_EQ(world.cannons.count, 0);
    EXPECT_EQ(world.game_over_counter, 1);
    EXPECT_EQ(count_played(W_CANNON), 1);
    run_frames(59);
    EXPECT_FALSE(world.game_over);
    run_frames(1);
    EXPECT_TRUE(world.game_over);
}

TEST_F(FrameTest, TheWorldGoesOnAfterTheCannonIsLost) {
    world.cannons.reset();
    world.score = 2000;  // floods the sky
    run_frames(300);
    EXPECT_GT(world.helicopters.count + world.troopers.count, 0);
    EXPECT_TRUE(world.game_over);
    EXPECT_EQ(world.missiles.count, 0);
}

}  // namespace
