// SPDX-License-Identifier: Zlib
// Vector workers for x86 (SSE2, AVX2): copy, mix, scale, pan, reversed and
// stepped copies. Each gives exactly its plain twin's result for every byte
// count and alignment and touches nothing beyond n bytes; the comparison test
// holds them to that.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <algorithm>

#include "snx_cpu.h"
#include "snx_primitives_plain.h"
#include "snx_workers.h"

namespace {

// Above this size a copy no longer fits the caches, and stores that bypass
// them win; below it they would evict what the mixer reads next.
constexpr int32_t streaming_threshold = 1 << 20;

// The head of every vector copy: 1, 2, 4, 8 and 16 bytes for the low bits of
// n, so that the rest is a multiple of 32. Ascending, each unit read before
// written.
__attribute__((target("sse2"))) inline int32_t copy_head(uint8_t* d, const uint8_t* s, int32_t n) {
    // The returned offset equals n & 31, and nothing is copied for n = 0. With n = 100 the head
    // moves 4 bytes, which leaves 96 for the callers' 32-byte and 64-byte steps.
    int32_t i = snx_copy_head8(d, s, n);
    // The 16-byte unit goes last, so the head stays ascending. A destination that overlaps the
    // source from below therefore still gets the original bytes, because every byte a store
    // overwrites has been read by then.
    if (n & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        i += 16;
    }
    return i;
}

// The sizes are peeled off the low bits of n first, so the main loop needs no tail. For n = 100
// the head copies 4 bytes, the 32-byte step brings i to 36, and one 64-byte step ends exactly at
// 100.
__attribute__((target("sse2"))) void copy_sse2(void* dst, const void* src, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    int32_t i = copy_head(d, s, n);
    const int32_t rest = n - i;
    // The rest is a multiple of 32 here, and taking one odd block of 32 makes it a multiple of 64.
    // The loop below depends on this: it tests only i < n, and would run past the end if anything
    // but whole 64-byte steps remained.
    if (rest & 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        i += 32;
    }
    // Streaming stores fault on an address that is not 16-byte aligned, so the test uses d + i,
    // the place where the loop really starts. The head and the 32-byte step shift that place by n
    // & 63: an aligned d with n = 1048580 starts at offset 4 and takes the ordinary stores,
    // however large the copy is.
    const bool stream = n >= streaming_threshold && ((reinterpret_cast<uintptr_t>(d + i) & 15) == 0);
    for (; i < n; i += 64) {
        const auto* p = reinterpret_cast<const __m128i*>(s + i);
        // All four loads come before the first store of the step, so an overlapping destination
        // below the source cannot change bytes of this step before they are read.
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2), e = _mm_loadu_si128(p + 3);
        auto* q = reinterpret_cast<__m128i*>(d + i);
        if (stream) {
            _mm_stream_si128(q, a);
            _mm_stream_si128(q + 1, b);
            _mm_stream_si128(q + 2, c);
            _mm_stream_si128(q + 3, e);
        } else {
            _mm_storeu_si128(q, a);
            _mm_storeu_si128(q + 1, b);
            _mm_storeu_si128(q + 2, c);
            _mm_storeu_si128(q + 3, e);
        }
    }
    // Streaming stores are weakly ordered and may become visible after later ordinary stores. The
    // fence orders them first, so another thread that sees a flag set after this call also sees
    // the copied bytes.
    if (stream) _mm_sfence();
}

// It follows the scheme of copy_sse2 with wider registers: head, one odd block of 32, then blocks
// that divide the rest exactly. Only the unstreamed path gets the additional 128-byte loop.
__attribute__((target("avx2"))) void copy_avx2(void* dst, const void* src, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    int32_t i = copy_head(d, s, n);
    const int32_t rest = n - i;
    if (rest & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
        i += 32;
    }
    // The 256-bit streaming store needs 32-byte alignment, twice what the SSE2 one needs, so some
    // destinations that stream there take ordinary stores here. The flag must be computed after
    // the odd 32-byte block, since that block moves d + i.
    const bool stream = n >= streaming_threshold && ((reinterpret_cast<uintptr_t>(d + i) & 31) == 0);
    // 128 bytes per step while they last: four loads, then four stores.
    for (; i + 128 <= n && !stream; i += 128) {
        const auto* p = reinterpret_cast<const __m256i*>(s + i);
        const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
        const __m256i c = _mm256_loadu_si256(p + 2), e = _mm256_loadu_si256(p + 3);
        auto* q = reinterpret_cast<__m256i*>(d + i);
        _mm256_storeu_si256(q, a);
        _mm256_storeu_si256(q + 1, b);
        _mm256_storeu_si256(q + 2, c);
        _mm256_storeu_si256(q + 3, e);
    }
    // Without streaming at most one 64-byte step is left: a rest of 192 takes one step of 128 and
    // one of 64. With streaming the loop above is skipped and this one does the whole rest, which
    // is a multiple of 64 in either case.
    for (; i < n; i += 64) {
        const auto* p = reinterpret_cast<const __m256i*>(s + i);
        const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
        auto* q = reinterpret_cast<__m256i*>(d + i);
        if (stream) {
            _mm256_stream_si256(q, a);
            _mm256_stream_si256(q + 1, b);
        } else {
            _mm256_storeu_si256(q, a);
            _mm256_storeu_si256(q + 1, b);
        }
    }
    // As in copy_sse2, the weakly ordered stores have to be fenced before the caller may announce
    // the buffer as filled.
    if (stream) _mm_sfence();
}

