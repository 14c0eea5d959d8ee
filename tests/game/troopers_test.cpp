// SPDX-License-Identifier: Zlib
#include <cmath>

#include "harness.h"

namespace {

// Steps helicopters and troopers frame by frame and checks the shared world after each step. A
// test places its records with the add_ helpers, sets the wind or the frame number where the
// outcome depends on them, then calls update_helicopters or update_troopers and reads the arrays,
// the score and the sounds in played. The references those helpers return point into the live
// arrays, so a test reads them only while the record is still in its place. y grows downwards: the
// ground is near 311 and the cannon's pivot height is 220.
class TrooperTest : public GameTest {
protected:
    // Runs the trooper step alone for `frames` frames.
    static void settle(int frames) {
        for (int i = 0; i < frames; ++i) {
            // The number advances before the update because the trooper step depends on it: piles
            // fire on frames that divide by ten.
            set_frame(frame() + 1);
            update_troopers();
        }
    }
};

TEST_F(TrooperTest, HelicopterReleasesItsOneTrooperNearItsDropX) {
    Helicopter& h = add_helicopter(100, 2, 107);
    update_helicopters();  // 102: 5 away, not yet
    EXPECT_EQ(world.troopers.count, 0);
    update_helicopters();  // 104: 3 away
    ASSERT_EQ(world.troopers.count, 1);
    // -1 marks the drop as used up. The ten further updates carry the helicopter from 104 to 124,
    // straight past 107, and must release nothing more.
    EXPECT_EQ(h.drop_x, -1.0);
    const Trooper& t = world.troopers[0];
    // Only ranges are checked: the trooper starts less than a pixel to the right of the
    // helicopter, with a fall speed from 1 up to but not including 4.
    EXPECT_GE(t.x, 104.0);
    EXPECT_LT(t.x, 105.0);
    EXPECT_EQ(t.y, 40.0);
    EXPECT_GE(t.fall_speed, 1.0);
    EXPECT_LT(t.fall_speed, 4.0);
    EXPECT_FALSE(t.landed);
    EXPECT_EQ(count_played(W_TROOPER), 1);
    for (int i = 0; i < 10; ++i) update_helicopters();
    EXPECT_EQ(world.troopers.count, 1) << "only one trooper per helicopter";
}

TEST_F(TrooperTest, HelicopterWithDropXZeroNeverReleases) {
    // A drop x of 0 means no drop, not a position. At 3 a frame the helicopter goes from -2 to 1,
    // well within release distance of 0, and 200 steps take it past the right edge, so both arrays
    // end empty.
    add_helicopter(-50, 3, 0);
    for (int i = 0; i < 200; ++i) update_helicopters();
    EXPECT_EQ(world.troopers.count, 0);
    EXPECT_EQ(world.helicopters.count, 0);
}

TEST_F(TrooperTest, HelicopterRotorWrapsAndItLeavesAtTheEdges) {
    Helicopter& h = add_helicopter(200, -1);
    // One update turns the rotor by 0.1, so the phase passes the full turn and must come out as
    // 0.05, not as TWO_PI + 0.05.
    h.rotor_phase = TWO_PI - 0.05;
    update_helicopters();
    EXPECT_NEAR(h.rotor_phase, 0.05, 1e-12);
    reset_helicopters();
    // One step takes these two to -50.5 and 530, just past the left and right edges.
    add_helicopter(-49, -1.5);
    add_helicopter(528.5, 1.5);
    update_helicopters();
    EXPECT_EQ(world.helicopters.count, 0);
}

TEST_F(TrooperTest, FallsWithTheWindAndLandsOnTheGround) {
    world.wind = 0.5;
    Trooper& t = add_trooper(100, 300, false, 3);
    update_troopers();
    EXPECT_DOUBLE_EQ(t.x, 100.5);
    EXPECT_DOUBLE_EQ(t.y, 303);
    EXPECT_FALSE(t.landed);
    update_troopers();
    update_troopers();
    update_troopers();  // 306, 309, then 312: stands where it got to
    EXPECT_DOUBLE_EQ(t.y, 312);
    EXPECT_TRUE(t.landed);
    // Taken after the landing with the wind still at 0.5, so a single further drift would break
    // the exact comparison.
    const double x = t.x;
    update_troopers();
    EXPECT_EQ(t.x, x) << "landed troopers do not drift";
}

TEST_F(TrooperTest, DriftingOutOfTheAreaRemovesItWithoutScore) {
    world.wind = -2;
    // The wind takes it from 0.3 to -1.7, past the left edge.
    add_trooper(0.3, 100, false);
    update_troopers();
    EXPECT_EQ(world.troopers.count, 0);
    EXPECT_EQ(world.score, 0);
}

TEST_F(TrooperTest, TwoTroopersSideBySideFormAColumnThatFallsApartWhenTheLowerIsShot) {
    add_trooper(100, 311, true);
    add_trooper(105, 311, true);
    settle(3000);
    ASSERT_EQ(world.troopers.count, 2);
    const Trooper* low = &world.troopers[0];
    const Trooper* high = &world.troopers[1];
    // Which of the two climbs is not fixed, so the pointers are sorted by height; the greater y is
    // the lower trooper.
    if (high->y > low->y) std::swap(low, high);
    EXPECT_LT(std::fabs(low->x - high->x), 0.2);
    EXPECT_NEAR(low->y - high->y, 20.0, 0.2) << "the upper one stands 20 pixels above";
    EXPECT_TRUE(high->landed);

    // Shoot the lower one: the upper one loses its support and comes down.
    const_cast<Trooper*>(low)->dead = FLAG_SET;
    // A copy, not the pointer: after the removal the survivor is read as record 0, whichever place
    // it had before.
    const Trooper survivor = *high;
    settle(1);
    ASSERT_EQ(world.troopers.count, 1);
    EXPECT_TRUE(world.troopers[0].landed) << "a shot trooper supports until its removal";
    settle(1);
    EXPECT_FALSE(world.troopers[0].landed);
    // The step that finds the support gone clears landed but does not yet move the trooper down.
    EXPECT_LE(world.troopers[0].y, survivor.y);
    settle(30);
    EXPECT_TRUE(world.troopers[0].landed);
    EXPECT_GE(world.troopers[0].y, 310.0);
}

TEST_F(TrooperTest, LandsOnALandedTrooperWithin10By20) {
    add_trooper(200, 311, true);
    Trooper& t = add_trooper(208, 289, false, 3);  // 292: 19 above
    set_frame(1);
    update_troopers();
    EXPECT_TRUE(t.landed);
    Trooper& u = add_trooper(190, 280, false, 3);  // 10 to the side: no
    update_troopers();
    EXPECT_FALSE(u.landed);
}

TEST_F(TrooperTest, DiesOnTheCannonWithoutScoreOrHarm) {
    Trooper& t = add_trooper(260, 190, false, 4);  // 20 from the cannon
    update_troopers();                              // 194: not yet in the zone
    EXPECT_FALSE(t.dead);
    update_troopers();  // 198
    // The record is gone after this step, so its death shows in the count and t must not be read
    // any more.
    EXPECT_EQ(world.troopers.count, 0);
    EXPECT_EQ(world.score, 0);
    EXPECT_FALSE(cannon().dead);
    add_trooper(269.5, 200, false, 4);  // 29.5 away: lives
    update_troopers();
    EXPECT_EQ(world.troopers.count, 1);
}

TEST_F(TrooperTest, ATrooperAbovePivotHeightFiresAtTheCannonEveryTenthFrame) {
    // A supported trooper at y 219, 100 pixels left of the pivot.
    add_trooper(140, 239.5, true);
    // The pile stands in steps of at most 20.5 pixels, so each trooper has one below it, and only
    // the top one at 219 is above the pivot height of 220.
    add_trooper(140, 259, true);
    add_trooper(140, 278.5, true);
    add_trooper(140, 298, true);
    add_trooper(140, 311, true);
    Trooper& top = add_trooper(140, 219, true);
    int bombs_seen = 0;
    for (int32_t f = 1; f <= 40; ++f) {
        set_frame(f);
        // Emptied each frame so that the count shows only what this frame threw.
        reset_bombs();
        update_troopers();
        if (f % 10 == 0) {
            ASSERT_GE(world.bombs.count, 1) << "frame " << f;
            const Bomb& b = world.bombs[0];
            EXPECT_EQ(b.x, top.x);
            EXPECT_EQ(b.vx, 4.0);
            // The slope is taken from where the trooper stands after the step; still at 219 and
            // 140 it gives 4 * 1 / 100 = 0.04.
            EXPECT_NEAR(b.vy, 4.0 * (220 - top.y) / (240 - top.x), 1e-12);
            ++bombs_seen;
        } else {
            EXPECT_EQ(world.bombs.count, 0) << "frame " << f;
        }
    }
    EXPECT_EQ(bombs_seen, 4);
}

TEST_F(TrooperTest, ATrooperShotOnAPileFireFrameThrowsNoBomb) {
    add_trooper(100, 215, true);
    Trooper& shot = add_trooper(100, 194, true);  // on the first, 21 above
    add_trooper(100, 236, true);                  // supports the first
    shot.dead = FLAG_SET;                         // hit in this frame's missile step
    set_frame(10);
    update_troopers();
    ASSERT_EQ(world.bombs.count, 1) << "only the live trooper above the pivot fires";
    EXPECT_EQ(world.bombs[0].y, 215.0);
    EXPECT_EQ(world.troopers.count, 2);
}

TEST_F(TrooperTest, PileBombsHeadForThePivotAlongAStraightLine) {
    struct Case {
        double x, y, cx, vx, vy;
    };
    const Case cases[] = {
        {140, 200, 240, 4, 0.8},    // 20 up, 100 across
        {340, 200, 240, -4, 0.8},   // from the right
        {230, 180, 240, 4, 16},     // close in: steep
        {240, 200, 240, 0, 4},      // straight above: drops at 4 (no division by zero)
    };
    for (const Case& c : cases) {
        // The sideways speed is 4 towards the pivot and the fall follows the slope: from (230,
        // 180) it is 40 down and 10 across, so 4 * 40 / 10 = 16.
        const Velocity v = pile_bomb_velocity(c.x, c.y, c.cx);
        EXPECT_DOUBLE_EQ(v.vx, c.vx) << c.x;
        EXPECT_DOUBLE_EQ(v.vy, c.vy) << c.x;
        EXPECT_TRUE(std::isfinite(v.vy));
    }
}

TEST_F(TrooperTest, WithTheCannonGoneAPileKeepsFiringAtTheOldPivot) {
    // Moved off the usual 240 before the removal, so that aiming at the remembered pivot (4 * 5 /
    // 200 = 0.1) differs from aiming at 240 (about 0.14).
    cannon().x = 300;
    world.cannons.reset();
    add_trooper(100, 215, true);
    add_trooper(100, 236, true);  // supports it from 21 below, too far to crowd
    set_frame(10);
    update_troopers();
    ASSERT_GE(world.bombs.count, 1);
    EXPECT_EQ(world.bombs[0].vx, 4.0);
    EXPECT_NEAR(world.bombs[0].vy, 4.0 * 5 / 200, 1e-12);
}

TEST_F(TrooperTest, AFullTrooperArrayStillUsesUpTheHelicoptersDrop) {
    for (int i = 0; i < TROOPER_CAPACITY; ++i) add_trooper(10 + i % 400, 311, true);
    Helicopter& h = add_helicopter(100, 1, 101);
    // Cleared just before the step, so the empty check below covers this step alone.
    played.clear();
    update_helicopters();
    EXPECT_EQ(world.troopers.count, TROOPER_CAPACITY);
    // The drop is spent even though no trooper could be added, so the helicopter does not try
    // again when a place comes free.
    EXPECT_EQ(h.drop_x, -1.0);
    EXPECT_TRUE(played.empty());
}

}  // namespace
