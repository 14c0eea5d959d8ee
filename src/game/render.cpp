// SPDX-License-Identifier: Zlib
// The screen is never cleared: the background is blended over the previous
// frame at a low level, so moving things leave short fading trails, and a
// black image on top dims the scene and fades it out after the cannon is lost.
#include "game/render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/airplanes.h"
#include "game/helicopters.h"
#include "game/troopers.h"
#include "game/world.h"
#include "platform/runtime.h"
#include "uikit/text.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000;
constexpr uint32_t BOMB_GREY = 0xFF333333;
constexpr uint32_t CANNON_BROWN = 0xFF906010;
constexpr uint32_t WHITE = 0xFFFFFFFF;

constexpr int32_t BACKGROUND_LEVEL = 80;
constexpr int32_t FADE_LEVEL = 40;  // grows with the game-over counter
constexpr float DEFAULT_ASPECT = 0.0f;
constexpr float FULL_TURN = static_cast<float>(TWO_PI);
constexpr float HALF_PI_F = static_cast<float>(PI / 2);
constexpr float THREE_HALVES_PI_F = static_cast<float>(3 * PI / 2);

inline float f(double v) { return static_cast<float>(v); }

void line(double x1, double y1, double x2, double y2, uint32_t colour) {
    draw_line(nullptr, f(x1), f(y1), f(x2), f(y2), colour);
}
void box(double x1, double y1, double x2, double y2, uint32_t colour) {
    draw_line(nullptr, f(x1), f(y1), f(x2), f(y2), colour, LineKind::box);
}
void filled_box(double x1, double y1, double x2, double y2, uint32_t colour) {
    draw_line(nullptr, f(x1), f(y1), f(x2), f(y2), colour, LineKind::filled_box);
}
void circle(double x, double y, double r, uint32_t colour, float aspect = 1.0f) {
    draw_circle(nullptr, f(x), f(y), f(r), colour, aspect, 0.0f, FULL_TURN, false);
}
void disc(double x, double y, double r, uint32_t colour, float aspect = 1.0f) {
    draw_circle(nullptr, f(x), f(y), f(r), colour, aspect, 0.0f, FULL_TURN, true);
}
// Arc angles run counter-clockwise on screen, pi/2 at the top.
void arc(double x, double y, double r, float from, float to, uint32_t colour) {
    draw_circle(nullptr, f(x), f(y), f(r), colour, 1.0f, from, to, false);
}
// The half facing `side` (+1 right, -1 left) of a circle.
void half_circle(double x, double y, double r, double side, uint32_t colour) {
    if (side > 0) {
        arc(x, y, r, THREE_HALVES_PI_F, HALF_PI_F, colour);
    } else {
        arc(x, y, r, HALF_PI_F, THREE_HALVES_PI_F, colour);
    }
}

void draw_score() {
    char text[32];
    std::snprintf(text, sizeof text, " Score %d ", world.score);
    draw_text(text, TEXT_CENTRE, 4, 255, -1);
}

}  // namespace

void render_frame() {
    lock_screen();
    put_image(nullptr, 0, 0, world.background_image, PutMode::blend, BACKGROUND_LEVEL);
    put_image(nullptr, 0, 0, world.fade_image, PutMode::blend,
              std::min(world.game_over_counter + FADE_LEVEL, 255));
    // Text first, so that objects pass over it.
    draw_score();
    if (world.game_over) draw_text(" Game Over ", TEXT_CENTRE, 128, 255, -1);
    draw_blast_rings();
    draw_airplanes();
    draw_bombs();
    draw_cannon();
    draw_helicopters();
    draw_missiles();
    draw_troopers();
    unlock_screen();
}

void draw_blast_rings() {
    const double step = world.ring_angle_step;
    const double dot = world.ring_dot_radius;
    // The 32 directions are the same for every ring: work them out once.
    double cos_k[32], sin_k[32];
    for (int32_t k = 0; k < 32; ++k) {
        cos_k[k] = std::cos(k * step);
        sin_k[k] = std::sin(k * step);
    }
    for (const BlastRing& r : world.blast_rings) {
        for (int32_t k = 0; k < 32; ++k)
            circle(r.x + r.radius * cos_k[k], r.y + r.radius * sin_k[k], dot, r.colour, DEFAULT_ASPECT);
    }
}