// Adds two runs of signed 16-bit samples with saturation, so 30000 + 10000 gives 32767 and does
// not wrap to a negative value. Both inputs are loaded before the store to the same offset, which
// lets dst be the same buffer as a or b.
__attribute__((target("sse2"))) void mix16_sse2(void* dst, const void* a, const void* b, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    // n counts bytes while i and samples count 16-bit samples, hence the 2 * i in each address. An
    // odd last byte belongs to no sample and is left out: n = 7 gives 3 samples.
    const int32_t samples = n / 2;
    int32_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 2 * i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_adds_epi16(u, v));
    }
    // At most 7 samples are left here, and the tail continues at index i with the unshifted
    // pointers. When n is below 16 the vector loop does not run and the tail gets everything.
    snx_mix16_tail(d, x, y, i, samples);
}

// Three loops of falling width share one index, so each continues where the wider one stopped. For
// n = 200 there are 100 samples: one step of 64, two of 16, none of 8, and the last 4 go to the
// plain tail.
__attribute__((target("avx2"))) void mix16_avx2(void* dst, const void* a, const void* b, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    const int32_t samples = n / 2;
    int32_t i = 0;
    for (; i + 64 <= samples; i += 64) {
        const auto* p = reinterpret_cast<const __m256i*>(x + 2 * i);
        const auto* q = reinterpret_cast<const __m256i*>(y + 2 * i);
        const __m256i s0 = _mm256_adds_epi16(_mm256_loadu_si256(p), _mm256_loadu_si256(q));
        const __m256i s1 = _mm256_adds_epi16(_mm256_loadu_si256(p + 1), _mm256_loadu_si256(q + 1));
        const __m256i s2 = _mm256_adds_epi16(_mm256_loadu_si256(p + 2), _mm256_loadu_si256(q + 2));
        const __m256i s3 = _mm256_adds_epi16(_mm256_loadu_si256(p + 3), _mm256_loadu_si256(q + 3));
        auto* o = reinterpret_cast<__m256i*>(d + 2 * i);
        _mm256_storeu_si256(o, s0);
        _mm256_storeu_si256(o + 1, s1);
        _mm256_storeu_si256(o + 2, s2);
        _mm256_storeu_si256(o + 3, s3);
    }
    for (; i + 16 <= samples; i += 16) {
        const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 2 * i));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + 2 * i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), _mm256_adds_epi16(u, v));
    }
    // Fewer than 16 samples remain, so this runs at most once. It halves what the sample-by-sample
    // tail can be left with, from 15 to 7.
    for (; i + 8 <= samples; i += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 2 * i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_adds_epi16(u, v));
    }
    snx_mix16_tail(d, x, y, i, samples);
}

// ---- SCALE16 and PAN16 ----
//
// floor(s * f / 65536) with f = fh * 65536 + fl (fl the low 16 bits) is
// s * fh + floor(s * fl / 65536). The second term is an unsigned 16-bit high
// multiply corrected for negative s, and always fits 16 bits; the first is
// built with saturating additions, which saturate exactly where the whole
// value does for fh in -1 ... 2 (volume -1 ... 2, every factor the engine
// stores). Other factors take the plain worker.

inline bool vector_factor(int64_t f) { return f >= -65536 && f < 3 * 65536; }

