// SPDX-License-Identifier: Zlib
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_numeric.h"

namespace {

// Checks the small numeric functions against known values: decibels, powers, angles, the random
// generator and the rounding to 16-bit samples. The generator keeps its state in snx_engine, so
// its test depends on no earlier call in the same process having moved it.
TEST(Numeric, DecibelsAndVolumes) {
    struct Case {
        float volume, db;
    };
    for (const Case c : {Case{1, 0}, Case{0.5f, -6.0206f}, Case{2, 6.0206f}, Case{0.1f, -20}, Case{10, 20}}) {
        EXPECT_NEAR(SNX_VOLUME_2_DB(c.volume), c.db, 1e-4) << c.volume;
        // The tolerance is relative, because volumes run from 0.1 to 10 here.
        EXPECT_NEAR(SNX_DB_2_VOLUME(c.db), c.volume, c.volume * 1e-5) << c.db;
    }
    EXPECT_NEAR(SNX_DB_2_VOLUME(-6.0f), 0.5012f, 1e-4);
    // Silence has no finite level, and a negative volume has no logarithm.
    EXPECT_EQ(SNX_VOLUME_2_DB(0), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(SNX_VOLUME_2_DB(-1)));
}

TEST(Numeric, PowersAndAngles) {
    EXPECT_EQ(SNX_POW(2, 10), 1024);
    EXPECT_EQ(SNX_POW(9, 0.5), 3);
    EXPECT_EQ(SNX_POW(2, -1), 0.5);
    // The single-precision multipliers, not 180/pi itself.
    EXPECT_EQ(SNX_RAD2DEG(1), 57.295780181884766);
    EXPECT_EQ(SNX_DEG2RAD(1), 0.01745329238474369);
    EXPECT_NEAR(SNX_RAD2DEG(M_PI), 180, 1e-5);
    EXPECT_NEAR(SNX_DEG2RAD(90), M_PI / 2, 1e-7);
}

TEST(Numeric, RandomGeneratorFromItsStartState) {
    // Stops here if something has already drawn a number, since the exact value below follows only
    // from state 13.
    ASSERT_EQ(snx_engine.random_state, 13);
    // About 0.27717; the new state is the numerator itself.
    EXPECT_EQ(SNX_RND(), 595223990 / 2147483648.0);
    EXPECT_EQ(snx_engine.random_state, 595223990);
    // Each value is the state's next step over 2^31, always in [0, 1).
    for (int i = 0; i < 10000; ++i) {
        // Saved first, because SNX_RND overwrites the state with the next step.
        const int32_t before = snx_engine.random_state;
        const double r = SNX_RND();
        ASSERT_EQ(snx_engine.random_state, snx_rnd_step(before));
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    // The multiplication wraps at 32 bits: the most negative product still
    // gives a positive sum.
    EXPECT_EQ(snx_rnd_step(INT32_MAX), static_cast<int32_t>((int64_t(int32_t(uint32_t(INT32_MAX) * 513u)) +
                                                              29741096258473LL) % 2147483648LL));
    SNX_RANDOMIZE();
    EXPECT_GE(snx_engine.random_state, 0);
    EXPECT_LE(snx_engine.random_state, 511);
}

// The same 0 that an empty key queue gives.
TEST(Numeric, NoKeysWithoutTheProgramWindow) { EXPECT_EQ(SNX_GET_KEYCODE(), 0); }

TEST(Numeric, RoundingToSamples) {
    struct Case {
        double in;
        int16_t out;
    };
    // Halves go to the even neighbour (0.5 to 0, 1.5 to 2, -2.5 to -2). Results outside the 16-bit
    // range are held at its ends instead of wrapping, and NaN becomes silence.
    for (const Case c : {Case{0.5, 0}, Case{1.5, 2}, Case{-0.5, 0}, Case{-2.5, -2}, Case{32767.4, 32767},
                         Case{32767.5, 32767}, Case{-32768.5, -32768}, Case{-32769, -32768}, Case{1e300, 32767},
                         Case{-1e300, -32768}, Case{40000.0, 32767}, Case{NAN, 0}})
        EXPECT_EQ(snx_to_sample(c.in), c.out) << c.in;
}

}  // namespace
