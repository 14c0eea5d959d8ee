// SPDX-License-Identifier: Zlib
// The runtime's uniform generator: xoshiro256** seeded through splitmix64.
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/runtime.h"

namespace {

uint64_t state[4] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull, 0x2545F4914F6CDD1Dull};

uint64_t splitmix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t next() {
    const uint64_t result = std::rotl(state[1] * 5, 7) * 9;
    const uint64_t t = state[1] << 17;
    state[2] ^= state[0];
    state[3] ^= state[1];
    state[1] ^= state[2];
    state[0] ^= state[3];
    state[2] ^= t;
    state[3] = std::rotl(state[3], 45);
    return result;
}

}  // namespace

void seed_random(double seed) {
    uint64_t x = 0;  // the seed's bits (memcpy: not every libc++ has std::bit_cast)
    std::memcpy(&x, &seed, sizeof x);
    for (uint64_t& s : state) s = splitmix(x);
}

double random_unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