// The loop uses i, samples, d, s and fl of the function it is expanded in, and leaves i at the
// first sample not done so the tail can go on from there. FH is passed as a literal: scale_ is
// force-inlined, so its switch on the factor's high part can be resolved at compile time and need
// not run for every vector. The body ends in its own semicolon, which is why the uses have none
// before break.
#define SNX_SCALE_LOOP(NAME, LOAD, STORE, V, LANES, FH)                                                     \
    for (; i + (LANES) <= samples; i += (LANES))                                                            \
        STORE(reinterpret_cast<V*>(d + 2 * i), scale_##NAME(LOAD(reinterpret_cast<const V*>(s + 2 * i)), fl, FH));

// Both channels are scaled and SELECT then puts the untouched samples back into the channel that
// is not panned. The mask repeats every 32 bits, so each vector has to begin at a left sample. It
// does, because LANES is even and i starts at 0; for the same reason the plain worker that
// finishes the copy starts on a whole frame.
#define SNX_PAN_LOOP(NAME, LOAD, STORE, V, LANES, SELECT, FH)                                               \
    for (; i + (LANES) <= samples; i += (LANES)) {                                                          \
        const V v = LOAD(reinterpret_cast<const V*>(s + 2 * i));                                            \
        STORE(reinterpret_cast<V*>(d + 2 * i), SELECT(mask, scale_##NAME(v, fl, FH), v));                   \
    }

// One SCALE16 and one PAN16 worker per register width. SELECT(mask, a, b)
// takes a where the mask is set.
#define SNX_SCALE_WORKERS(NAME, TARGET, V, LANES, LOAD, STORE, SET16, SET32, MULHI, SUB, AND, SRAI, ADDS, SUBS,      \
                          SELECT)                                                                                    \
    __attribute__((target(TARGET), always_inline)) inline V scale_##NAME(V s, V fl, int64_t fh) {                                   \
        const V h = SUB(MULHI(s, fl), AND(fl, SRAI(s, 15)));                                                         \
        switch (fh) {                                                                                                \
            case 0: return h;                                                                                        \
            case 1: return ADDS(s, h);                                                                               \
            case 2: return ADDS(ADDS(s, s), h);                                                                      \
            default: return SUBS(h, s);                                                                              \
        }                                                                                                            \
    }                                                                                                                \
    __attribute__((target(TARGET))) void scale16_##NAME(void* dst, const void* src, int64_t f, int32_t n) {          \
        if (!vector_factor(f)) return snx_scale16_plain(dst, src, f, n);                                             \
        auto* d = static_cast<uint8_t*>(dst);                                                                        \
        const auto* s = static_cast<const uint8_t*>(src);                                                            \
        const V fl = SET16(static_cast<int16_t>(f & 0xFFFF));                                                        \
        const int64_t fh = f >> 16;                                                                                  \
        const int32_t samples = n / 2;                                                                               \
        int32_t i = 0;                                                                                               \
        /* one loop per factor range, so the choice is made once per call */                                        \
        switch (fh) {                                                                                                \
            case 0: SNX_SCALE_LOOP(NAME, LOAD, STORE, V, LANES, 0) break;                                            \
            case 1: SNX_SCALE_LOOP(NAME, LOAD, STORE, V, LANES, 1) break;                                            \
            case 2: SNX_SCALE_LOOP(NAME, LOAD, STORE, V, LANES, 2) break;                                            \
            default: SNX_SCALE_LOOP(NAME, LOAD, STORE, V, LANES, -1) break;                                          \
        }                                                                                                            \
        snx_scale16_tail(d, s, f, i, samples);                                                                       \
    }                                                                                                                \
    __attribute__((target(TARGET))) void pan16_##NAME(void* dst, const void* src, int64_t f, int32_t right,          \
                                                       int32_t n) {                                                  \
        if (!vector_factor(f)) return snx_pan16_plain(dst, src, f, right, n);                                        \
        auto* d = static_cast<uint8_t*>(dst);                                                                        \
        const auto* s = static_cast<const uint8_t*>(src);                                                            \
        const V fl = SET16(static_cast<int16_t>(f & 0xFFFF));                                                        \
        const V mask = SET32(right ? static_cast<int32_t>(0xFFFF0000u) : 0x0000FFFF);                                \
        const int64_t fh = f >> 16;                                                                                  \
        const int32_t samples = (n / 4) * 2;                                                                         \
        int32_t i = 0;                                                                                               \
        switch (fh) {                                                                                                \
            case 0: SNX_PAN_LOOP(NAME, LOAD, STORE, V, LANES, SELECT, 0) break;                                      \
            case 1: SNX_PAN_LOOP(NAME, LOAD, STORE, V, LANES, SELECT, 1) break;                                      \
            case 2: SNX_PAN_LOOP(NAME, LOAD, STORE, V, LANES, SELECT, 2) break;                                      \
            default: SNX_PAN_LOOP(NAME, LOAD, STORE, V, LANES, SELECT, -1) break;                                    \
        }                                                                                                            \
        snx_pan16_plain(d + 2 * i, s + 2 * i, f, right, n - 2 * i);                                                  \
    }

