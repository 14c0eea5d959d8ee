// SPDX-License-Identifier: Zlib
#include <cmath>

#include "harness.h"

namespace {

// Statistical tests of spawn_enemies: it is called for many frames and what appears is counted,
// then compared with an expected chance within a tolerance for random scatter. Except in the
// capacity test, the sky is emptied after each call, so a count is the arrivals of that one frame.
// The wind is followed through the same calls, since spawn_enemies also moves it.
class SpawningTest : public GameTest {
protected:
    struct Rates {
        double airplane, helicopter;
    };
    // Runs the spawner `frames` times at `score`, emptying the sky after
    // each frame so that capacity never hides an attempt.
    static Rates measure(int32_t score, int frames) {
        int airplanes = 0, helicopters = 0;
        for (int i = 0; i < frames; ++i) {
            world.score = score;
            spawn_enemies();
            airplanes += world.airplanes.count;
            helicopters += world.helicopters.count;
            reset_airplanes();
            reset_helicopters();
        }
        return {static_cast<double>(airplanes) / frames, static_cast<double>(helicopters) / frames};
    }
    // Within five standard deviations of a binomial count.
    static void expect_rate(double measured, double p, int frames, const char* what, int32_t score) {
        const double sigma = std::sqrt(p * (1 - p) / frames);
        // For p = 1/80 over 200000 frames sigma is about 0.00025, so the rate may be off by about
        // 0.00124. At p = 1 sigma is 0 and only the 1e-12 remains.
        EXPECT_NEAR(measured, p, 5 * sigma + 1e-12) << what << " at score " << score;
    }
};

TEST_F(SpawningTest, EnemiesComeMoreOftenAsTheScoreGrows) {
    struct Case {
        int32_t score;
        double airplane, helicopter;
    };
    // The rows fit one chance in 1800 - 2.5 * score for airplanes and in 80 - score / 12 for
    // helicopters, held at no less than 1: score 360 gives 900 and 50, while 720 gives 0, held at
    // 1, and 20.
    const Case cases[] = {
        {0, 1.0 / 1800, 1.0 / 80}, {360, 1.0 / 900, 1.0 / 50}, {600, 1.0 / 300, 1.0 / 30},
        {708, 1.0 / 30, 1.0 / 21}, {720, 1, 1.0 / 20},         {840, 1, 1.0 / 10},
        {950, 1, 1},               {1200, 1, 1},
    };
    const int frames = 200000;
    for (const Case& c : cases) {
        const Rates r = measure(c.score, frames);
        expect_rate(r.airplane, c.airplane, frames, "airplane", c.score);
        expect_rate(r.helicopter, c.helicopter, frames, "helicopter", c.score);
    }
}

TEST_F(SpawningTest, EnemiesEnterFromBothSidesAlike) {
    int from_left = 0, total = 0;
    for (int i = 0; i < 4000; ++i) {
        world.score = 2000;
        spawn_enemies();
        for (const Helicopter& h : world.helicopters) {
            from_left += h.x == -50.0;
            ++total;
        }
        reset_airplanes();
        reset_helicopters();
    }
    EXPECT_NEAR(static_cast<double>(from_left) / total, 0.5, 0.05);
}

TEST_F(SpawningTest, AtFullCapacityAnAttemptMakesNoSound) {
    // At this score an airplane is tried every frame, as the 720 row above shows, so all 100 calls
    // meet the full family.
    world.score = 721;
    spawn_airplane(1);
    spawn_airplane(1);
    played.clear();
    for (int i = 0; i < 100; ++i) spawn_enemies();
    EXPECT_EQ(count_played(W_AIRPLANE), 0);
}

TEST_F(SpawningTest, WindWandersInSmallStepsAndIsHeldWithinTwo) {
    // The first change stays strictly inside +-0.2.
    while (world.wind == 0) {
        spawn_enemies();
        reset_airplanes();
        reset_helicopters();
    }
    EXPECT_LT(std::fabs(world.wind), 0.2);

    int changes = 0;
    double extreme = 0;
    for (int i = 0; i < 300000; ++i) {
        const double before = world.wind;
        spawn_enemies();
        reset_airplanes();
        reset_helicopters();
        // A step cut off entirely at the limit leaves the wind equal and does not count as a
        // change.
        if (world.wind != before) {
            ++changes;
            ASSERT_LT(std::fabs(world.wind - before), 0.2);
        }
        ASSERT_LE(std::fabs(world.wind), 2.0);
        extreme = std::max(extreme, std::fabs(world.wind));
    }
    EXPECT_NEAR(changes / 300000.0, 1.0 / 30, 0.002) << "about once a second";
    EXPECT_EQ(extreme, 2.0) << "a long walk reaches the limit and is held there";
}

}  // namespace
