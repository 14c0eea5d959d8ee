// SPDX-License-Identifier: Zlib
// The trooper step searches neighbours through an index sorted by x. Here it
// is checked against the rule written out plainly, every trooper against
// every other, on crowded random scenes over many frames: both must leave
// the same troopers in the same places.
#include <cmath>
#include <cstring>

#include "harness.h"

namespace {

// The trooper rule, word for word, with no index.
void reference_update_troopers() {
    auto& tr = world.troopers;
    const int32_t n = tr.count;
    auto near = [](const Trooper& a, const Trooper& b, double ry) {
        return std::fabs(a.x - b.x) < 10 && std::fabs(a.y - b.y) < ry;
    };
    for (int32_t i = 0; i < n; ++i) {
        Trooper& t = tr[i];
        if (t.landed) {
            for (int32_t j = 0; j < tr.count; ++j) {
                const Trooper& o = tr[j];
                if (j == i || !o.landed || o.y < t.y || !near(o, t, 20)) continue;
                const double dx = o.x - t.x;
                if (std::fabs(dx) < 0.2) {
                    t.y -= random_unit() / 8;
                } else {
                    t.x += sgn(dx) * random_unit() / 8;
                }
            }
            if (t.y < 310) {
                bool supported = false;
                for (int32_t j = 0; j < tr.count; ++j) {
                    const Trooper& o = tr[j];
                    supported |= j != i && o.landed && o.y > t.y && near(o, t, 22);
                }
                if (!supported) t.landed = FLAG_CLEAR;
            }
            if (current_frame() % 10 == 0 && t.y < 220 && t.landed && !t.dead) {
                const Velocity v = pile_bomb_velocity(t.x, t.y, world.cannons[0].x);
                spawn_bomb(t.x, t.y, v.vx, v.vy);
            }
        } else {
            t.x += world.wind;
            if (t.x < 0 || t.x > 479) t.dead = FLAG_SET;
            t.y += t.fall_speed;
            if (t.y >= 310) t.landed = FLAG_SET;
            for (int32_t j = 0; j < tr.count; ++j) {
                if (tr[j].landed && near(tr[j], t, 20)) t.landed = FLAG_SET;
            }
            for (const Cannon& c : world.cannons) {
                if (std::fabs(t.x - c.x) < 29 && t.y > 196) t.dead = FLAG_SET;
            }
        }
    }
    tr.remove_marked([](const Trooper& t) { return t.dead != 0; });
}

class TrooperReferenceTest : public GameTest {
protected:
    // A crowded scene: columns on the ground, troopers in the air, a wind.
    static void crowded_scene(uint32_t seed) {
        seed_random(seed);
        new_game();
        world.wind = (random_unit() - 0.5) * 3;
        const int32_t count = 100 + static_cast<int32_t>(random_unit() * 400);
        for (int32_t i = 0; i < count; ++i) {
            const double x = 5 + random_unit() * 470;
            if (random_unit() < 0.6) {
                add_trooper(x, 311 - std::floor(random_unit() * 8) * 19.5, true);
            } else {
                add_trooper(x, 40 + random_unit() * 260, false, 1 + random_unit() * 3);
            }
        }
    }
    static bool same_troopers(const World& a, const World& b) {
        if (a.troopers.count != b.troopers.count) return false;
        for (int32_t i = 0; i < a.troopers.count; ++i) {
            const Trooper &p = a.troopers[i], &q = b.troopers[i];
            if (p.x != q.x || p.y != q.y || p.landed != q.landed || p.dead != q.dead) return false;
        }
        return true;
    }
};

TEST_F(TrooperReferenceTest, IndexedStepMatchesThePlainRule) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        crowded_scene(seed);
        const World start = world;
        World fast, plain;
        seed_random(1000 + seed);
        for (int32_t f = 0; f < 200; ++f) {
            set_frame(f);
            update_troopers();
            reset_bombs();  // keep the bomb family from filling up
        }
        fast = world;
        world = start;
        seed_random(1000 + seed);
        for (int32_t f = 0; f < 200; ++f) {
            set_frame(f);
            reference_update_troopers();
            reset_bombs();
        }
        plain = world;
        EXPECT_TRUE(same_troopers(fast, plain)) << "seed " << seed;
        EXPECT_GT(fast.troopers.count, 50) << "the scene stays crowded";
    }
}

}  // namespace