// Picks bit by bit, since SSE2 has no blend instruction. The and-not inverts its first operand, so
// the mask has to come first there; swapping the operands would keep the wrong channel.
__attribute__((target("sse2"))) inline __m128i select_sse2(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}
__attribute__((target("avx2"))) inline __m256i select_avx2(__m256i mask, __m256i a, __m256i b) {
    // The blend takes its second operand where the top bit of a mask byte is set, so a and b are
    // passed in reverse to match select_sse2. The pan masks are all ones or all zeros in each
    // sample, so choosing by bytes gives the same result as choosing by bits.
    return _mm256_blendv_epi8(b, a, mask);
}

// Worked through scale_ for s = -100 and f = 49152 (0.75): fh is 0 and fl is 49152. The unsigned
// multiply sees s as 65436 and gives 49077; as s is negative, fl is subtracted, which leaves -75.
// For f = -16384 (-0.25) the arithmetic shift makes fh -1 with the same fl, and the default case
// returns -75 + 100 = 25. That case can stand for -1 alone because vector_factor has already sent
// everything outside -1 ... 2 to the plain worker.
SNX_SCALE_WORKERS(sse2, "sse2", __m128i, 8, _mm_loadu_si128, _mm_storeu_si128, _mm_set1_epi16, _mm_set1_epi32,
                  _mm_mulhi_epu16, _mm_sub_epi16, _mm_and_si128, _mm_srai_epi16, _mm_adds_epi16, _mm_subs_epi16,
                  select_sse2)
SNX_SCALE_WORKERS(avx2, "avx2", __m256i, 16, _mm256_loadu_si256, _mm256_storeu_si256, _mm256_set1_epi16,
                  _mm256_set1_epi32, _mm256_mulhi_epu16, _mm256_sub_epi16, _mm256_and_si256, _mm256_srai_epi16,
                  _mm256_adds_epi16, _mm256_subs_epi16, select_avx2)

