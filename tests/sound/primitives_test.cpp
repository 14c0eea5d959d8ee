// SPDX-License-Identifier: Zlib
// The sample primitives: exact results per rule, guards, and the vector
// workers against their plain twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <random>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "sound/primitives.h"
#include "sound/snx_cpu.h"
#include "sound/snx_primitives_plain.h"
#include "sound/snx_workers.h"

namespace {

using Samples = std::vector<int16_t>;

// The primitives take byte pointers and byte counts, so an offset such as bytes(src) + 8 means
// four samples. The pointer is valid only while the vector keeps its storage.
uint8_t* bytes(Samples& s) { return reinterpret_cast<uint8_t*>(s.data()); }
int32_t size_of(const Samples& s) { return static_cast<int32_t>(s.size() * 2); }

// ------------------------------------------------------------ arithmetic

struct MixCase {
    int16_t a, b, expected;
};

// The sum is clamped to the int16 range instead of wrapping: 30000 + 3000 gives 32767 and -30000 -
// 3000 gives -32768. The destination starts at 99, a value no case expects, so an output that was
// not written fails.
TEST(Mix16, SaturatesTheSum) {
    const MixCase cases[] = {{1000, 2000, 3000}, {30000, 2768, 32767}, {30000, 3000, 32767}, {32767, 32767, 32767},
                             {-30000, -2768, -32768}, {-30000, -3000, -32768}, {-32768, -32768, -32768},
                             {-5, 5, 0}, {0, 0, 0}};
    for (const MixCase& c : cases) {
        Samples a{c.a}, b{c.b}, d{99};
        MIX16(d.data(), a.data(), b.data(), 2);
        EXPECT_EQ(d[0], c.expected) << c.a << " + " << c.b;
    }
}

TEST(Mix16, InPlaceIntoTheFirstSource) {
    Samples a{1, 2, 3, 32000}, b{10, 20, 30, 1000};
    // The destination is also the first source, so each sum must be formed from samples that have
    // not been overwritten yet. The last pair, 32000 + 1000, checks that clamping still holds in
    // place.
    MIX16(a.data(), a.data(), b.data(), 8);
    EXPECT_EQ(a, (Samples{11, 22, 33, 32767}));
}

struct ScaleCase {
    float volume;
    int16_t in, expected;
};

// The factor is rounded to 1/65536 steps and the product is rounded down, not towards zero. For
// 0.7 the factor is 45875, so 1000 gives 45875000 / 65536 = 699.997, hence 699, while -1000 gives
// -700. Negating -32768 and the huge factor 1e30 both have to saturate.
TEST(Scale16, FloorOfSampleTimesRoundedFactor) {
    const ScaleCase cases[] = {
        {0.5f, 1001, 500},    {0.5f, -1001, -501},  {2.0f, 16383, 32766}, {2.0f, 16384, 32767},
        {2.0f, 30000, 32767}, {2.0f, -16384, -32768}, {2.0f, -20000, -32768}, {1.0f, -32768, -32768},
        {0.0f, 12345, 0},     {0.0f, -12345, 0},    {0.7f, 1000, 699},    {0.7f, -1000, -700},
        {5.0f, 100, 500},     {-1.0f, 100, -100},   {-1.0f, -32768, 32767}, {1e30f, 1, 32767},
    };
    for (const ScaleCase& c : cases) {
        Samples s{c.in}, d{0};
        SCALE16(d.data(), s.data(), c.volume, 2);
        EXPECT_EQ(d[0], c.expected) << c.in << " x " << c.volume;
    }
}

// Samples alternate left and right. With volumes 1.0 and 0.5 only the odd positions change, and
// -1001 becomes -500.5, rounded down to -501. The second call swaps the roles: the left -1001
// becomes -250.25, hence -251.
TEST(Pan16, ScalesOnlyTheChannelNotAtUnity) {
    Samples s{1000, 1000, -1001, -1001};
    Samples d(4);
    PAN16(d.data(), s.data(), 1.0f, 0.5f, 8);
    EXPECT_EQ(d, (Samples{1000, 500, -1001, -501}));
    PAN16(d.data(), s.data(), 0.25f, 1.0f, 8);
    EXPECT_EQ(d, (Samples{250, 1000, -251, -1001}));
}

// PAN16 expects at least one factor to be exactly 1. With 0.5 on both sides it returns without
// writing, so the destination keeps its sevens.
TEST(Pan16, RefusesWhenNeitherFactorIsOne) {
    Samples s{1000, 1000}, d{7, 7};
    PAN16(d.data(), s.data(), 0.5f, 0.5f, 4);
    EXPECT_EQ(d, (Samples{7, 7}));
}

// ------------------------------------------------------------ guards

TEST(Guards, FailedGuardsTouchNothing) {
    Samples src{1, 2, 3, 4}, a{5, 6, 7, 8};
    Samples d{9, 9, 9, 9};
    const Samples untouched = d;
    // These calls break one precondition each: a null source or destination, a count of zero or
    // one, an odd count for 16-bit samples, or, for PAN16, 6 bytes, which is not a whole number of
    // 4-byte stereo frames. ZERO refuses a count of 1 although it accepts larger odd counts such
    // as 7.
    ZERO(bytes(d), 1);
    ZERO(nullptr, 8);
    COPY(bytes(d), bytes(src), 1);
    COPY(bytes(d), nullptr, 8);
    MIX16(bytes(d), bytes(a), bytes(src), 3);
    MIX16(bytes(d), bytes(a), nullptr, 8);
    SCALE16(bytes(d), bytes(src), 0.5f, 7);
    SCALE16(bytes(d), bytes(src), 0.5f, 0);
    PAN16(bytes(d), bytes(src), 1.0f, 0.5f, 6);
    PAN16(bytes(d), bytes(src), 1.0f, 0.5f, 0);
    EXPECT_EQ(d, untouched);

    // The playing primitives update the position and loop count through pointers, so a refused
    // call must leave those alone as well as the output. The right-going slices refuse speeds of
    // zero and below, the left-going one refuses a positive speed, and the 32-bit forms refuse 6
    // bytes because their frames take 4.
    uint8_t* pos = bytes(src);
    int32_t loops = 1;
    COPYSLICERIGHT16(bytes(d), bytes(src), &pos, bytes(src) + 8, &loops, 0.0f, 8);
    COPYSLICERIGHT16(bytes(d), bytes(src), &pos, bytes(src) + 8, &loops, -1.0f, 8);
    COPYSLICELEFT16(bytes(d), bytes(src), &pos, bytes(src) + 8, &loops, 1.0f, 8);
    COPYSLICERIGHT32(bytes(d), bytes(src), &pos, bytes(src) + 8, &loops, 1.0f, 6);
    COPYRIGHT16(bytes(d), bytes(src), &pos, bytes(src) + 8, &loops, 1);
    COPYRIGHT32(bytes(d), bytes(src), &pos, bytes(src) + 8, &loops, 3);
    MOVERIGHT32(bytes(src), &pos, bytes(src) + 8, &loops, 6);
    EXPECT_EQ(d, untouched);
    EXPECT_EQ(pos, bytes(src));
    EXPECT_EQ(loops, 1);
}

TEST(Zero, ClearsExactlyN) {
    std::vector<uint8_t> b(10, 0xAB);
    // The start is an odd offset and the length is odd, so neither a leading nor a trailing
    // partial block may spill over: index 0 and indexes 8 and 9 keep 0xAB.
    ZERO(b.data() + 1, 7);
    EXPECT_EQ(b, (std::vector<uint8_t>{0xAB, 0, 0, 0, 0, 0, 0, 0, 0xAB, 0xAB}));
}

TEST(ZeroBuffer, WrapsAtTheRingEnd) {
    std::vector<uint8_t> ring(8, 0xFF);
    uint8_t* pos = ring.data() + 6;
    // Two bytes fit before the ring end, at indexes 6 and 7, and the other two go to indexes 0 and
    // 1. The position is left just after the last cleared byte, at index 2.
    ZEROBUFFER(ring.data(), &pos, ring.data() + 8, 4);
    EXPECT_EQ(ring, (std::vector<uint8_t>{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}));
    EXPECT_EQ(pos, ring.data() + 2);
}

TEST(Copy, LowerOverlappingDestinationIsAForwardCopy) {
    for (const SnxWorker& w : snx_workers()) {
        if (!w.copy) continue;
        std::vector<uint8_t> b(300);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
        // The destination lies 3 bytes below the source, so a block write overlaps source bytes
        // that follow. A worker has to load those bytes before it stores over them, or later
        // output would repeat data already moved. The ten bytes from index 290 on must stay as
        // they were.
        w.copy(b.data(), b.data() + 3, 290);
        for (int i = 0; i < 290; ++i) ASSERT_EQ(b[i], static_cast<uint8_t>(i + 3)) << w.name << " at " << i;
        for (int i = 290; i < 300; ++i) ASSERT_EQ(b[i], static_cast<uint8_t>(i)) << w.name << " at " << i;
    }
}

// ------------------------------------------------------------ playing

// A wave of `n` samples 1, 2, 3, ...
Samples ramp(int n) {
    // Values start at 1 so that a played sample can be told from the zeros of silence.
    Samples s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) s[static_cast<size_t>(i)] = static_cast<int16_t>(i + 1);
    return s;
}