void draw_airplanes() {
    for (const Airplane& a : world.airplanes) {
        const double x = a.x;
        const double d = sgn(a.vx);
        line(x - 13, 14, x + 13, 14, AIRPLANE_COLOUR);  // fuselage
        line(x - 13, 26, x + 13, 26, AIRPLANE_COLOUR);
        line(x - 13 * d, 26, x - 18 * d, 26, AIRPLANE_COLOUR);
        half_circle(x + 14 * d, 20, 6, d, AIRPLANE_COLOUR);  // nose
        line(x - 13 * d, 14, x - 25 * d, 2, AIRPLANE_COLOUR);  // tail fin
        line(x - 18 * d, 26, x - 25 * d, 2, AIRPLANE_COLOUR);
        line(x - 4, 14, x, 5, AIRPLANE_COLOUR);  // upper wing
        line(x + 4, 14, x, 5, AIRPLANE_COLOUR);
        line(x - 5, 26, x, 40, AIRPLANE_COLOUR);  // lower wing
        line(x + 5, 26, x, 40, AIRPLANE_COLOUR);
    }
}

void draw_bombs() {
    for (const Bomb& b : world.bombs) {
        disc(b.x, b.y, 4, BLACK);
        disc(b.x, b.y, 3, BOMB_GREY);
    }
}

void draw_cannon() {
    for (const Cannon& c : world.cannons) {
        const double x = c.x;
        filled_box(x - 24, PIVOT_Y, x + 24, 319, CANNON_BROWN);
        disc(x, PIVOT_Y, 24, CANNON_BROWN, DEFAULT_ASPECT);
        line(x, PIVOT_Y, x + 24 * std::cos(c.angle), PIVOT_Y + 24 * std::sin(c.angle), BLACK);
        // The power-missile stock, bars stacked up from the base.
        for (int32_t j = 1; j <= c.power_missiles; ++j) {
            filled_box(x - 12, 320 - 5 * j, x + 12, 323 - 5 * j, BLACK);
        }
    }
}

void draw_helicopters() {
    for (const Helicopter& h : world.helicopters) {
        const double x = h.x;
        const double s = h.vx < 0 ? -1.0 : 1.0;
        box(x - 9, 34, x + 9, 46, HELICOPTER_COLOUR);  // cabin
        half_circle(x + 10 * s, 40, 6, s, HELICOPTER_COLOUR);
        line(x - 9 * s, 34, x - 25 * s, 37, HELICOPTER_COLOUR);  // tail boom
        line(x - 25 * s, 37, x - 9 * s, 46, HELICOPTER_COLOUR);
        line(x + 6 * s, 46, x + 6 * s, 49, HELICOPTER_COLOUR);  // skids
        line(x + 10 * s, 49, x + 2 * s, 49, HELICOPTER_COLOUR);
        line(x - 3 * s, 46, x - 3 * s, 51, HELICOPTER_COLOUR);
        line(x + s, 51, x - 7 * s, 51, HELICOPTER_COLOUR);
        for (int32_t k = 0; k <= 8; ++k) {
            const double t = k * PI / 4;
            double b = t + h.rotor_phase;
            if (b > TWO_PI) b -= TWO_PI;
            // Only the blades above the cabin show.
            if (b > PI) line(x, 34, x + 14 * std::cos(b), 34 + 8 * std::sin(b), HELICOPTER_COLOUR);
            const double c = 2 * h.rotor_phase + t;  // the tail rotor turns twice as fast
            line(x - 25 * s, 37, x - 25 * s + 5 * std::cos(c), 37 + 5 * std::sin(c), HELICOPTER_COLOUR);
        }
    }
}

void draw_missiles() {
    for (const Missile& m : world.missiles) line(m.x, m.y, m.x - m.vx, m.y - m.vy, WHITE);
}

void draw_troopers() {
    for (const Trooper& t : world.troopers) {
        const double x = t.x;
        const double y = t.y;
        circle(x, y - 6, 4, TROOPER_COLOUR);  // head
        set_pixel(nullptr, f(x - 1), f(y - 7), TROOPER_COLOUR);
        set_pixel(nullptr, f(x + 1), f(y - 7), TROOPER_COLOUR);
        line(x - 5, y + 1, x + 5, y + 1, TROOPER_COLOUR);  // arms
        line(x, y - 1, x, y + 2, TROOPER_COLOUR);          // body
        line(x, y + 3, x - 4, y + 9, TROOPER_COLOUR);      // legs
        line(x, y + 3, x + 4, y + 9, TROOPER_COLOUR);
        if (!t.landed) {
            line(x, y, x - 9, y - 11, TROOPER_COLOUR);  // cords
            line(x, y, x + 9, y - 11, TROOPER_COLOUR);
            line(x - 10, y - 11, x + 10, y - 11, TROOPER_COLOUR);  // canopy
            arc(x, y - 11, 10, 0.0f, static_cast<float>(PI), TROOPER_COLOUR);
        }
    }
}
