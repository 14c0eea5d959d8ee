// SPDX-License-Identifier: Zlib
#include <cmath>

#include "harness.h"

namespace {

// Pins how the cannon aims, fires and spends power missiles, and how its missiles trail rings and
// leave the area. The frame number drives much of it: shots come on multiples of ten, so tests
// choose a frame that does or does not fire. Most tests call a single update step on the shared
// world, which isolates one rule. Those that start from a click run whole frames instead, because
// the click becomes a power request only in the scripted input step.
constexpr double HALF_PI = PI / 2;

class CannonTest : public GameTest {};

// The pivot is at (240, 220) and the shot starts 16 pixels along the barrel, hence y 204; one
// update at 8 pixels a frame brings it to 196.
TEST_F(CannonTest, FirstFrameFiresAPlainMissileStraightUpFrom240_204) {
    point_at(240, 0);
    update_cannon();
    ASSERT_EQ(world.missiles.count, 1);
    EXPECT_DOUBLE_EQ(world.missiles[0].x, 240.0);
    EXPECT_NEAR(world.missiles[0].y, 204.0, 1e-12);
    EXPECT_EQ(world.missiles[0].blast_radius, 8.0);
    update_missiles();  // the same frame moves it before it is first drawn
    EXPECT_NEAR(world.missiles[0].y, 196.0, 1e-12);
    EXPECT_TRUE(played.empty()) << "a plain shot makes no sound";
}

TEST_F(CannonTest, FiresOnlyOnEveryTenthFrame) {
    point_at(240, 0);
    std::vector<int32_t> firing_frames;
    for (int32_t f = 0; f < 45; ++f) {
        set_frame(f);
        // Missiles are not updated here, so the count can only grow, and growth means a shot.
        const int32_t before = world.missiles.count;
        update_cannon();
        if (world.missiles.count > before) firing_frames.push_back(f);
    }
    EXPECT_EQ(firing_frames, (std::vector<int32_t>{0, 10, 20, 30, 40}));
}

// One barrel update: `angle` is the start and `expected` the result, in radians. Screen y grows
// downwards, so straight up is -pi/2.
struct AimCase {
    const char* what;
    double angle;
    int32_t mouse_x, mouse_y;
    double expected;
};

TEST_F(CannonTest, BarrelTurnsAtMostATenthOfARadianAndNeverBelowThePivot) {
    // The target angle is atan2(mouse_y - 220, mouse_x - 240). A pointer level with the pivot or
    // below it leaves the barrel as it was; one pixel higher, at 219, it turns again. In the last
    // case the target is about 0.045 radians away, less than one full turn of 0.1, so the barrel
    // lands exactly on it.
    const AimCase cases[] = {
        {"straight above, already aimed", -HALF_PI, 240, 0, -HALF_PI},
        {"far right at pivot height (target 0)", -HALF_PI, 470, 220, -HALF_PI},
        {"straight left at pivot height (target pi)", -HALF_PI, 0, 220, -HALF_PI},
        {"below the pivot", -1.0, 300, 300, -1.0},
        {"far to the right above: turns +0.1", -HALF_PI, 470, 219, -HALF_PI + 0.1},
        {"far to the left above: turns -0.1", -HALF_PI, 0, 219, -HALF_PI - 0.1},
        {"within 0.1: snaps onto the target", -HALF_PI, 250, 0, std::atan2(-220.0, 10.0)},
    };
    set_frame(1);  // not a firing frame
    for (const AimCase& c : cases) {
        cannon().angle = c.angle;
        point_at(c.mouse_x, c.mouse_y);
        update_cannon();
        EXPECT_NEAR(cannon().angle, c.expected, 1e-12) << c.what;
    }
}

TEST_F(CannonTest, BarrelNeverOvershootsAMovingPointer) {
    point_at(470, 10);
    set_frame(1);
    const double target = std::atan2(10.0 - 220, 470.0 - 240);
    // From straight up the target is about 0.83 radians away: eight turns of 0.1 and a shorter
    // ninth. The spare updates must hold the angle, not swing around it.
    for (int i = 0; i < 30; ++i) update_cannon();
    EXPECT_NEAR(cannon().angle, target, 1e-12);
}

TEST_F(CannonTest, AClickTurnsTheNextShotIntoAPowerMissile) {
    point_at(240, 0);
    set_frame(11);
    // This only arms the script; frame 11's input step sets the request, which then has to survive
    // until frame 20.
    click();
    while (frame() < 20) run_frames(1);
    EXPECT_TRUE(world.power_request) << "the request waits for the next shot";
    EXPECT_EQ(cannon().power_missiles, 4);
    run_frames(1);  // frame 20 fires
    bool found_power = false;
    for (const Missile& m : world.missiles) found_power |= m.blast_radius == 120.0;
    EXPECT_TRUE(found_power);
    EXPECT_EQ(cannon().power_missiles, 3);
    EXPECT_EQ(count_played(W_POWER_MISSILE), 1);
    EXPECT_FALSE(world.power_request);
}

TEST_F(CannonTest, PowerMissileSoundIsPannedByTheCannon) {
    // Off centre, so a fixed pan would show: 2 * 360 / 480 - 1 = 0.5.
    cannon().x = 360;
    world.power_request = FLAG_SET;
    set_frame(0);
    update_cannon();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].wave, W_POWER_MISSILE);
    EXPECT_FLOAT_EQ(played[0].pan, 0.5f);
}