// Holds a wave with the position and loop count that the primitives advance through pointers. The
// position points into this object's own wave, so a copied Play would still point into the
// original's storage. The starting position counts samples, and end() is one past the last byte.
struct Play {
    Samples wave;
    uint8_t* pos;
    int32_t loops;
    explicit Play(int n, int32_t l, int start_at = 0) : wave(ramp(n)), pos(nullptr), loops(l) {
        pos = bytes(wave) + 2 * start_at;
    }
    uint8_t* start() { return bytes(wave); }
    uint8_t* end() { return bytes(wave) + size_of(wave); }
    int index() const { return static_cast<int>((pos - reinterpret_cast<const uint8_t*>(wave.data())) / 2); }
};

TEST(CopyRight16, PlaysOnceThenSilence) {
    Play p(10, 1);
    // The output is prefilled with -1, so the six trailing zeros show that silence is really
    // written once the ten samples run out.
    Samples d(16, -1);
    COPYRIGHT16(d.data(), p.start(), &p.pos, p.end(), &p.loops, 32);
    EXPECT_EQ(d, (Samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(p.loops, 0);
}

TEST(CopyRight16, LoopsWrapToTheStart) {
    Play p(10, 2);
    Samples d(16);
    // Sixteen samples are asked of a ten-sample wave. Crossing the end uses up one of the two
    // loops and playback resumes at sample 0, so six more are taken and the position stops at
    // index 6 with one loop left.
    COPYRIGHT16(d.data(), p.start(), &p.pos, p.end(), &p.loops, 32);
    EXPECT_EQ(d, (Samples{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(p.loops, 1);
    EXPECT_EQ(p.index(), 6);
}

TEST(CopyRight32, StepsWholeFrames) {
    Play p(6, 1);  // three stereo frames
    Samples d(8, -1);
    COPYRIGHT32(d.data(), p.start(), &p.pos, p.end(), &p.loops, 16);
    EXPECT_EQ(d, (Samples{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(p.loops, 0);
}

// Only whole 4-byte frames count towards the wave length. The fifth sample is never played, and
// the wrap comes after the second frame, which keeps left and right from changing places on the
// next loop.
TEST(CopyRight32, IgnoresAHalfFrameAtTheWaveEnd) {
    Play p(5, 2);  // two whole frames and one odd sample
    Samples d(8);
    COPYRIGHT32(d.data(), p.start(), &p.pos, p.end(), &p.loops, 16);
    EXPECT_EQ(d, (Samples{1, 2, 3, 4, 1, 2, 3, 4}));
}

// One voice setup with its speed, the samples it should produce and the loops left afterwards.
// start_at is a sample index into a six-sample wave.
struct SliceCase {
    const char* name;
    float speed;
    int32_t loops;
    int start_at;
    Samples expected;
    int32_t loops_after;
};

// The position moves by the speed and its fraction is dropped when reading. At 1.5 the positions
// are 0, 1.5, 3 and 4.5, which read samples 1, 2, 4 and 5, and the next position, 6, is the end.
// Going backwards from index 0, the first step already leaves the wave: with one loop playback
// ends, with two it resumes at index 5 and plays 6 down to 1.
TEST(CopySlice16, NearestLowerSampleStepping) {
    const SliceCase cases[] = {
        {"half speed plays each sample twice", 0.5f, 1, 0, {1, 1, 2, 2, 3, 3, 4, 4}, 1},
        {"double speed plays every second", 2.0f, 1, 0, {1, 3, 5, 0, 0, 0, 0, 0}, 0},
        {"1.5 takes the lower sample", 1.5f, 1, 0, {1, 2, 4, 5, 0, 0, 0, 0}, 0},
        {"double speed looping", 2.0f, 2, 0, {1, 3, 5, 1, 3, 5, 0, 0}, 0},
        {"backwards from the start ends at once", -1.0f, 1, 0, {1, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"backwards with two loops plays it reversed", -1.0f, 2, 0, {1, 6, 5, 4, 3, 2, 1, 0}, 0},
        {"backwards from the end", -1.0f, 1, 5, {6, 5, 4, 3, 2, 1, 0, 0}, 0},
        {"backwards at double speed", -2.0f, 2, 5, {6, 4, 2, 6, 4, 2, 0, 0}, 0},
        {"three loops go on", -2.0f, 3, 5, {6, 4, 2, 6, 4, 2, 6, 4}, 1},
    };
    for (const SliceCase& c : cases) {
        Play p(6, c.loops, c.start_at);
        Samples d(8, -1);
        // The direction has to be chosen from the sign here, since each function refuses speeds of
        // the other sign.
        if (c.speed > 0)
            COPYSLICERIGHT16(d.data(), p.start(), &p.pos, p.end(), &p.loops, c.speed, 16);
        else
            COPYSLICELEFT16(d.data(), p.start(), &p.pos, p.end(), &p.loops, c.speed, 16);
        EXPECT_EQ(d, c.expected) << c.name;
        EXPECT_EQ(p.loops, c.loops_after) << c.name;
    }
}

TEST(CopySlice16, HugeSpeedOnATinyWaveStaysInside) {
    Play p(3, 1000000);
    Samples d(64);
    // One step of 16383 samples passes the three-sample wave 5461 times, and each pass costs a
    // loop. The 64 outputs therefore use at most 349504 of the million loops, so playback never
    // ends and no output may be silence.
    COPYSLICERIGHT16(d.data(), p.start(), &p.pos, p.end(), &p.loops, 16383.0f, 128);
    for (int16_t v : d) EXPECT_TRUE(v >= 1 && v <= 3);
    EXPECT_GE(p.index(), 0);
    EXPECT_LT(p.index(), 3);
    EXPECT_LT(p.loops, 1000000);
}

// The run-wise fast paths against a frame-by-frame model of the stepping
// rule, over random speeds, loop counts, wave lengths and start positions.
TEST(CopySlice, RunsMatchFrameByFrameStepping) {
    // A fixed seed makes each run try the same cases, so a failing trial number can be reproduced.
    std::mt19937 rng(99);
    for (int trial = 0; trial < 3000; ++trial) {
        const int len = 1 + static_cast<int>(rng() % 40);
        const bool stereo = rng() % 2;
        const int frame = stereo ? 2 : 1;  // samples per frame
        // About one trial in five uses a speed of exactly 1, forwards or backwards. The small
        // addend keeps the others off zero, which the primitives refuse, and even the smallest,
        // 0.00001, still rounds to a step of 1/65536.
        const float speed = (rng() % 5 == 0 ? 1.0f : static_cast<float>(rng() % 40000) / 10000.0f + 0.00001f) *
                            (rng() % 2 ? 1.0f : -1.0f);
        const int32_t loops0 = 1 + static_cast<int32_t>(rng() % 4);
        const int start_at = static_cast<int>(rng() % static_cast<unsigned>(len));
        const int out_frames = 1 + static_cast<int>(rng() % 100);
        Samples wave(static_cast<size_t>(len * frame));
        for (size_t k = 0; k < wave.size(); ++k) wave[k] = static_cast<int16_t>(k + 1);

        // The model: one frame per step, end handling as written.
        Samples want(static_cast<size_t>(out_frames * frame), 0);
        // off is the whole frame and acc the fraction in 1/65536 units, always below 65536 at the
        // start of a turn. The carry out of acc is the number of frames to move. At speed 1.5 the
        // step is 98304, so the moves alternate between 1 and 2 frames; backwards the same moves
        // are subtracted.
        int64_t off = start_at, acc = 0;
        int32_t l = loops0;
        const int64_t step = std::llround(65536.0 * std::fabs(speed));
        for (int k = 0; k < out_frames; ++k) {
            for (int c = 0; c < frame; ++c) want[static_cast<size_t>(k * frame + c)] = wave[static_cast<size_t>(off * frame + c)];
            acc += step;
            const int64_t a = acc >> 16;
            acc &= 0xFFFF;
            off += speed > 0 ? a : -a;
            bool ended = false;
            // A single step can cross a short wave several times, and each crossing takes one
            // loop: a one-frame wave at speed 3 uses three loops per output. Hence a loop rather
            // than a single test.
            while (!ended && (off >= len || off < 0)) {
                if (--l == 0) ended = true;
                else off = off >= len ? off - len : off + len;
            }
            // Stopping here leaves the zeros the vector was created with, which is the silence
            // expected after the last loop.
            if (ended) break;
        }

        // The fill of -7 cannot come from the wave or from silence, so any frame the primitive
        // fails to write shows up in the comparison.
        Samples got(want.size(), -7);
        uint8_t* s0 = bytes(wave);
        uint8_t* pos = s0 + 2 * frame * start_at;
        int32_t loops = loops0;
        const int32_t n = 2 * frame * out_frames;
        uint8_t* e = s0 + size_of(wave);
        if (speed > 0)
            (stereo ? COPYSLICERIGHT32 : COPYSLICERIGHT16)(got.data(), s0, &pos, e, &loops, speed, n);
        else
            (stereo ? COPYSLICELEFT32 : COPYSLICELEFT16)(got.data(), s0, &pos, e, &loops, speed, n);
        ASSERT_EQ(got, want) << "trial " << trial << " len " << len << " speed " << speed << " loops " << loops0
                             << " from " << start_at;
        ASSERT_EQ(loops, std::max(l, 0)) << "trial " << trial;
    }
}

// A speed of 1.5258e-6 is about 0.1 of a 1/65536 unit and rounds to a step of zero. The call is
// accepted because the speed is above zero, but the position never moves and sample 3 repeats.
TEST(CopySlice, TinySpeedHoldsTheFrame) {
    Play p(4, 1, 2);
    Samples d(4, -1);
    COPYSLICERIGHT16(d.data(), p.start(), &p.pos, p.end(), &p.loops, 1.5258e-6f, 8);
    EXPECT_EQ(d, (Samples{3, 3, 3, 3}));
    EXPECT_EQ(p.index(), 2);
}

// A move must leave the same position and loop count as the copy it stands in for, or a voice that
// is skipped would resume elsewhere. The 40 bytes are 20 samples on a seven-sample wave, so the
// cases include voices that end part way and voices that keep looping. Backward ones start at the
// last sample.
TEST(Move, AdvancesLikeTheCopyWithoutOutput) {
    const float speeds[] = {1.0f, 0.5f, 1.5f, 2.0f, -1.0f, -0.75f, -3.0f};
    for (float speed : speeds) {
        for (int32_t loops : {1, 2, 5}) {
            Play copied(7, loops, speed < 0 ? 6 : 0), moved(7, loops, speed < 0 ? 6 : 0);
            Samples d(20);
            if (speed == 1.0f) {
                COPYRIGHT16(d.data(), copied.start(), &copied.pos, copied.end(), &copied.loops, 40);
                MOVERIGHT16(moved.start(), &moved.pos, moved.end(), &moved.loops, 40);
            } else if (speed > 0) {
                COPYSLICERIGHT16(d.data(), copied.start(), &copied.pos, copied.end(), &copied.loops, speed, 40);
                MOVESLICERIGHT16(moved.start(), &moved.pos, moved.end(), &moved.loops, speed, 40);
            } else {
                COPYSLICELEFT16(d.data(), copied.start(), &copied.pos, copied.end(), &copied.loops, speed, 40);
                MOVESLICELEFT16(moved.start(), &moved.pos, moved.end(), &moved.loops, speed, 40);
            }
            EXPECT_EQ(moved.index(), copied.index()) << speed << " loops " << loops;
            EXPECT_EQ(moved.loops, copied.loops) << speed << " loops " << loops;
        }
    }
}

// ------------------------------------------------------------ ring and MP3 frames

TEST(CopyMp3Frame, CopiesUnitsAroundTheRing) {
    std::vector<uint32_t> ring(4, 0);
    const uint32_t src[] = {11, 22, 33};
    auto* start = reinterpret_cast<uint8_t*>(ring.data());
    uint8_t* pos = start + 8;
    // The ring holds four 4-byte units and writing starts at the third. 11 and 22 fill the ring up
    // to its end, 33 wraps to the first slot, and the position ends one unit after the start.
    COPYMP3FRAME(start, &pos, start + 16, src, 12);
    EXPECT_EQ(ring, (std::vector<uint32_t>{33, 0, 11, 22}));
    EXPECT_EQ(pos, start + 4);
}

TEST(CopySliceMp3Frame, ResamplesIntoTheRing) {
    std::vector<int16_t> ring(8, -1);
    const int16_t src[] = {10, 20, 30, 40};
    auto* start = reinterpret_cast<uint8_t*>(ring.data());
    uint8_t* pos = start;
    // The count is in output bytes, not source bytes: 16 bytes are eight samples, which at half
    // speed draw on only four source samples.
    COPYSLICEMP3FRAME16(start, &pos, start + 16, src, 0.5f, 16);
    EXPECT_EQ(ring, (std::vector<int16_t>{10, 10, 20, 20, 30, 30, 40, 40}));
    EXPECT_EQ(pos, start);  // wrapped after the last unit

    std::vector<int16_t> stereo(4, -1);
    const int16_t frames[] = {1, 2, 3, 4, 5, 6};
    start = reinterpret_cast<uint8_t*>(stereo.data());
    pos = start;
    // Eight bytes are two stereo frames. At double speed they come from source frames 0 and 2, and
    // each left and right pair stays together.
    COPYSLICEMP3FRAME32(start, &pos, start + 8, frames, 2.0f, 8);
    EXPECT_EQ(stereo, (std::vector<int16_t>{1, 2, 5, 6}));
}

struct FixedCase {
    int32_t in;
    int16_t expected;
};

// Inputs have 2^28 as full scale and lose 13 bits, rounded down: 8192 gives 1, 8191 gives 0 and -1
// gives -1. Full scale itself would be 32768, so it clamps to 32767. The count is in samples here,
// and the one-to-two form writes the same value to both channels.
TEST(ScaleMp3Frame, FixedPointToSixteenBits) {
    const FixedCase cases[] = {{1 << 28, 32767}, {-(1 << 28), -32768}, {8192, 1}, {-1, -1}, {0, 0},
                               {8191, 0},        {INT32_MAX, 32767},   {INT32_MIN, -32768}, {(1 << 28) - 1, 32767}};
    for (const FixedCase& c : cases) {
        int16_t d = 99;
        SCALEMP3FRAME_11_16(&d, &c.in, 1);
        EXPECT_EQ(d, c.expected) << c.in;
        int16_t st[2] = {99, 99};
        SCALEMP3FRAME_12_16(st, &c.in, 1);
        EXPECT_EQ(st[0], c.expected);
        EXPECT_EQ(st[1], c.expected);
    }
}

TEST(ScaleMp3Frame, StereoToMonoIsAQuarterOfTheSum) {
    // The first pair nearly cancels: 32767 - 32768 is -1, and a quarter of it rounds down to -1,
    // not 0. Two full-scale inputs give 16383, a quarter of 32767 + 32767 rounded down, where
    // unclamped values would give 16384.
    const int32_t left[] = {32767 << 13, 1 << 28, 4 << 13};
    const int32_t right[] = {-32768 << 13, 1 << 28, 4 << 13};
    int16_t mono[3];
    SCALEMP3FRAME_21_16(mono, left, right, 3);
    EXPECT_EQ(mono[0], -1);
    EXPECT_EQ(mono[1], 16383);
    EXPECT_EQ(mono[2], 2);
    int16_t stereo[6];
    SCALEMP3FRAME_22_16(stereo, left, right, 3);
    EXPECT_EQ(stereo[0], 32767);
    EXPECT_EQ(stereo[1], -32768);
    EXPECT_EQ(stereo[4], 4);
}

// ------------------------------------------------------------ vector workers

// 16.16 steps for the stepped copies: below one frame, at one, between one
// and two and around two, where the frames of eight outputs stop fitting in
// sixteen (140434 / 140435) and in thirty-two (290230 / 290231), where those
// of four stop fitting in eight and in sixteen (152917 / 152918, 327680 /
// 327681), and beyond up to the gather's limit (2^19).
constexpr int64_t slice_steps[] = {1,      2,      32769,  45876,  46608,  65535,  65536,  65537,  65538,
                                   73728,  98304,  98305,  122880, 131071, 131072, 131073, 140434, 140435, 148577, 152917,
                                   152918, 190054, 262144, 290230, 290231, 327680, 327681, 524287, 524288};
// Fractions the copies start at.
constexpr int64_t slice_fractions[] = {0, 777, 65535};

// Every vector worker against its plain twin, for every byte count up to a
// few blocks and every alignment of each pointer: same bytes, and nothing
// written outside [dst, dst + n). Scale and pan are checked at factors
// across the vector range and beyond it.
TEST(VectorWorkers, MatchThePlainWorkersAndStayInBounds) {
    std::mt19937 rng(20261220);
    // The guards hold the largest alignment offset, 31, and still leave room on both sides.
    // Sources are read up to about 520 bytes past an offset below 32, which stays within the span.
    constexpr int guard = 64, span = 600;
    std::vector<uint8_t> a(span + 2 * guard), b(span + 2 * guard);
    for (auto& x : a) x = static_cast<uint8_t>(rng());
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    // Many near-saturation sums and extreme samples.
    for (size_t i = 1; i < a.size(); i += 2) a[i] = static_cast<uint8_t>(0x70 + (rng() & 0x1F));
    // Every seventh sample is set to -32768, the one value whose negation does not fit in 16 bits,
    // so the negative factors below meet their saturation case.
    for (size_t i = 0; i + 1 < b.size(); i += 14) b[i] = 0, b[i + 1] = 0x80;  // -32768
    const std::vector<SnxWorker>& workers = snx_workers();
    // The first entry serves as the reference for the others.
    const SnxWorker& plain = workers[0];
    // Factors are in 1/65536 units, so 65536 is unity. Values sit on and beside 65536, 131072 and
    // 196608, where a worker could choose another method or overflow.
    const int64_t factors[] = {0, 1, 45875, 65535, 65536, 65537, 98304, 131071, 131072, 196607,
                               196608, -1, -32768, -65536, -65537, 1 << 20, -(1 << 20)};
    const int64_t pan_factors[] = {0, 1, 30000, 49152, 65535, 65536, 65537, -3};

    int checked = 0;
    // Runs one operation with the plain worker and with w on equal buffers, then compares the
    // whole buffers, guards included, so a stray write before or after the output fails too. The
    // assertion returns only from the lambda: later cases still run, and checked counts just the
    // matches.
    auto compare = [&](const char* what, const SnxWorker& w, int n, int align, auto call) {
        std::vector<uint8_t> want(span + 2 * guard, 0xCD), got(want);
        call(plain, want.data() + guard + align);
        call(w, got.data() + guard + align);
        ASSERT_EQ(got, want) << what << " " << w.name << " n=" << n << " align=" << align;
        ++checked;
    };
    for (size_t k = 1; k < workers.size(); ++k) {
        const SnxWorker& w = workers[k];
        if (!w.copy) continue;
        for (int n = 0; n <= 520; ++n) {
            // Short counts try all 32 offsets; from 80 bytes on only 0, 7, 14, 21 and 28 are used,
            // to limit the number of cases.
            for (int align = 0; align < 32; align += (n < 80 ? 1 : 7)) {
                // Multiplying by 5 here and by 3 below, both odd, sends the 32 offsets to 32
                // different ones. Both sources thus also visit every alignment, mostly in
                // combinations other than equal offsets.
                const uint8_t* sa = a.data() + guard + (align * 5) % 32;
                const uint8_t* sb = b.data() + guard + (align * 3) % 32;
                compare("COPY", w, n, align, [&](const SnxWorker& x, uint8_t* d) { x.copy(d, sa, n); });
                // COPY takes any byte count, but the operations from here on need whole samples,
                // and those after the next check need whole 4-byte frames.
                if (n < 2 || (n & 1)) continue;
                compare("MIX16", w, n, align, [&](const SnxWorker& x, uint8_t* d) { x.mix16(d, sa, sb, n); });
                // n / 2 walks through the 17 factors as n grows. Since 17 is odd, the calls
                // restricted to multiples of four still reach all of them.
                const int64_t f = factors[static_cast<size_t>(n / 2) % std::size(factors)];
                compare("SCALE16", w, n, align, [&](const SnxWorker& x, uint8_t* d) { x.scale16(d, sb, f, n); });
                // Reversed copies read the `n / unit` units ending at `last`.
                compare("reverse16", w, n, align, [&](const SnxWorker& x, uint8_t* d) {
                    // 520 is the largest n, so the longest reversed copy does not run below the
                    // start of its source.
                    x.reverse16(d, sb + 520, n / 2);
                });
                if (n & 3) continue;
                compare("reverse32", w, n, align, [&](const SnxWorker& x, uint8_t* d) {
                    x.reverse32(d, sa + 520, n / 4);
                });
                // Stepped copies inside the first 120 frames of the source,
                // forwards from its start and backwards from its end: as many
                // of the n / 4 frames as stay inside.
                for (const int64_t step : slice_steps) {
                    for (const int64_t acc : slice_fractions) {
                        // The last output reads frame (acc + (units - 1) * step) >> 16, which must
                        // not exceed 119. With a step of 131072 and no fraction this allows 60
                        // units, ending at frame 118; n / 4 caps it to the room in the
                        // destination.
                        const int64_t units = std::min<int64_t>(n / 4, ((120 << 16) - 1 - acc) / step + 1);
                        compare("slice32 forward", w, n, align, [&](const SnxWorker& x, uint8_t* d) {
                            x.slice32(d, sa, acc, step, units, 1);
                        });
                        // The backward copy starts at frame 120 and moves down at most 119 frames,
                        // so it never goes below frame 1.
                        compare("slice32 backward", w, n, align, [&](const SnxWorker& x, uint8_t* d) {
                            x.slice32(d, sa + 480, acc, step, units, 0);
                        });
                    }
                }
                // The fused voice step over a busy accumulator (0xCDCD), with
                // and without a pan stage on either channel.
                for (const int32_t lane : {-1, 0, 1}) {
                    // Adding the lane to the index gives the three lanes different pan factors for
                    // the same n.
                    const int64_t pan = pan_factors[static_cast<size_t>(n / 4 + lane + 1) % std::size(pan_factors)];
                    compare("voice_add", w, n, align, [&](const SnxWorker& x, uint8_t* d) {
                        x.voice_add(d, sb, f, pan, lane, n);
                    });
                }
                compare("PAN16 right", w, n, align, [&](const SnxWorker& x, uint8_t* d) { x.pan16(d, sb, f, 1, n); });
                compare("PAN16 left", w, n, align, [&](const SnxWorker& x, uint8_t* d) { x.pan16(d, sa, f, 0, n); });
            }
        }
    }
    // Guards against the loops passing without comparing anything when a vector worker is present.
    if (workers.size() > 1 && workers[1].copy) {
        EXPECT_GT(checked, 10000);
    }
}

// A stepped copy reads no frame its plain twin does not: the source is put
// against an inaccessible page, so that the last frame the copy reads
// (forwards the highest, backwards the lowest) is the last one before it.
TEST(VectorWorkers, SteppedCopiesReadNoFurtherThanThePlainWorker) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* map = mmap(nullptr, 3 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    // Only the middle of three pages is readable. A read past either end of it faults at once, so
    // an over-read cannot go unnoticed.
    auto* low = static_cast<uint8_t*>(map) + page;
    auto* high = low + page;
    ASSERT_EQ(mprotect(map, page, PROT_NONE), 0);
    ASSERT_EQ(mprotect(high, page, PROT_NONE), 0);
    std::mt19937 rng(7);
    for (uint8_t* p = low; p < high; ++p) *p = static_cast<uint8_t>(rng());

    const std::vector<SnxWorker>& workers = snx_workers();
    for (const SnxWorker& w : workers) {
        if (!w.slice32) continue;
        for (const int64_t step : slice_steps) {
            for (const int64_t acc : slice_fractions) {
                for (int64_t count = 1; count <= 80; ++count) {
                    // The farthest frame from the start that the copy may read. The widest case,
                    // 80 outputs at step 524288, spans 633 frames or 2532 bytes, which must fit in
                    // the one readable page.
                    const int64_t last = (acc + (count - 1) * step) >> 16;
                    for (const int32_t forward : {1, 0}) {
                        // Forwards the start is placed so that the farthest frame ends exactly at
                        // the upper closed page; backwards so that the farthest frame is the first
                        // one of the readable page.
                        const uint8_t* at = forward ? high - 4 * (last + 1) : low + 4 * last;
                        std::vector<uint8_t> want(static_cast<size_t>(count) * 4), got(want.size());
                        workers[0].slice32(want.data(), at, acc, step, count, forward);
                        w.slice32(got.data(), at, acc, step, count, forward);
                        ASSERT_EQ(got, want) << w.name << " step=" << step << " acc=" << acc << " count=" << count
                                             << " forward=" << forward;
                    }
                }
            }
        }
    }
    munmap(map, 3 * page);
}

TEST(VectorWorkers, InPlaceScaleAndPanMatch) {
    const std::vector<SnxWorker>& workers = snx_workers();
    for (const SnxWorker& w : workers) {
        if (!w.scale16) continue;
        std::vector<int16_t> x(200), y;
        // Values climb from -30000 in steps of 331 and wrap to negative again from i = 190, so
        // both signs and values near the limits occur.
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<int16_t>(i * 331 - 30000);
        y = x;
        std::vector<int16_t> want = x;
        workers[0].scale16(want.data(), want.data(), 45875, 400);
        w.scale16(x.data(), x.data(), 45875, 400);
        EXPECT_EQ(x, want) << w.name;
        // x now holds scaled samples, so the pan check starts again from y, the saved input.
        want = y;
        workers[0].pan16(want.data(), want.data(), 45875, 1, 400);
        w.pan16(y.data(), y.data(), 45875, 1, 400);
        EXPECT_EQ(y, want) << w.name;
    }
}

TEST(VectorWorkers, OddByteCountsMixWholeSamplesOnly) {
    // The exported MIX16 refuses odd counts; a worker given one mixes n / 2
    // samples and leaves the last byte alone.
    for (const SnxWorker& w : snx_workers()) {
        if (!w.mix16) continue;
        std::vector<int16_t> a(40, 100), b(40, 200), d(40, 7);
        // 67 bytes are 33 samples and one spare byte. That byte is half of d[33], which must keep
        // its 7.
        w.mix16(d.data(), a.data(), b.data(), 67);
        for (int i = 0; i < 33; ++i) ASSERT_EQ(d[static_cast<size_t>(i)], 300) << w.name;
        EXPECT_EQ(d[33], 7) << w.name;
    }
}

TEST(VectorWorkers, TheWidestAvailableIsInUse) {
#if defined(__aarch64__)
    EXPECT_STREQ(snx_primitive_table.name, "neon");
#else
    // The expected choice goes from widest to narrowest, so a processor with both AVX2 and SSE2
    // must get the AVX2 table.
    const SnxCpuFeatures& cpu = snx_cpu();
    EXPECT_STREQ(snx_primitive_table.name, cpu.avx2 ? "avx2" : (cpu.sse2 ? "sse2" : "plain"));
#endif
}

// ------------------------------------------------------------ processor

TEST(Cpu, FlagsAreBits) {
    for (int32_t f : {ISFPU(), ISTSC(), ISCMOV(), ISMMX(), ISMMX2(), ISSSE(), ISSSE2(), IS3DNOW(), IS3DNOW2()})
        EXPECT_TRUE(f == 0 || f == 1);
    EXPECT_EQ(ISFPU(), 1);
#if defined(__x86_64__)
    EXPECT_TRUE(snx_cpu_has_cpuid());
    EXPECT_EQ(ISTSC(), 1);
    EXPECT_EQ(ISSSE2(), 1);  // part of x86-64
    EXPECT_EQ(ISMMX(), 1);
#endif
}

TEST(Cpu, WithoutTheIdentificationInstructionOnlyFpuIsSet) {
    // Passing false stands for a processor without the instruction, so this path is tested on
    // machines that have it.
    const SnxCpuFeatures f = snx_detect_features(false);
    EXPECT_EQ(f.fpu, 1);
    EXPECT_EQ(f.tsc + f.cmov + f.mmx + f.mmx2 + f.sse + f.sse2 + f._3dnow + f._3dnow2 + f.avx2, 0);
    const double t0 = snx_now_seconds();
    const int32_t mhz = snx_countdown_mhz();
    const double e = snx_now_seconds() - t0;
    EXPECT_GT(mhz, 0);
    // floor(100 / e) for the loop's own duration, which the outer timing bounds.
    EXPECT_GE(mhz, static_cast<int32_t>(100.0 / e) - 1);
}

TEST(Cpu, CounterAdvancesAndClockIsMeasured) {
    const int64_t c0 = CPUCOUNTER();
    // The measurement has to happen between the two counter reads, since the check below expects
    // its duration in their difference. At 3000 MHz one second is 3e9 cycles, and half of that,
    // 1.5e9, is required.
    const int32_t mhz = MHZ();
    const int64_t c1 = CPUCOUNTER();
    if (ISTSC()) {
        EXPECT_GT(c1, c0);
        EXPECT_GT(mhz, 100);
        EXPECT_LT(mhz, 20000);
        // About one second of cycles went by during the measurement.
        EXPECT_GT(static_cast<double>(c1 - c0), 0.5e6 * mhz);
    }
    EXPECT_EQ(MHZ(), mhz);  // measured once
}

}  // namespace
