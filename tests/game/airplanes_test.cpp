// SPDX-License-Identifier: Zlib
#include <cmath>

#include "harness.h"

namespace {

// Pins the rules for enemy airplanes and the bombs they drop: entry side and speed, the bombing
// window over the cannon, the reward for leaving play, and the limits of both arrays. Tests put
// records into the shared world, set the frame number where timing matters, run one family's
// update by hand, and then read the world and the recorded sounds. Whole frames are not run, so
// other families neither move nor spawn here. The world and the recorder persist within a test, so
// loops over cases first reset what the last case left.
class AirplaneTest : public GameTest {};

TEST_F(AirplaneTest, EntersFromTheSideItFliesFromWithItsDroneSound) {
    struct Case {
        int32_t direction;
        double x;
        double sign;
    };
    // Zero counts as a negative direction: only values above 0 enter on the left and fly right.
    const Case cases[] = {{-1, 529, -1}, {0, 529, -1}, {-7, 529, -1}, {1, -50, 1}, {5, -50, 1}};
    for (const Case& c : cases) {
        // Two airplanes are the limit, so without this reset the third case would get none.
        reset_airplanes();
        played.clear();
        spawn_airplane(c.direction);
        ASSERT_EQ(world.airplanes.count, 1);
        const Airplane& a = world.airplanes[0];
        EXPECT_EQ(a.x, c.x) << c.direction;
        EXPECT_EQ(sgn(a.vx), c.sign);
        EXPECT_GE(std::fabs(a.vx), 1.0);
        EXPECT_LT(std::fabs(a.vx), 4.0);
        ASSERT_EQ(played.size(), 1u);
        EXPECT_EQ(played[0].wave, W_AIRPLANE);
        EXPECT_FLOAT_EQ(played[0].pan, static_cast<float>(2 * c.x / 480 - 1));  // 529 gives about 1.204
    }
}

TEST_F(AirplaneTest, AThirdAirplaneIsNotCreatedAndMakesNoSound) {
    spawn_airplane(1);
    spawn_airplane(-1);
    played.clear();
    spawn_airplane(1);
    EXPECT_EQ(world.airplanes.count, 2);
    EXPECT_TRUE(played.empty());
}

TEST_F(AirplaneTest, LeavingPlayOnEitherSideEarnsAPowerMissile) {
    cannon().power_missiles = 1;
    add_airplane(-48, -3);  // drops below -50 on this update
    add_airplane(100, 1);
    set_frame(1);
    update_airplanes();
    ASSERT_EQ(world.airplanes.count, 1);
    EXPECT_EQ(world.airplanes[0].x, 101.0);
    EXPECT_EQ(cannon().power_missiles, 2);
    add_airplane(527, 3);  // reaches 530
    update_airplanes();
    EXPECT_EQ(world.airplanes.count, 1);
    EXPECT_EQ(cannon().power_missiles, 3);
}

TEST_F(AirplaneTest, StockNeverGrowsPastFour) {
    // A new game already holds four power missiles, so the rewards of both airplanes, gone at x
    // -51, must add nothing.
    add_airplane(-50, -1);
    add_airplane(-50, -1);
    update_airplanes();
    EXPECT_EQ(cannon().power_missiles, 4);
}

TEST_F(AirplaneTest, BombsOnlyOnTenthFramesWithin24PixelsOfTheCannon) {
    struct Case {
        double x_after_move;
        int32_t frame;
        bool bombs;
    };
    // The range is strict: 263.5 is 23.5 pixels from the cannon at 240 and bombs, while 264 is
    // exactly 24 away and does not.
    const Case cases[] = {{240, 10, true}, {263.5, 10, true}, {264, 10, false},
                          {216.5, 20, true}, {216, 20, false}, {240, 11, false}};
    for (const Case& c : cases) {
        reset_airplanes();
        reset_bombs();
        played.clear();
        // Range is judged after the move. The 264 case starts at 263, within range, yet must not
        // bomb; the 216.5 case starts out of range and must.
        add_airplane(c.x_after_move - 1, 1);
        set_frame(c.frame);
        update_airplanes();
        EXPECT_EQ(world.bombs.count, c.bombs ? 1 : 0) << c.x_after_move << " @" << c.frame;
        if (c.bombs) {
            const Bomb& b = world.bombs[0];
            EXPECT_EQ(b.x, c.x_after_move);
            EXPECT_EQ(b.y, 20.0);
            EXPECT_EQ(b.vx, 0.0);
            EXPECT_EQ(b.vy, 4.0);
            EXPECT_EQ(count_played(W_BOMB), 1);
        }
    }
}

TEST_F(AirplaneTest, AShotDownAirplaneStillBombsBeforeItIsRemoved) {
    Airplane& a = add_airplane(239, 1);
    // The mark takes effect only in the update, which still moves the airplane to 240 and lets it
    // bomb on frame 10.
    a.dead = FLAG_SET;
    cannon().power_missiles = 1;
    set_frame(10);
    update_airplanes();
    EXPECT_EQ(world.bombs.count, 1);
    EXPECT_EQ(world.airplanes.count, 0);
    EXPECT_EQ(cannon().power_missiles, 2);
}

TEST_F(AirplaneTest, WithoutACannonThereIsNoBombingAndNoReward) {
    world.cannons.reset();
    // This one would bomb at 240 on frame 10 if a cannon stood; the other leaves at -51 and is
    // still removed.
    add_airplane(239, 1);
    add_airplane(-50, -1);
    set_frame(10);
    update_airplanes();
    EXPECT_EQ(world.bombs.count, 0);
    EXPECT_EQ(world.airplanes.count, 1);
}

TEST_F(AirplaneTest, AFallingBombReachesTheCannonOnIts45thUpdate) {
    spawn_bomb(240, 20, 0, 4);
    // After 44 updates the bomb is at 20 + 44 * 4 = 196, just short of the cannon's zone; the next
    // puts it at 200.
    for (int update = 1; update <= 44; ++update) {
        update_bombs();
        ASSERT_FALSE(cannon().dead) << "update " << update;
    }
    update_bombs();
    EXPECT_TRUE(cannon().dead);
    EXPECT_EQ(world.bombs.count, 0);
}

TEST_F(AirplaneTest, BombsLeaveTheArea) {
    struct Case {
        double x, y, vx, vy;
        bool gone;
    };
    // Positions 0 to 479 across and 0 to 319 down are inside, judged after the move: 477 + 2 = 479
    // stays, 478 + 2 = 480 goes. An x of 100 keeps the low bombs clear of the cannon.
    const Case cases[] = {{2, 100, -2, 0, false}, {1, 100, -2, 0, true}, {477, 100, 2, 0, false},
                          {478, 100, 2, 0, true}, {100, 315, 0, 4, false}, {100, 316, 0, 4, true},
                          {100, 3, 0, -3, false}, {100, 2, 0, -3, true}};
    for (const Case& c : cases) {
        reset_bombs();
        spawn_bomb(c.x, c.y, c.vx, c.vy);
        update_bombs();
        EXPECT_EQ(world.bombs.count == 0, c.gone) << c.x << "," << c.y;
    }
}

TEST_F(AirplaneTest, AFullBombArrayIgnoresFurtherBombsSilently) {
    for (int i = 0; i < BOMB_CAPACITY; ++i) spawn_bomb(10, 10, 0, 4);
    played.clear();
    spawn_bomb(10, 10, 0, 4);
    EXPECT_EQ(world.bombs.count, BOMB_CAPACITY);
    EXPECT_TRUE(played.empty());
}

}  // namespace
