// SPDX-License-Identifier: Zlib
// Gain ramps: the plain worker's shape (a table of ramps and the samples
// they give), and every vector ramp worker against the plain twin over
// ramps inside, at the edges of and beyond the vector range, every pan
// stage, every run length and start frame, writing nothing outside its run.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "sound/snx_ramp.h"

namespace {

using Samples = std::vector<int16_t>;

// A ramp from factor a (frame -1) to factor b at frame n - 1.
SnxGainRamp line(int64_t a, int64_t b, int64_t n) {
    // The step is a whole quotient, so frame k has the factor a + (k + 1) * step. line(0, 65536,
    // 4) steps by 16384 and gives 16384, 32768, 49152 and 65536 at frames 0 to 3. The division
    // truncates toward zero, so b may be missed by a fraction when n does not divide evenly; n
    // must not be 0.
    return {a << SnxGainRamp::kFraction, ((b - a) << SnxGainRamp::kFraction) / n};
}

// The pan fields start at zero and kNoPan leaves them out; tests that want a pan stage set
// pan_mode and its fields on the result.
SnxRampGains volume_only(const SnxGainRamp& v) {
    SnxRampGains g{};
    g.volume = v;
    g.pan_mode = SnxRampGains::kNoPan;
    return g;
}

// `acc` is taken by value, so the worker adds into a copy and the caller's vector stays as it was.
// Two samples make one frame, and `acc` must hold at least as many samples as `src`.
Samples add_plain(const SnxRampGains& g, const Samples& src, Samples acc, int64_t first) {
    snx_voice_ramp_plain(reinterpret_cast<uint8_t*>(acc.data()), reinterpret_cast<const uint8_t*>(src.data()), g,
                         first, static_cast<int32_t>(src.size() / 2));
    return acc;
}

struct ShapeCase {
    const char* rule;
    SnxRampGains gains;
    Samples src, acc, want;  // stereo frames
};

TEST(VoiceRamp, ScalesEachFrameByItsOwnFactor) {
    // The source of this case has only two frames, so the first half of the ramp runs: volume
    // factors 16384 and 32768 turn 16384 into 4096 and 8192. Lane 1, the right sample, is then
    // halved by pan 32768 to 2048 and 4096.
    SnxRampGains one_channel = volume_only(line(0, 65536, 4));
    one_channel.pan_mode = SnxRampGains::kOneChannel;
    one_channel.pan = 32768;
    one_channel.pan_lane = 1;
    // Volume is held at 65536, which is unity, so the output shows the pan ramps alone: left
    // factors 49152, 32768, 16384, 0 turn 4000 into 3000, 2000, 1000, 0, while right rises to
    // 4000.
    SnxRampGains both = volume_only(snx_held_ramp(65536));
    both.pan_mode = SnxRampGains::kBothRamped;
    both.left = line(65536, 0, 4);
    both.right = line(0, 65536, 4);
    // Products round down, not toward zero: at factor 98304 (1.5) 1001 gives 1501 and -1001 gives
    // -1502. 30000 would give 45000 and is clamped to 32767.
    const ShapeCase cases[] = {
        {"a rising volume steps every frame", volume_only(line(0, 65536, 4)), {16384, -16384, 16384, -16384, 16384, -16384, 16384, -16384},
         Samples(8, 0), {4096, -4096, 8192, -8192, 12288, -12288, 16384, -16384}},
        {"a falling volume ends at silence", volume_only(line(65536, 0, 2)), {1000, 1000, 1000, 1000}, Samples(4, 0),
         {500, 500, 0, 0}},
        {"a held factor scales every frame alike", volume_only(snx_held_ramp(98304)), {1001, -1001, 30000, -30000},
         Samples(4, 0), {1501, -1502, 32767, -32768}},
        {"the sum saturates", volume_only(snx_held_ramp(65536)), {20000, -20000}, {20000, -20000}, {32767, -32768}},
        {"the pan stage scales one channel after the volume", one_channel, {16384, 16384, 16384, 16384},
         Samples(4, 0), {4096, 2048, 8192, 4096}},
        {"each channel follows its own ramp", both, {4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000},
         Samples(8, 0), {3000, 1000, 2000, 2000, 1000, 3000, 0, 4000}},
    };
    for (const ShapeCase& c : cases) EXPECT_EQ(add_plain(c.gains, c.src, c.acc, 0), c.want) << c.rule;
}

TEST(VoiceRamp, FactorsCountFromThePassesFirstFrame) {
    // The second half of a run, started at its frame, continues the first.
    const SnxRampGains g = volume_only(line(0, 65536, 8));
    // 16 samples are 8 frames, so the tail begins at sample 8 with `first` = 4.
    const Samples src(16, 12345);
    const Samples whole = add_plain(g, src, Samples(16, 0), 0);
    const Samples tail = add_plain(g, Samples(src.begin() + 8, src.end()), Samples(8, 0), 4);
    EXPECT_EQ(tail, Samples(whole.begin() + 8, whole.end()));
}

TEST(VoiceRamp, StepsAreTheIntegerQuotient) {
    std::mt19937_64 rng(7);
    const int64_t edges[] = {0, 1, -1, 2047, -2048, (int64_t{1} << 40) + 3, -(int64_t{1} << 40) - 5,
                             (int64_t{1} << 57) - 1, -(int64_t{1} << 57) + 1, int64_t{65536} << 24};
    const int32_t divisors[] = {1, 2, 3, 7, 2048, 2049, 44100, 158760000, 2147483647};
    for (const int64_t n : edges)
        for (const int32_t d : divisors) EXPECT_EQ(snx_quotient(n, d), n / d) << n << " / " << d;
    for (int k = 0; k < 100000; ++k) {
        // The value is below 2^58 before the sign, and the shift by 0 to 39 bits spreads the
        // magnitudes, so small and large numerators both occur.
        const int64_t n = static_cast<int64_t>(rng() >> 6) * (rng() % 2 ? 1 : -1) >> (rng() % 40);
        // Adding 1 after the remainder keeps the divisor between 1 and 2147483647, so it is never
        // 0 and fits an int32_t.
        const auto d = static_cast<int32_t>(1 + rng() % (rng() % 2 ? 4096 : 2147483647));
        ASSERT_EQ(snx_quotient(n, d), n / d) << n << " / " << d;
    }
}

TEST(VoiceRamp, VectorWorkersMatchThePlainTwin) {
    std::mt19937 rng(20270103);
    auto sample = [&] {
        const int32_t r = static_cast<int32_t>(rng() & 0xFFFF) - 32768;
        // One draw in eight goes to an extreme value, so that sums saturate often.
        return static_cast<int16_t>(rng() % 8 == 0 ? (r < 0 ? -32768 : 32767) : r);
    };
    // Factor pairs: inside the narrow and the wide range, across each mask's
    // edge, reaching the end of the vector range, beyond it and below 0.
    const int64_t ends[][2] = {{0, 65536},      {65536, 0},      {32767, 32768}, {98303, 98304}, {131072, 131072},
                               {0, 163839},     {163839, 100},   {0, 163840},    {200000, 0},    {-5, 7000},
                               {1, 1},          {65536, 65536},  {4294967296, 0}, {40000, 40001}};
    // Random samples on both sides of the run; a write outside it shows up when the whole buffers
    // are compared.
    constexpr int guard = 16;
    int32_t compared = 0;
    for (const SnxWorker& variant : snx_workers()) {
        if (!variant.voice_ramp || variant.voice_ramp == snx_voice_ramp_plain) continue;
        for (const auto& e : ends) {
            for (int32_t mode = 0; mode < 3; ++mode) {
                // Each length from 0 to 41, then steps of 37 that land exactly on 300. Length 0
                // must leave the buffer untouched.
                for (int32_t frames = 0; frames <= 300; frames += frames < 41 ? 1 : 37) {
                    const int64_t first = rng() % 3 == 0 ? 0 : rng() % 2000;
                    // The extra 1 keeps the divisor above 0 when both frames and first are 0, and
                    // leaves the ramp one step short of its end at the last frame.
                    SnxRampGains g = volume_only(line(e[0], e[1], frames + first + 1));
                    g.pan_mode = mode;
                    g.pan_lane = static_cast<int32_t>(rng() % 2);
                    const int64_t pans[] = {0, 1, 32767, 32768, 65535, 65536, 98303, 98304, 70000};
                    g.pan = pans[rng() % 9];
                    g.left = line(pans[rng() % 9], pans[rng() % 9], frames + first + 1);
                    g.right = line(pans[rng() % 9], pans[rng() % 9], frames + first + 1);
                    Samples src(2 * frames), acc(2 * frames + 2 * guard);
                    for (int16_t& s : src) s = sample();
                    for (int16_t& s : acc) s = sample();
                    Samples want = acc, got = acc;
                    snx_voice_ramp_plain(reinterpret_cast<uint8_t*>(want.data() + guard),
                                         reinterpret_cast<const uint8_t*>(src.data()), g, first, frames);
                    variant.voice_ramp(reinterpret_cast<uint8_t*>(got.data() + guard),
                                       reinterpret_cast<const uint8_t*>(src.data()), g, first, frames);
                    ASSERT_EQ(got, want) << variant.name << ": factors " << e[0] << " to " << e[1] << ", pan mode "
                                         << mode << ", " << frames << " frames from " << first;
                    ++compared;
                }
            }
        }
    }
    // Every build but the web one (neither instruction set) has a vector
    // worker in use, and it was compared.
    if (snx_primitive_table.voice_ramp != snx_voice_ramp_plain) {
        EXPECT_GT(compared, 0);
    }
}

TEST(VoiceRamp, TheWidestAvailableIsInUse) {
    SnxVoiceRampWorker widest = snx_voice_ramp_plain;
    // The last entry with both pointers set wins, so this relies on snx_workers() listing the
    // widest worker last.
    for (const SnxWorker& w : snx_workers())
        if (w.copy && w.voice_ramp) widest = w.voice_ramp;
    EXPECT_EQ(snx_primitive_table.voice_ramp, widest);
#if defined(__aarch64__)
    EXPECT_NE(widest, snx_voice_ramp_plain);
#endif
}

}  // namespace
