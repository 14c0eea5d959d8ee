// SPDX-License-Identifier: Zlib
// The game world: seven entity families in fixed-capacity arrays, the score,
// the control flags, the wind, the two full-window images and the effect
// handles. Everything here is process-wide and lives for the whole run;
// new_game() empties the families and places the cannon.
#pragma once

#include <array>
#include <cstdint>

struct Image;

// Flags follow the program's convention: 0 is false, -1 (all bits) is true.
using Flag = int32_t;
constexpr Flag FLAG_SET = -1;
constexpr Flag FLAG_CLEAR = 0;

// Playfield geometry shared by the rules and the drawing.
constexpr int32_t PLAYFIELD_WIDTH = 480;
constexpr int32_t PLAYFIELD_HEIGHT = 320;
constexpr double CANNON_START_X = 240.0;
constexpr double PIVOT_Y = 220.0;
constexpr double AIRPLANE_Y = 20.0;
constexpr double HELICOPTER_Y = 40.0;
constexpr double TROOPER_RELEASE_Y = 40.0;
constexpr double GROUND_Y = 310.0;
constexpr double ENTRY_X_FLYING_RIGHT = -50.0;
constexpr double ENTRY_X_FLYING_LEFT = 529.0;
constexpr double EXIT_X_LEFT = -50.0;   // gone when x < this
constexpr double EXIT_X_RIGHT = 530.0;  // gone when x >= this

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

struct BlastRing {
    double x = 0, y = 0;
    double radius = 0;
    uint32_t colour = 0;
};

struct Airplane {
    double x = 0;  // flies on y = AIRPLANE_Y
    double vx = 0;
    Flag dead = FLAG_CLEAR;
};

struct Bomb {
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    Flag dead = FLAG_CLEAR;
};

struct Cannon {
    double x = CANNON_START_X;  // pivot at (x, PIVOT_Y)
    double angle = -PI / 2;
    int32_t power_missiles = 0;
    Flag dead = FLAG_CLEAR;
};

struct Helicopter {
    double x = 0;  // flies on y = HELICOPTER_Y
    double vx = 0;
    double rotor_phase = 0;
    double drop_x = 0;  // -1 once its trooper is out
    Flag dead = FLAG_CLEAR;
};

struct Missile {
    double x = 0, y = 0;
    double vx = 0, vy = 0;
    double blast_radius = 0;
    Flag exploded = FLAG_CLEAR;
};

struct Trooper {
    double x = 0, y = 0;  // body point: head 6 above, feet 9 below
    double fall_speed = 0;
    Flag landed = FLAG_CLEAR;
    Flag dead = FLAG_CLEAR;
};

// A fixed array whose live records occupy [0, count). Removal exchanges a
// record with the last live one, so the order changes as records go; the
// slots past `count` keep their old contents (the pile fire relies on the
// cannon slot keeping its x after the cannon is gone).
template <typename Record, int32_t Capacity>
struct Family {
    static constexpr int32_t capacity = Capacity;
    std::array<Record, Capacity> records{};
    int32_t count = 0;

    void reset() { count = 0; }
    bool full() const { return count >= Capacity; }

    // The new last record, or nullptr when the family is full.
    Record* add() { return count < Capacity ? &records[count++] : nullptr; }

    Record& operator[](int32_t i) { return records[i]; }
    const Record& operator[](int32_t i) const { return records[i]; }
    Record* begin() { return records.data(); }
    Record* end() { return records.data() + count; }
    const Record* begin() const { return records.data(); }
    const Record* end() const { return records.data() + count; }

    // The removal pass: every record for which marked() holds is handed to
    // on_remove(), then replaced by the last live record, which is examined
    // at the same position in turn.
    template <typename Marked, typename OnRemove>
    void remove_marked(Marked marked, OnRemove on_remove) {
        int32_t i = 0;
        while (i < count) {
            if (marked(records[i])) {
                on_remove(records[i]);
                records[i] = records[count - 1];
                --count;
            } else {
                ++i;
            }
        }
    }
    template <typename Marked>
    void remove_marked(Marked marked) {
        remove_marked(marked, [](const Record&) {});
    }
};

constexpr int32_t BLAST_RING_CAPACITY = 100;
constexpr int32_t AIRPLANE_CAPACITY = 2;
constexpr int32_t BOMB_CAPACITY = 32;
constexpr int32_t CANNON_CAPACITY = 1;
constexpr int32_t HELICOPTER_CAPACITY = 32;
constexpr int32_t MISSILE_CAPACITY = 32;
constexpr int32_t TROOPER_CAPACITY = 512;

// Wave handles of the seven effects; -1 until loaded (or when loading failed).
struct EffectWaves {
    int32_t airplane = -1;
    int32_t bomb = -1;
    int32_t cannon = -1;
    int32_t helicopter = -1;
    int32_t missile = -1;
    int32_t power_missile = -1;
    int32_t trooper = -1;
};

struct World {
    Family<BlastRing, BLAST_RING_CAPACITY> blast_rings;
    Family<Airplane, AIRPLANE_CAPACITY> airplanes;
    Family<Bomb, BOMB_CAPACITY> bombs;
    Family<Cannon, CANNON_CAPACITY> cannons;
    Family<Helicopter, HELICOPTER_CAPACITY> helicopters;
    Family<Missile, MISSILE_CAPACITY> missiles;
    Family<Trooper, TROOPER_CAPACITY> troopers;

    int32_t score = 0;
    Flag power_request = FLAG_CLEAR;
    Flag quit_requested = FLAG_CLEAR;
    Flag cannon_lost = FLAG_CLEAR;
    Flag game_over = FLAG_CLEAR;
    int32_t game_over_counter = 0;
    double wind = 0;

    // Blast-ring look, set once at start-up.
    int32_t ring_dot_radius = 2;
    double ring_angle_step = PI / 16;
    double ring_growth = 4.0;
    uint32_t ring_colour = 0xFF000000;

    Image* background_image = nullptr;
    Image* fade_image = nullptr;
    EffectWaves waves;
};

extern World world;

// Empties every family, places the cannon, clears score, flags and wind, and
// restarts the frame pacer at 30 frames per second (frame_count = 0).
void new_game();

// The frame clock of the rules: the pacer's frame counter and rate.
int32_t current_frame();
double current_frame_rate();
inline bool every_nth_frame(int32_t n) { return current_frame() % n == 0; }

inline double sgn(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }
// Direction of an entering enemy: the sign, with 0 counting as -1 (left).
inline int32_t flight_direction(int32_t direction) { return direction > 0 ? 1 : -1; }