// The request is cleared even though nothing could serve it, so it cannot turn a later shot into a
// power missile once the stock is refilled. The shot itself still leaves as a plain one.
TEST_F(CannonTest, RequestIsDroppedAtTheShotWhenTheStockIsEmpty) {
    cannon().power_missiles = 0;
    world.power_request = FLAG_SET;
    set_frame(20);
    update_cannon();
    EXPECT_FALSE(world.power_request);
    ASSERT_EQ(world.missiles.count, 1);
    EXPECT_EQ(world.missiles[0].blast_radius, 8.0);
    EXPECT_EQ(count_played(W_POWER_MISSILE), 0);
}

// The request is a flag, not a count: both clicks fall before frame 10, which spends one power
// missile, and frame 20 fires a plain shot.
TEST_F(CannonTest, TwoClicksBetweenShotsGiveOnePowerMissile) {
    set_frame(1);
    for (int i = 0; i < 2; ++i) {
        click();
        run_frames(3);
    }
    while (frame() < 30) run_frames(1);
    EXPECT_EQ(cannon().power_missiles, 3);
}

// Stock and sound are spent without regard to whether the new missile found room, so a change that
// returns early on a full array would break this.
TEST_F(CannonTest, AFullMissileArrayLosesTheShotButStillUsesThePowerMissile) {
    for (int i = 0; i < MISSILE_CAPACITY; ++i) add_missile(240, 100, 0, -8, 8);
    world.power_request = FLAG_SET;
    set_frame(0);
    update_cannon();
    EXPECT_EQ(world.missiles.count, MISSILE_CAPACITY);
    EXPECT_EQ(cannon().power_missiles, 3);
    EXPECT_EQ(count_played(W_POWER_MISSILE), 1);
}

// Only the missile with blast radius 120 leaves a trail, on frames 4, 8 and 12. Rings are not
// updated here, so the count never falls, and their x of 240 tells them from the plain missile's
// 100.
TEST_F(CannonTest, PowerMissilesLeaveARingEveryFourthFramePlainOnesNever) {
    add_missile(240, 150, 0, -8, 120);
    add_missile(100, 150, 0, -8, 8);
    int rings_on_trail_frames = 0;
    for (int32_t f = 1; f <= 12; ++f) {
        set_frame(f);
        const int32_t before = world.blast_rings.count;
        update_missiles();
        const int32_t spawned = world.blast_rings.count - before;
        EXPECT_EQ(spawned, f % 4 == 0 ? 1 : 0) << "frame " << f;
        rings_on_trail_frames += spawned;
    }
    EXPECT_EQ(rings_on_trail_frames, 3);
    for (const BlastRing& r : world.blast_rings) EXPECT_EQ(r.x, 240.0);
}

TEST_F(CannonTest, MissilesLeaveTheAreaAtItsLimits) {
    struct Case {
        double x, y, vx, vy;
        bool gone;
    };
    // The area reaches well beyond the 480 by 320 screen. Limits apply after the move: 631 + 8 =
    // 639 stays and 640 goes; -152 - 8 = -160 stays and -161 goes.
    const Case cases[] = {
        {-150, 100, -8, 0, false}, {-155, 100, -8, 0, true}, {631, 100, 8, 0, false},
        {632, 100, 8, 0, true},    {200, -152, 0, -8, false}, {200, -153, 0, -8, true},
    };
    for (const Case& c : cases) {
        reset_missiles();
        add_missile(c.x, c.y, c.vx, c.vy, 8);
        update_missiles();
        EXPECT_EQ(world.missiles.count == 0, c.gone) << c.x << "," << c.y;
    }
}

TEST_F(CannonTest, DestroyedCannonIsRemovedWithItsExplosionAndFiringStops) {
    cannon().dead = FLAG_SET;
    cannon().x = 120;
    // Not a firing frame, so the empty missile array at the end speaks for frame 10 alone.
    set_frame(1);
    update_cannon();
    EXPECT_EQ(world.cannons.count, 0);
    ASSERT_EQ(count_played(W_CANNON), 1);
    EXPECT_FLOAT_EQ(played[0].pan, 2 * 120.0f / 480 - 1);
    set_frame(10);
    update_cannon();
    EXPECT_EQ(world.missiles.count, 0);
}

TEST_F(CannonTest, SpawningASecondCannonDoesNothing) {
    // A moved cannon serves as a marker: replacing or resetting it would lose the 100.
    cannon().x = 100;
    spawn_cannon();
    EXPECT_EQ(world.cannons.count, 1);
    EXPECT_EQ(cannon().x, 100.0);
}

}  // namespace
