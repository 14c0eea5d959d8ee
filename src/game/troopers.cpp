// Troopers drift down under their parachutes with the wind, land on the
// ground or on each other, crowd into columns, and throw bombs at the cannon
// from any column that reaches above the pivot.
#include <cmath>

#include "game/effects.h"
#include "game/rules.h"
#include "game/world.h"
#include "uikit/runtime.h"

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

// The trooper step compares every trooper with every other, so it scans a
// column copy of the positions (refreshed as each trooper moves) instead of
// the records: a vectorisable first pass finds the few troopers that can
// matter, and only those get the exact tests below.
struct Columns {
    alignas(64) double x[TROOPER_CAPACITY];
    alignas(64) double y[TROOPER_CAPACITY];
    // 64-bit flags (0 or 1), the width of the doubles, so the scans
    // vectorise as selects.
    alignas(64) int64_t landed[TROOPER_CAPACITY];
    alignas(64) int64_t candidate[TROOPER_CAPACITY];
    int32_t count = 0;

    void load() {
        count = world.troopers.count;
        for (int32_t j = 0; j < count; ++j) store(j, world.troopers[j]);
    }
    void store(int32_t j, const Trooper& t) {
        x[j] = t.x;
        y[j] = t.y;
        landed[j] = t.landed != 0;
    }
};
Columns columns;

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
    const int32_t n = columns.count;
    // Each step moves t by at most 1/8, so while it has moved less than
    // SLACK from (x0, y0) the first pass's candidates are all that can
    // qualify; past that every remaining trooper gets the exact test.
    constexpr double SLACK = 1.0;
    const double x0 = t.x, y0 = t.y;
    for (int32_t j = 0; j < n; ++j) {
        const double dx = std::fabs(columns.x[j] - x0);
        const double dy = columns.y[j] - y0;
        int64_t m = columns.landed[j];
        m = dx < NEAR_X + SLACK ? m : 0;
        m = dy >= -SLACK ? m : 0;
        m = dy < NEAR_Y + SLACK ? m : 0;
        columns.candidate[j] = m;
    }
    for (int32_t j = 0; j < n; ++j) {
        if (!columns.candidate[j]) continue;
        crowd_toward(t, j, self);
        if (std::fabs(t.x - x0) > SLACK || std::fabs(t.y - y0) > SLACK) {
            for (int32_t k = j + 1; k < n; ++k) crowd_toward(t, k, self);
            return;
        }
    }
}

// Some other landed trooper strictly lower and close enough to stand on
// (t's own slot is cleared while it is updated).
bool supported(const Trooper& t) {
    const int32_t n = columns.count;
    const double tx = t.x, ty = t.y;
    int64_t found = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double dx = std::fabs(columns.x[j] - tx);
        const double dy = columns.y[j] - ty;
        int64_t m = columns.landed[j];
        m = dx < NEAR_X ? m : 0;
        m = dy > 0 ? m : 0;
        m = dy < SUPPORT_Y ? m : 0;
        found |= m;
    }
    return found != 0;
}

// A landing place: the ground, or any landed trooper close by (shot ones
// included until their removal at the end of this step).
bool touches_landed(const Trooper& t) {
    const int32_t n = columns.count;
    const double tx = t.x, ty = t.y;
    int64_t found = 0;
    for (int32_t j = 0; j < n; ++j) {
        const double dx = std::fabs(columns.x[j] - tx);
        const double dy = std::fabs(columns.y[j] - ty);
        int64_t m = columns.landed[j];
        m = dx < NEAR_X ? m : 0;
        m = dy < NEAR_Y ? m : 0;
        found |= m;
    }
    return found != 0;
}

void update_landed(Trooper& t, int32_t self, bool pile_fire_frame) {
    crowd(t, self);
    if (t.y < GROUND_Y && !supported(t)) t.landed = FLAG_CLEAR;
    if (pile_fire_frame && t.y < PILE_FIRE_Y && t.landed) {
        // The cannon slot keeps its x after the cannon is gone, so a pile
        // goes on firing at the old pivot.
        const Velocity v = pile_bomb_velocity(t.x, t.y, world.cannons[0].x);
        spawn_bomb(t.x, t.y, v.vx, v.vy);
    }
}

void update_falling(Trooper& t) {
    t.x += world.wind;
    if (t.x < 0 || t.x > 479) t.dead = FLAG_SET;
    t.y += t.fall_speed;
    if (t.y >= GROUND_Y) t.landed = FLAG_SET;
    if (touches_landed(t)) t.landed = FLAG_SET;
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
    columns.load();
    for (int32_t i = 0; i < n; ++i) {
        Trooper& t = troopers[i];
        columns.landed[i] = 0;  // t is never its own neighbour
        if (t.landed) {
            update_landed(t, i, pile_fire_frame);
        } else {
            update_falling(t);
        }
        columns.store(i, t);
    }
    troopers.remove_marked([](const Trooper& t) { return t.dead != 0; });
}
