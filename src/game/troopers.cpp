// SPDX-License-Identifier: Zlib
// Troopers drift down under their parachutes with the wind, land on the
// ground or on each other, crowd into columns, and throw bombs at the cannon
// from any column that reaches above the pivot.
#include "game/troopers.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "game/effects.h"
#include "game/rules.h"
#include "game/world.h"
#include "platform/runtime.h"

namespace {

constexpr double NEAR_X = 10.0;          // landing, crowding and support range
constexpr double NEAR_Y = 20.0;          // landing and crowding range
constexpr double SUPPORT_Y = 22.0;       // a supporter may be this far below
constexpr double ALIGNED = 0.2;          // closer than this a trooper climbs
constexpr double CROWD_STEP = 1.0 / 8;   // times random_unit()
constexpr double PILE_FIRE_Y = 220.0;    // troopers above this throw bombs
constexpr int32_t PILE_FIRE_PERIOD = 10;
constexpr double PILE_BOMB_SPEED = 4.0;
constexpr double CANNON_ZONE_X = 29.0;   // falling troopers die on the cannon
constexpr double CANNON_ZONE_Y = 196.0;

// Every trooper looks for neighbours among all the others, in array order,
// while the others move as the step goes. To keep that from costing n^2
// tests, the step works on a copy of the positions sorted by x as they were
// when it began: a trooper can only have moved `drift` pixels since, so a
// search of that sorted list widened by the largest drift so far finds every
// trooper that can be within range, and only those get the exact tests.
struct Neighbourhood {
    int32_t count = 0;
    double x[TROOPER_CAPACITY];  // current positions
    double y[TROOPER_CAPACITY];
    bool landed[TROOPER_CAPACITY];
    double start_x[TROOPER_CAPACITY];      // x at the start of the step
    int32_t by_x[TROOPER_CAPACITY];        // indices sorted by start_x
    double sorted_x[TROOPER_CAPACITY];     // start_x in that order
    double drift = 0;                      // largest |x - start_x| so far

    void load() {
        const auto& troopers = world.troopers;
        count = troopers.count;
        drift = 0;
        for (int32_t j = 0; j < count; ++j) {
            x[j] = start_x[j] = troopers[j].x;
            y[j] = troopers[j].y;
            landed[j] = troopers[j].landed != 0;
            by_x[j] = j;
        }
        std::sort(by_x, by_x + count, [this](int32_t a, int32_t b) { return start_x[a] < start_x[b]; });
        for (int32_t k = 0; k < count; ++k) sorted_x[k] = start_x[by_x[k]];
    }

    void store(int32_t j, const Trooper& t) {
        x[j] = t.x;
        y[j] = t.y;
        landed[j] = t.landed != 0;
        drift = std::max(drift, std::fabs(t.x - start_x[j]));
    }