// ---- the fused voice step: scale, pan, saturating add ----
//
// A factor f = fh * 65536 + fl with fl read as a signed 16-bit value
// (-32768 ... 32767) gives floor(s * f / 65536) = s * fh + mulhi(s, fl), the
// signed high multiply. For fh in -1 ... 1 that is one multiply and at most
// one saturating addition, exact (volumes up to about 1.5, and every pan
// factor, 0 ... 1). Larger volumes take the unsigned decomposition of the
// SCALE16 workers above (fh up to 2). The pan stage scales one channel: its
// factor vector holds fl in the panned lanes and 0 in the others, so the
// others keep their samples.
//
// VM: -1 ... 1 signed fh, 9 ... 12 unsigned fh + 10, 20 no volume stage.
// PM: 0 or 1 the pan factor's fh, 20 no pan stage. Fixed per loop.
#define SNX_VOICE_WORKER(NAME, TARGET, V, LANES, LOAD, STORE, SET16, SET32, ADD, ADDS, SUBS, AND, MULHS)           \
    template <int VM, int PM>                                                                                      \
    __attribute__((target(TARGET))) void voice_loop_##NAME(uint8_t* acc, const uint8_t* src, V fl, V pl,          \
                                                           V keep, int32_t samples) {                              \
        for (int32_t i = 0; i + (LANES) <= samples; i += (LANES)) {                                                \
            V v = LOAD(reinterpret_cast<const V*>(src + 2 * i));                                                   \
            if constexpr (VM >= 9 && VM <= 12) {                                                                   \
                v = scale_##NAME(v, fl, VM - 10);                                                                  \
            } else if constexpr (VM != 20) {                                                                       \
                const V m = MULHS(v, fl);                                                                          \
                v = VM == 0 ? m : (VM == 1 ? ADDS(v, m) : SUBS(m, v));                                             \
            }                                                                                                      \
            if constexpr (PM == 0) v = ADD(MULHS(v, pl), AND(v, keep));                                            \
            if constexpr (PM == 1) v = ADD(v, MULHS(v, pl));                                                       \
            V* a = reinterpret_cast<V*>(acc + 2 * i);                                                              \
            STORE(a, ADDS(LOAD(a), v));                                                                            \
        }                                                                                                          \
    }                                                                                                              \
    template <int VM>                                                                                              \
    __attribute__((target(TARGET))) void voice_pan_##NAME(uint8_t* acc, const uint8_t* src, V fl, V pl, V keep,    \
                                                          int32_t pm, int32_t samples) {                           \
        switch (pm) {                                                                                              \
            case 0: return voice_loop_##NAME<VM, 0>(acc, src, fl, pl, keep, samples);                              \
            case 1: return voice_loop_##NAME<VM, 1>(acc, src, fl, pl, keep, samples);                              \
            default: return voice_loop_##NAME<VM, 20>(acc, src, fl, pl, keep, samples);                            \
        }                                                                                                          \
    }                                                                                                              \
    __attribute__((target(TARGET))) void voice_add_##NAME(uint8_t* acc, const uint8_t* src, int64_t volume,       \
                                                          int64_t pan, int32_t pan_lane, int32_t n) {              \
        const bool panned = pan_lane == 0 || pan_lane == 1;                                                        \
        const auto vl = static_cast<int16_t>(volume & 0xFFFF);                                                     \
        const int64_t vh = (volume - vl) >> 16;                                                                    \
        int32_t vm = 20;                                                                                           \
        if (volume != 65536 && vh >= -1 && vh <= 1)                                                                \
            vm = static_cast<int32_t>(vh);                                                                         \
        else if (volume != 65536 && vector_factor(volume))                                                         \
            vm = 10 + static_cast<int32_t>(volume >> 16);                                                          \
        else if (volume != 65536)                                                                                  \
            return snx_voice_add_plain(acc, src, volume, pan, pan_lane, n);                                       \
        if (panned && (pan < 0 || pan > 65536)) return snx_voice_add_plain(acc, src, volume, pan, pan_lane, n);    \
        const V fl = SET16(vm >= 9 && vm <= 12 ? static_cast<int16_t>(volume & 0xFFFF) : vl);                      \
        const auto pl16 = static_cast<int16_t>(pan & 0xFFFF);                                                      \
        const uint32_t lane_bits = static_cast<uint16_t>(pl16);                                                    \
        const V pl = SET32(static_cast<int32_t>(pan_lane == 1 ? lane_bits << 16 : lane_bits));                     \
        const V keep = SET32(pan_lane == 1 ? 0x0000FFFF : static_cast<int32_t>(0xFFFF0000u));                      \
        const int32_t pm = panned ? static_cast<int32_t>((pan - pl16) >> 16) : 20;                                 \
        const int32_t samples = ((n / 2) / (LANES)) * (LANES);                                                     \
        switch (vm) {                                                                                              \
            case -1: voice_pan_##NAME<-1>(acc, src, fl, pl, keep, pm, samples); break;                             \
            case 0: voice_pan_##NAME<0>(acc, src, fl, pl, keep, pm, samples); break;                               \
            case 1: voice_pan_##NAME<1>(acc, src, fl, pl, keep, pm, samples); break;                               \
            case 9: voice_pan_##NAME<9>(acc, src, fl, pl, keep, pm, samples); break;                               \
            case 10: voice_pan_##NAME<10>(acc, src, fl, pl, keep, pm, samples); break;                             \
            case 11: voice_pan_##NAME<11>(acc, src, fl, pl, keep, pm, samples); break;                             \
            case 12: voice_pan_##NAME<12>(acc, src, fl, pl, keep, pm, samples); break;                             \
            default: voice_pan_##NAME<20>(acc, src, fl, pl, keep, pm, samples); break;                             \
        }                                                                                                          \
        snx_voice_add_plain(acc + 2 * samples, src + 2 * samples, volume, pan, pan_lane, n - 2 * samples);         \
    }

SNX_VOICE_WORKER(sse2, "sse2", __m128i, 8, _mm_loadu_si128, _mm_storeu_si128, _mm_set1_epi16, _mm_set1_epi32,
                 _mm_add_epi16, _mm_adds_epi16, _mm_subs_epi16, _mm_and_si128, _mm_mulhi_epi16)
SNX_VOICE_WORKER(avx2, "avx2", __m256i, 16, _mm256_loadu_si256, _mm256_storeu_si256, _mm256_set1_epi16,
                 _mm256_set1_epi32, _mm256_add_epi16, _mm256_adds_epi16, _mm256_subs_epi16, _mm256_and_si256,
                 _mm256_mulhi_epi16)

#undef SNX_VOICE_WORKER
#undef SNX_SCALE_WORKERS
#undef SNX_SCALE_LOOP
#undef SNX_PAN_LOOP

// ---- reversed copies ----

__attribute__((target("sse2"))) void reverse32_sse2(uint8_t* d, const uint8_t* last, int64_t count) {
    // last points at the final element of the source, which becomes the first of the output; k
    // counts elements already written. Reading moves down while writing moves up, so d must not
    // cover source elements still to be read.
    int64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        // Loads go upward in memory, so a vector that has to end with element last - k * 4 starts
        // three elements, 12 bytes, below it. The loop condition keeps that start at or above the
        // lowest of the count elements.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - k * 4 - 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k * 4), _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    }
    // Both pointers move past what is done, and at most 3 elements remain. With count = 6 one
    // vector writes four, and the plain loop gets 2, beginning 16 bytes below the original last.
    snx_reverse_plain<4>(d + k * 4, last - k * 4, count - k);
}

