// SPDX-License-Identifier: Zlib
#include <cmath>

#include "harness.h"

namespace {

class CollisionTest : public GameTest {};

// One missile's hit tests against a single target placed `distance` pixels
// from the missile head.
struct RadiusCase {
    const char* target;
    double distance;
    bool exploded;  // the missile has already hit something
    double blast;
    bool hit;
};

TEST_F(CollisionTest, HitRadiusIsTheBaseRadiusPlusTheBlastOnceExploded) {
    const RadiusCase cases[] = {
        {"helicopter", 20, false, 8, true},   // 20 < 23
        {"helicopter", 23, false, 8, false},  // strictly less
        {"trooper", 20, false, 8, false},     // 20 >= 18
        {"trooper", 20, true, 8, true},       // 26 once exploded
        {"trooper", 25.9, true, 8, true},
        {"trooper", 26, true, 8, false},
        {"airplane", 27.9, false, 8, true},
        {"airplane", 35.9, true, 8, true},
        {"airplane", 147.9, true, 120, true},
        {"helicopter", 142.9, true, 120, true},
        {"trooper", 137.9, true, 120, true},
        {"trooper", 138, true, 120, false},
    };
    for (const RadiusCase& c : cases) {
        new_game();
        Missile& m = add_missile(200, 100, 0, -8, c.blast);
        m.exploded = c.exploded ? FLAG_SET : FLAG_CLEAR;
        const std::string t = c.target;
        // Targets' centres: airplanes fly on y 20, helicopters on y 40.
        if (t == "airplane") {
            m.y = 20;
            add_airplane(200 + c.distance, 1);
        } else if (t == "helicopter") {
            m.y = 40;
            add_helicopter(200 + c.distance, 1);
        } else {
            add_trooper(200, 100 + c.distance, true);
        }
        missile_hit_tests(m);
        const int32_t points = t == "airplane" ? 25 : t == "helicopter" ? 5 : 1;
        EXPECT_EQ(world.score, c.hit ? points : 0) << t << " at " << c.distance << (c.exploded ? " exploded" : "");
    }
}

TEST_F(CollisionTest, FirstHitExplodesTheMissileAndEnlargesLaterTests) {
    // A helicopter hit first; a trooper 20 pixels away is then caught with
    // radius 26: 6 points, one explosion.
    Missile& m = add_missile(300, 40, 0, -8, 8);
    add_helicopter(315, 1);
    add_trooper(300, 60, false);
    missile_hit_tests(m);
    EXPECT_EQ(world.score, 6);
    EXPECT_TRUE(m.exploded);
    EXPECT_EQ(count_played(W_MISSILE), 1);
    EXPECT_FLOAT_EQ(played[0].pan, 2 * 300.0f / 480 - 1);
    EXPECT_EQ(world.blast_rings.count, 2);
}

TEST_F(CollisionTest, TheSecondPassCatchesATargetTestedEarlierInTheOrder) {
    // The airplane is tested before the helicopter: just outside its base
    // radius in the first pass, inside the enlarged one in the second.
    Missile& m = add_missile(300, 30, 0, -8, 8);
    add_airplane(300 + 30, 1);   // distance ~31.6 from (300, 30) to (330, 20)
    add_helicopter(300, 1);      // distance 10: hit in the first pass
    missile_hit_tests(m);
    EXPECT_EQ(world.score, 30);
    EXPECT_EQ(count_played(W_MISSILE), 1);
}

TEST_F(CollisionTest, MarkedTargetsAreSkippedSoNothingScoresTwice) {
    Missile& m1 = add_missile(100, 40, 0, -8, 8);
    Missile& m2 = add_missile(101, 40, 0, -8, 8);
    add_helicopter(100, 1);
    missile_hit_tests(m1);
    missile_hit_tests(m2);
    EXPECT_EQ(world.score, 5);
    EXPECT_FALSE(m2.exploded);
}

TEST_F(CollisionTest, APowerMissileClearsAWholeColumnWithOneExplosion) {
    for (int i = 0; i < 6; ++i) add_trooper(100, 311 - 20 * i, true);
    Trooper& far = add_trooper(300, 311, true);  // 226 from the head
    Missile& m = add_missile(100, 205, 0, -8, 120);
    missile_hit_tests(m);
    EXPECT_EQ(world.score, 6);
    EXPECT_EQ(count_played(W_MISSILE), 1);
    int dead = 0;
    for (const Trooper& t : world.troopers) dead += t.dead != 0;
    EXPECT_EQ(dead, 6);
    EXPECT_FALSE(far.dead);
}

TEST_F(CollisionTest, AMissileLeavingTheAreaMakesOneSilentEnlargedPass) {
    // A power missile crossing x = 639 at the airplanes' height, with an
    // airplane 120 pixels away: destroyed, 25 points, no sound.
    add_airplane(640 - 120, 1);
    add_missile(632, 20, 8, 0, 120);
    update_missiles();
    EXPECT_EQ(world.score, 25);
    EXPECT_EQ(world.missiles.count, 0);
    EXPECT_TRUE(played.empty());

    // A plain missile in the same place misses (radius 36).
    new_game();
    add_airplane(640 - 120, 1);
    add_missile(632, 20, 8, 0, 8);
    update_missiles();
    EXPECT_EQ(world.score, 0);
    EXPECT_EQ(world.airplanes.count, 1);
}

TEST_F(CollisionTest, BombInTheCannonZoneDestroysItWith81Rings) {
    struct Case {
        double dx, y;
        bool hit;
    };
    const Case cases[] = {{0, 197, true}, {27.9, 197, true}, {28, 197, false}, {-27.9, 300, true}, {0, 196, false}};
    for (const Case& c : cases) {
        new_game();
        Bomb* b = world.bombs.add();
        *b = Bomb{240 + c.dx, c.y, 0, 0, FLAG_CLEAR};
        bomb_hits_cannon(*b);
        EXPECT_EQ(cannon().dead != 0, c.hit) << c.dx << "," << c.y;
        EXPECT_EQ(b->dead != 0, c.hit);
        EXPECT_EQ(world.blast_rings.count, c.hit ? 81 : 0);
    }
    // The grid: 9 by 9 rings 5 pixels apart around the pivot, outer loop x.
    EXPECT_EQ(world.blast_rings[0].x, 240 - 20.0);
    EXPECT_EQ(world.blast_rings[0].y, 220 - 20.0);
    EXPECT_EQ(world.blast_rings[1].x, 240 - 20.0);
    EXPECT_EQ(world.blast_rings[1].y, 220 - 15.0);
    EXPECT_EQ(world.blast_rings[80].x, 240 + 20.0);
    EXPECT_EQ(world.blast_rings[80].y, 220 + 20.0);
}

TEST_F(CollisionTest, TwoBombsInOneFrameSpawnAtMost100Rings) {
    spawn_bomb(240, 195, 0, 4);
    spawn_bomb(245, 195, 0, 4);
    update_bombs();
    EXPECT_EQ(world.bombs.count, 0);
    EXPECT_EQ(world.blast_rings.count, BLAST_RING_CAPACITY);
    set_frame(1);
    update_cannon();
    EXPECT_EQ(world.cannons.count, 0);
    EXPECT_EQ(count_played(W_CANNON), 1);
}

TEST_F(CollisionTest, GameOverComesSixtyFramesAfterTheCannonIsRemoved) {
    cannon().dead = FLAG_SET;
    update_cannon();
    update_game_over();
    EXPECT_TRUE(world.cannon_lost);
    EXPECT_EQ(world.game_over_counter, 1);
    for (int f = 2; f <= 61; ++f) {
        EXPECT_FALSE(world.game_over) << "counter " << world.game_over_counter;
        update_game_over();
    }
    EXPECT_EQ(world.game_over_counter, 61);
    EXPECT_TRUE(world.game_over);
    for (int f = 0; f < 500; ++f) update_game_over();
    EXPECT_EQ(world.game_over_counter, 561) << "keeps counting for the fade";
}

TEST_F(CollisionTest, NothingCountsDownWhileTheCannonStands) {
    for (int f = 0; f < 100; ++f) update_game_over();
    EXPECT_FALSE(world.cannon_lost);
    EXPECT_EQ(world.game_over_counter, 0);
    EXPECT_FALSE(world.game_over);
}

}  // namespace