    // Calls visit(j) for every trooper whose x may now lie within `reach` of
    // x0 (and some more); visit returns true to stop early.
    template <typename Visit>
    bool any_near(double x0, double reach, Visit visit) const {
        const double margin = reach + drift;
        const double* first = std::lower_bound(sorted_x, sorted_x + count, x0 - margin);
        for (int32_t k = static_cast<int32_t>(first - sorted_x); k < count && sorted_x[k] <= x0 + margin; ++k) {
            if (visit(by_x[k])) return true;
        }
        return false;
    }
};
Neighbourhood hood;

bool near(const Trooper& a, const Trooper& b, double range_y) {
    return std::fabs(a.x - b.x) < NEAR_X && std::fabs(a.y - b.y) < range_y;
}

// One comparison of the crowding rule: t moves if trooper j is landed,
// level with it or lower, and within 10 by 20.
void crowd_toward(Trooper& t, int32_t j, int32_t self) {
    const Trooper& o = world.troopers[j];
    if (j == self || !o.landed || o.y < t.y || !near(o, t, NEAR_Y)) return;
    const double dx = o.x - t.x;
    if (std::fabs(dx) < ALIGNED) {
        t.y -= random_unit() * CROWD_STEP;
    } else {
        t.x += sgn(dx) * random_unit() * CROWD_STEP;
    }
}

// Landed troopers next to each other gather into one column: only the one
// that is level or higher moves, sliding toward the other or climbing it.
// It moves as the loop goes, so later comparisons see its new place.
void crowd(Trooper& t, int32_t self) {
    // Each step moves t by at most 1/8; while it is within SLACK of where it
    // started, the troopers found around that place are all that can count.
    // Past that, every remaining trooper gets the exact test.
    constexpr double SLACK = 1.0;
    const double x0 = t.x;
    uint64_t found[TROOPER_CAPACITY / 64] = {};
    hood.any_near(x0, NEAR_X + SLACK, [&](int32_t j) {
        found[j / 64] |= uint64_t{1} << (j % 64);
        return false;
    });
    // The rule walks the others in array order.
    for (int32_t w = 0; w < TROOPER_CAPACITY / 64; ++w) {
        for (uint64_t bits = found[w]; bits; bits &= bits - 1) {
            const int32_t j = w * 64 + std::countr_zero(bits);
            crowd_toward(t, j, self);
            if (std::fabs(t.x - x0) > SLACK) {
                for (int32_t k = j + 1; k < hood.count; ++k) crowd_toward(t, k, self);
                return;
            }
        }
    }
}

// Some other landed trooper strictly lower and close enough to stand on.
bool supported(const Trooper& t, int32_t self) {
    return hood.any_near(t.x, NEAR_X, [&](int32_t j) {
        const double dy = hood.y[j] - t.y;
        return j != self && hood.landed[j] && dy > 0 && dy < SUPPORT_Y && std::fabs(hood.x[j] - t.x) < NEAR_X;
    });
}

// A landing place: any landed trooper close by (t itself included, and shot
// ones until their removal at the end of this step).
bool touches_landed(const Trooper& t, int32_t self) {
    if (t.landed) return true;
    return hood.any_near(t.x, NEAR_X, [&](int32_t j) {
        return j != self && hood.landed[j] && std::fabs(hood.x[j] - t.x) < NEAR_X &&
               std::fabs(hood.y[j] - t.y) < NEAR_Y;
    });
}

void update_landed(Trooper& t, int32_t self, bool pile_fire_frame) {
    crowd(t, self);
    if (t.y < GROUND_Y && !supported(t, self)) t.landed = FLAG_CLEAR;
    // One shot in this frame's missile step is down already: it throws nothing.
    if (pile_fire_frame && t.y < PILE_FIRE_Y && t.landed && !t.dead) {
        // The cannon slot keeps its x after the cannon is gone, so a pile
        // goes on firing at the old pivot.
        const Velocity v = pile_bomb_velocity(t.x, t.y, world.cannons[0].x);
        spawn_bomb(t.x, t.y, v.vx, v.vy);
    }
}

void update_falling(Trooper& t, int32_t self) {
    t.x += world.wind;
    if (t.x < 0 || t.x > 479) t.dead = FLAG_SET;
    t.y += t.fall_speed;
    if (t.y >= GROUND_Y) t.landed = FLAG_SET;
    if (touches_landed(t, self)) t.landed = FLAG_SET;
    for (const Cannon& c : world.cannons) {
        if (std::fabs(t.x - c.x) < CANNON_ZONE_X && t.y > CANNON_ZONE_Y) t.dead = FLAG_SET;
    }
}

}  // namespace

Velocity pile_bomb_velocity(double x, double y, double cannon_x) {
    const double dx = cannon_x - x;
    const double dy = PIVOT_Y - y;
    // Straight above the pivot the line to it is vertical: the bomb drops
    // at the same 4 pixels per frame instead of dividing by zero.
    if (dx == 0) return {0.0, PILE_BOMB_SPEED * sgn(dy)};
    return {PILE_BOMB_SPEED * sgn(dx), PILE_BOMB_SPEED * sgn(dy) * std::fabs(dy) / std::fabs(dx)};
}

void reset_troopers() { world.troopers.reset(); }

void spawn_trooper(double x0, double y0) {
    Trooper* t = world.troopers.add();
    if (!t) return;
    t->x = x0 + random_unit();
    t->y = y0;
    t->fall_speed = random_unit() * 3 + 1;
    t->landed = FLAG_CLEAR;
    t->dead = FLAG_CLEAR;
    play_effect(world.waves.trooper, t->x);
}

void update_troopers() {
    auto& troopers = world.troopers;
    const int32_t n = troopers.count;
    const bool pile_fire_frame = every_nth_frame(PILE_FIRE_PERIOD);
    // Each trooper is updated in place, so those after it see its new state.
    hood.load();
    for (int32_t i = 0; i < n; ++i) {
        Trooper& t = troopers[i];
        if (t.landed) {
            update_landed(t, i, pile_fire_frame);
        } else {
            update_falling(t, i);
        }
        hood.store(i, t);
    }
    troopers.remove_marked([](const Trooper& t) { return t.dead != 0; });
}