// The same walk as reverse32_sse2 with eight samples per vector, so the load starts seven samples,
// 14 bytes, below the current one.
__attribute__((target("sse2"))) void reverse16_sse2(uint8_t* d, const uint8_t* last, int64_t count) {
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(last - k * 2 - 14));
        // SSE2 cannot reorder all eight samples with one shuffle, so it takes two stages.
        // Reversing the 32-bit units turns 0 1 2 3 4 5 6 7 into 6 7 4 5 2 3 0 1, and swapping the
        // samples inside each pair then gives 7 6 5 4 3 2 1 0. The pair swap needs two
        // instructions, one for the low four samples and one for the high four.
        v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k * 2), v);
    }
    snx_reverse_plain<2>(d + k * 2, last - k * 2, count - k);
}

__attribute__((target("avx2"))) void reverse32_avx2(uint8_t* d, const uint8_t* last, int64_t count) {
    // Output lane j takes source lane order[j]. This permute crosses the 128-bit halves, so one
    // instruction reverses the whole vector, which a 256-bit shuffle working within each half
    // could not do.
    const __m256i order = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    int64_t k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last - k * 4 - 28));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 4), _mm256_permutevar8x32_epi32(v, order));
    }
    // Up to 7 elements are left and the SSE2 worker takes four of them at once if it can, then
    // hands its own rest to the plain loop.
    reverse32_sse2(d + k * 4, last - k * 4, count - k);
}

// A count of 27 is split over three workers: 16 samples here, 8 in reverse16_sse2 and 3 in the
// plain loop. Each gets d moved up and last moved down by what has been done.
__attribute__((target("avx2"))) void reverse16_avx2(uint8_t* d, const uint8_t* last, int64_t count) {
    // Samples reversed within each 128-bit lane, then the lanes swapped.
    const __m256i within = _mm256_setr_epi8(14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1,  //
                                            14, 15, 12, 13, 10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1);
    int64_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last - k * 2 - 30));
        // The byte shuffle cannot move data between the two 128-bit halves, so afterwards the
        // halves themselves are still in source order. The permute exchanges them as pairs of
        // 64-bit units, and without it samples 8 to 15 of the output would come before 0 to 7.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 2),
                            _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, within), _MM_SHUFFLE(1, 0, 3, 2)));
    }
    reverse16_sse2(d + k * 2, last - k * 2, count - k);
}

// ---- stepped stereo copies ----

// Eight frames per gather; the 32-bit lane offsets hold for 2048 frames at
// steps below 2^19 (speeds below 8), after which the base moves on.
__attribute__((target("avx2"))) void slice32_gather(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step,
                                                    int64_t count, int32_t forward) {
    // Positions are in 16.16 fixed point: a step of 65536 moves one source frame per output frame,
    // and output frame k reads frame (acc + k * step) >> 16, counted from at upwards or,
    // backwards, downwards. Steps of 8 frames or more go to the plain loop because their offsets
    // would outgrow the range the chunks below rely on.
    if (step >= (int64_t{1} << 19)) return snx_slice32_plain(d, at, acc, step, count, forward);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int64_t k = 0;
    while (count - k >= 8) {
        // The chunk is rounded down to whole groups of eight and capped at 2048 frames. With a
        // step below 2^19 the offsets then grow by less than 2^30 per chunk, so with only a
        // fraction in acc they fit the 32-bit lanes.
        const int64_t chunk = std::min<int64_t>((count - k) & ~int64_t{7}, 2048);
        const int32_t* base = reinterpret_cast<const int32_t*>(at);
        const __m256i step8 = _mm256_set1_epi32(static_cast<int32_t>(step * 8));
        __m256i p = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(acc)),
                                     _mm256_mullo_epi32(lanes, _mm256_set1_epi32(static_cast<int32_t>(step))));
        for (int64_t j = 0; j < chunk; j += 8) {
            // The shift drops the fraction and leaves each lane's frame number. Backwards it is
            // negated, which works because the gather treats its indices as signed; the scale of 4
            // turns frames into bytes.
            __m256i index = _mm256_srli_epi32(p, 16);
            if (!forward) index = _mm256_sub_epi32(_mm256_setzero_si256(), index);
            const __m256i v = _mm256_i32gather_epi32(base, index, 4);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + (k + j) * 4), v);
            p = _mm256_add_epi32(p, step8);
        }
        // The whole frames go into the pointer and only the fraction stays in acc, so the next
        // chunk starts with small offsets again. With acc = 32768, a step of 98304 and 8 frames,
        // total is 819200, or 12.5 frames: at moves by 48 bytes and acc is 32768 again. Dropping
        // the fraction would make the position drift with every chunk.
        const int64_t total = acc + chunk * step;
        at = forward ? at + (total >> 16) * 4 : at - (total >> 16) * 4;
        acc = total & 0xFFFF;
        k += chunk;
    }
    snx_slice32_plain(d + k * 4, at, acc, step, count - k, forward);
}

