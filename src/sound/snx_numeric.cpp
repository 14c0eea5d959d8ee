// SPDX-License-Identifier: Zlib
// Decibel conversions, powers, angles and the engine's random generator.
#include "snx_numeric.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "snx.h"
#include "snx_engine.h"

float SNX_VOLUME_2_DB(float volume) {
    return static_cast<float>(20.0L * std::log(static_cast<long double>(volume)) / 2.302585092994046L);
}

float SNX_DB_2_VOLUME(float db) { return static_cast<float>(std::pow(10.0L, 0.05f * static_cast<long double>(db))); }

double SNX_POW(double base, double exponent) { return std::pow(base, exponent); }

// 180 / pi and pi / 180, both rounded to single precision.
double SNX_RAD2DEG(double radians) { return radians * 57.295780181884766; }
double SNX_DEG2RAD(double degrees) { return degrees * 0.01745329238474369; }

namespace {

// A uniform double in [0, 1) from a seed: one splitmix64 step over the
// seed's bits. Stands in for the runtime's seed_random / random_unit, which
// the library does not link.
double unit_from_seed(double seed) {
    uint64_t x;
    std::memcpy(&x, &seed, sizeof x);
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<double>(x >> 11) * 0x1.0p-53;
}

}  // namespace

void SNX_RANDOMIZE(void) {
    SnxApiLock lock;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double r = unit_from_seed(std::floor(now));
    snx_engine.random_state = static_cast<int32_t>(std::llrint(r * 0x1.0p48) & 511);
}

double SNX_RND(void) {
    SnxApiLock lock;
    snx_engine.random_state = snx_rnd_step(snx_engine.random_state);
    return snx_engine.random_state / 2147483648.0;
}