// The eight frames of a group lie at most (65535 + 7 * step) >> 16 frames
// after its first one, so up to this step they all fall inside the `Window`
// frames that start there.
constexpr int64_t window_step(int64_t window) { return (window - 1) * 65536 / 7; }

__attribute__((target("avx2"), always_inline)) inline __m256i window_load(const uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
// b where the mask's sign bit is set, else a.
__attribute__((target("avx2"), always_inline)) inline __m256i window_blend(__m256i a, __m256i b, __m256 mask) {
    // The casts only relabel the bits, no conversion takes place. The float blend looks at nothing
    // but the sign bit of each lane, so a frame number shifted until the wanted bit is on top can
    // serve as the mask without a comparison.
    return _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), mask));
}

// One group of eight frames from the `Window` frames loaded at `lo`: lane j
// takes frame r_j, where `pick` holds r_j (flipped backwards), `high` has
// bit 3 of r_j in the sign, choosing the odd load when r_j & 8, and `higher`
// bit 4, choosing the upper pair of loads (a window of 32).
template <int Window, bool Forward>
__attribute__((target("avx2"), always_inline)) inline __m256i window_group(const uint8_t* lo, __m256i pick,
                                                                           __m256 high, __m256 higher) {
    // Neighbouring loads are eight frames of 4 bytes apart. Backwards the later frames lie at
    // lower addresses, so the second load is below the first.
    const int64_t d = Forward ? 32 : -32;
    // The permute uses only the low three bits of each index, so the same pick serves every load
    // and the blends decide which load counts. Forward, r = 21 picks lane 5 in all four; bit 3 is
    // clear and bit 4 is set, which selects the third load, frames 16 to 23, and so frame 21.
    __m256i v = _mm256_permutevar8x32_epi32(window_load(lo), pick);
    if constexpr (Window >= 16) v = window_blend(v, _mm256_permutevar8x32_epi32(window_load(lo + d), pick), high);
    if constexpr (Window == 32) {
        const __m256i u = window_blend(_mm256_permutevar8x32_epi32(window_load(lo + 2 * d), pick),
                                       _mm256_permutevar8x32_epi32(window_load(lo + 3 * d), pick), high);
        v = window_blend(v, u, higher);
    }
    return v;
}

// Steps up to window_step(Window): per group of eight frames, `Window` / 8
// plain loads from the group's first frame on (backwards: ending at it),
// and each lane picks its frame from them. A group whose window would reach
// past the last frame the copy reads, and what is left after it, go to the
// gather.
template <int Window, bool Forward>
__attribute__((target("avx2"))) void slice32_window(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step,
                                                    int64_t count) {
    // window_group has blend stages for one, two or four loads only, and another size would pick
    // from the wrong frames.
    static_assert(Window == 8 || Window == 16 || Window == 32);
    if (count <= 0) return;
    // The furthest source frame the copy itself reads. Each window must end at or before it, so
    // the loads do not touch frames beyond those a frame-by-frame copy would reach. For a step of
    // 32768, acc 0 and 16 frames it is 7: the first group's window of 8 just fits, while the
    // second starts at frame 4, would reach 11 and is left to the gather.
    const int64_t last = (acc + (count - 1) * step) >> 16;
    // The distance of each lane from the group's first position. Steps here are at most
    // window_step(32), so seven of them fit a 32-bit lane easily.
    const __m256i spread = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                              _mm256_set1_epi32(static_cast<int32_t>(step)));
    // Backwards the loaded frames run from the highest lane down: frame
    // first + r sits in lane 7 - (r & 7).
    const __m256i flip = Forward ? _mm256_setzero_si256() : _mm256_set1_epi32(7);
    int64_t k = 0;
    if (((8 * step) & 0xFFFF) == 0) {
        // Eight frames move a whole number of frames (speeds that are
        // multiples of 1/8): every group picks its lanes the same way, and
        // only the loads move on.
        const int64_t stride = (8 * step) >> 16;
        const __m256i r = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(acc & 0xFFFF)), spread), 16);
        // Exclusive or with 7 turns the low three bits into 7 - (r & 7) and leaves bits 3 and 4
        // alone, so the masks made from r hold in both directions.
        const __m256i pick = _mm256_xor_si256(r, flip);
        // Shifting by 28 brings bit 3 to the sign position, and by 27 bit 4. Smaller windows do
        // not look at the masks they have no blend for.
        const __m256 high = _mm256_castsi256_ps(_mm256_slli_epi32(r, 28));
        const __m256 higher = _mm256_castsi256_ps(_mm256_slli_epi32(r, 27));
        int64_t first = acc >> 16;
        for (; count - k >= 8 && first + Window - 1 <= last; k += 8, first += stride) {
            // Backwards the load has to end with frame first in its top lane, so it starts seven
            // frames, 28 bytes, below that frame.
            const uint8_t* lo = Forward ? at + first * 4 : at - first * 4 - 28;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 4),
                                window_group<Window, Forward>(lo, pick, high, higher));
        }
        // Brings acc level with the k frames written. The general loop then starts at the same
        // group this one stopped at and leaves at once, for the same reason.
        acc += k * step;
    }
    // Here the fraction changes from group to group, so the lane choice and the masks are worked
    // out anew each time. acc keeps its whole frames, and first is taken from it for every group.
    for (; count - k >= 8; k += 8, acc += 8 * step) {
        const int64_t first = acc >> 16;
        if (first + Window - 1 > last) break;
        const __m256i r = _mm256_srli_epi32(
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(acc & 0xFFFF)), spread), 16);
        const __m256i pick = _mm256_xor_si256(r, flip);
        const uint8_t* lo = Forward ? at + first * 4 : at - first * 4 - 28;
        const __m256 high = _mm256_castsi256_ps(_mm256_slli_epi32(r, 28));
        const __m256 higher = _mm256_castsi256_ps(_mm256_slli_epi32(r, 27));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 4),
                            window_group<Window, Forward>(lo, pick, high, higher));
    }
    // The whole frames move into the pointer so that the gather receives a fraction below 65536,
    // as its 32-bit offsets need, however far the windows got. It also takes the complete copy
    // when not even the first window fitted.
    const int64_t moved = (acc >> 16) * 4;
    slice32_gather(d + k * 4, Forward ? at + moved : at - moved, acc & 0xFFFF, step, count - k, Forward);
}

__attribute__((target("avx2"))) void slice32_avx2(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step,
                                                  int64_t count, int32_t forward) {
    if (step <= window_step(8))
        return forward ? slice32_window<8, true>(d, at, acc, step, count)
                       : slice32_window<8, false>(d, at, acc, step, count);
    if (step <= window_step(16))
        return forward ? slice32_window<16, true>(d, at, acc, step, count)
                       : slice32_window<16, false>(d, at, acc, step, count);
    if (step <= window_step(32))
        return forward ? slice32_window<32, true>(d, at, acc, step, count)
                       : slice32_window<32, false>(d, at, acc, step, count);
    slice32_gather(d, at, acc, step, count, forward);
}

}  // namespace

// Appends two entries, sse2 and then avx2, whatever the CPU offers. A set the CPU lacks keeps its
// name but has null for every function, so a user of the list has to test the pointers before
// calling. The entries are filled by position, and the two reverse workers share one signature, so
// exchanging them would compile without complaint.
void snx_x86_workers(std::vector<SnxWorker>& workers, const SnxCpuFeatures& cpu) {
    // The sse2 entry uses the plain stepped copy, because SSE2 has neither a gather nor a permute
    // with variable lane numbers, on which the AVX2 versions rest.
    if (cpu.sse2)
        workers.push_back(
            {"sse2", copy_sse2, mix16_sse2, scale16_sse2, pan16_sse2, reverse16_sse2, reverse32_sse2, snx_slice32_plain,
             voice_add_sse2});
    else
        workers.push_back({"sse2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    // The target attributes let these functions be compiled without enabling AVX2 for the whole
    // program, but running one on a CPU without it ends in an illegal instruction. This test is
    // what keeps their addresses out of the list there.
    if (cpu.avx2)
        workers.push_back(
            {"avx2", copy_avx2, mix16_avx2, scale16_avx2, pan16_avx2, reverse16_avx2, reverse32_avx2, slice32_avx2,
             voice_add_avx2});
    else
        workers.push_back({"avx2", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
}

#else

#include "snx_cpu.h"
#include "snx_workers.h"

// On other processors the function still exists, so callers need no condition of their own, and it
// leaves the list as it was, without even the null entries.
void snx_x86_workers(std::vector<SnxWorker>&, const SnxCpuFeatures&) {}

#endif
