// SPDX-License-Identifier: Zlib
// The SSE2 and AVX2 gain-ramp workers for stereo frames. Each gives exactly
// its plain twin's samples (snx_ramp.h); the comparison test holds them to
// that.
//
// AVX2: eight frames a step. Each ramp is kept as eight 64-bit positions shifted
// left by 8, so that a frame's 16.16 factor is the upper half of its lane:
// two additions and one shuffle a step give the eight factors. A sample s
// times a factor f in [0, 163840) is floor(s * f / 65536) = rounding-down
// high multiply by f's low half (read as signed) plus s once for f >= 32768
// and once more for f >= 98304, added with saturation: the partial sums
// saturate only where the whole does. The factors of a ramp move one way,
// so a run is cut where they cross 32768 and 98304, and each part knows how
// many times s is added. SSE2 does the same four frames a step, with the
// masks taken per frame.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "snx_ramp.h"

namespace {

// A ramp's factors for eight frames: lanes of `a` follow frames 0, 1, 4, 5
// of the step, lanes of `b` frames 2, 3, 6, 7.
struct Ramp8 {
    __m256i a, b, step;

    __attribute__((target("avx2"))) Ramp8(const SnxGainRamp& r, int64_t first) {
        const int64_t base = (r.at + (first + 1) * r.step + (int64_t{1} << 23)) * 256, unit = r.step * 256;
        const __m256i lanes = _mm256_setr_epi64x(0, 1, 4, 5);
        const __m256i low = _mm256_mul_epu32(lanes, _mm256_set1_epi64x(static_cast<long long>(unit & 0xFFFFFFFF)));
        const __m256i high = _mm256_slli_epi64(_mm256_mul_epu32(lanes, _mm256_set1_epi64x(unit >> 32)), 32);
        a = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<long long>(base)), _mm256_add_epi64(low, high));
        b = _mm256_add_epi64(a, _mm256_set1_epi64x(static_cast<long long>(2 * unit)));
        step = _mm256_set1_epi64x(static_cast<long long>(unit * 8));
    }
    // The factors of this step's frames, one per 32-bit lane in frame order.
    __attribute__((target("avx2"), always_inline)) __m256i factors() const {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    __attribute__((target("avx2"), always_inline)) void next() {
        a = _mm256_add_epi64(a, step);
        b = _mm256_add_epi64(b, step);
    }
};

// floor(s * f / 65536) saturated, for f in [0, 98304) (Wide: [0, 163840)),
// from f's low half per sample and the masks of f >= 32768 and f >= 98304.
template <bool Wide>
__attribute__((target("avx2"), always_inline)) inline __m256i scale(__m256i s, __m256i low, __m256i once,
                                                                    __m256i twice) {
    const __m256i v = _mm256_adds_epi16(_mm256_mulhi_epi16(s, low), _mm256_and_si256(s, once));
    if constexpr (!Wide) return v;
    return _mm256_adds_epi16(v, _mm256_and_si256(s, twice));
}

__attribute__((target("avx2"), always_inline)) inline __m256i at_least(__m256i f, int32_t limit) {
    return _mm256_cmpgt_epi32(f, _mm256_set1_epi32(limit - 1));
}

// `scaled` in the samples of channel `lane` (0 left, 1 right), `other` in
// the other channel's.
__attribute__((target("avx2"))) inline __m256i channels(int32_t lane, uint16_t scaled, uint16_t other) {
    const uint32_t left = lane == 0 ? scaled : other, right = lane == 0 ? other : scaled;
    return _mm256_set1_epi32(static_cast<int32_t>(left | (right << 16)));
}

// How the volume stage knows each factor's whole part: kMasked and
// kMaskedWide per frame (the masks of f >= 32768 and f >= 98304), or the
// same for every frame of the loop: below 32768 (kBelowHalf), below 98304
// (kBelowOneAndAHalf) or above (kAbove).
enum VolumeRange : int32_t { kBelowHalf = 0, kBelowOneAndAHalf = 1, kAbove = 2, kMasked = 3, kMaskedWide = 4 };

inline int32_t range_of(int64_t f) { return f >= 98304 ? kAbove : (f >= 32768 ? kBelowOneAndAHalf : kBelowHalf); }

template <int32_t Range, int32_t PanMode>
__attribute__((target("avx2"))) void ramp_loop(uint8_t* acc, const uint8_t* src, const SnxRampGains& g,
                                               int64_t first, int32_t steps) {
    // Each frame's low factor half in both of its samples.
    const __m256i low_words = _mm256_setr_epi8(0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13,  //
                                               0, 1, 0, 1, 4, 5, 4, 5, 8, 9, 8, 9, 12, 13, 12, 13);
    Ramp8 volume(g.volume, first);
    // The pan ramps only when both channels move (else never read).
    constexpr bool both = PanMode == SnxRampGains::kBothRamped;
    Ramp8 left(both ? g.left : SnxGainRamp{}, both ? first : 0);
    Ramp8 right(both ? g.right : SnxGainRamp{}, both ? first : 0);
    // The held pan factor on its channel; the other channel's samples kept.
    const auto pan_low = static_cast<uint16_t>(g.pan & 0xFFFF);
    const uint16_t pan_once = g.pan >= 32768 ? 0xFFFF : 0;
    const __m256i held_low = channels(g.pan_lane, pan_low, 0), held_once = channels(g.pan_lane, pan_once, 0xFFFF);
    for (int32_t n = 0; n < steps; ++n, src += 32, acc += 32) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
        const __m256i f = volume.factors();
        const __m256i low = _mm256_shuffle_epi8(f, low_words);
        if constexpr (Range == kMasked || Range == kMaskedWide) {
            s = scale<Range == kMaskedWide>(s, low, at_least(f, 32768), at_least(f, 98304));
        } else {
            __m256i v = _mm256_mulhi_epi16(s, low);
            if constexpr (Range >= kBelowOneAndAHalf) v = _mm256_adds_epi16(v, s);
            if constexpr (Range == kAbove) v = _mm256_adds_epi16(v, s);
            s = v;
        }
        volume.next();
        if constexpr (PanMode == SnxRampGains::kOneChannel) {
            s = scale<false>(s, held_low, held_once, held_once);
        } else if constexpr (PanMode == SnxRampGains::kBothRamped) {
            const __m256i l = left.factors(), r = right.factors();
            const __m256i lows = _mm256_blend_epi16(l, _mm256_slli_epi32(r, 16), 0xAA);
            const __m256i once = _mm256_blend_epi16(at_least(l, 32768), at_least(r, 32768), 0xAA);
            s = scale<false>(s, lows, once, once);
            left.next();
            right.next();
        }
        auto* a = reinterpret_cast<__m256i*>(acc);
        _mm256_storeu_si256(a, _mm256_adds_epi16(_mm256_loadu_si256(a), s));
    }
}

template <int32_t Range>
void ramp_pan(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t steps) {
    if (g.pan_mode == SnxRampGains::kOneChannel)
        ramp_loop<Range, SnxRampGains::kOneChannel>(acc, src, g, first, steps);
    else
        ramp_loop<Range, SnxRampGains::kNoPan>(acc, src, g, first, steps);
}

// The frames from j on whose volume factors lie in the range of frame j's
// end at the returned frame: the factors move one way, so the ranges come
// in runs.
int32_t range_end(const SnxGainRamp& r, int64_t first, int32_t j, int32_t frames) {
    const int32_t range = range_of(snx_ramp_factor(r, first + j));
    int32_t lo = j, hi = frames;
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        (range_of(snx_ramp_factor(r, first + mid)) == range ? lo : hi) = mid;
    }
    return hi;
}

void voice_ramp_avx2(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t frames) {
    bool wide = false;
    if (frames < 8 || !snx_ramp_vector_range(g, first, frames, &wide))
        return snx_voice_ramp_plain(acc, src, g, first, frames);
    if (g.pan_mode == SnxRampGains::kBothRamped) {
        const int32_t steps = frames / 8;
        if (wide)
            ramp_loop<kMaskedWide, SnxRampGains::kBothRamped>(acc, src, g, first, steps);
        else
            ramp_loop<kMasked, SnxRampGains::kBothRamped>(acc, src, g, first, steps);
        const int32_t done = steps * 8;
        return snx_voice_ramp_plain(acc + 4 * done, src + 4 * done, g, first + done, frames - done);
    }
    // A run of frames in one range at a time, its last part group plain
    // (most runs lie in one range: no search then).
    const bool one_range = range_of(snx_ramp_factor(g.volume, first)) ==
                           range_of(snx_ramp_factor(g.volume, first + frames - 1));
    for (int32_t j = 0; j < frames;) {
        const int32_t end = one_range ? frames : range_end(g.volume, first, j, frames);
        const int32_t steps = (end - j) / 8;
        switch (range_of(snx_ramp_factor(g.volume, first + j))) {
            case kBelowHalf: ramp_pan<kBelowHalf>(acc + 4 * j, src + 4 * j, g, first + j, steps); break;
            case kBelowOneAndAHalf: ramp_pan<kBelowOneAndAHalf>(acc + 4 * j, src + 4 * j, g, first + j, steps); break;
            default: ramp_pan<kAbove>(acc + 4 * j, src + 4 * j, g, first + j, steps); break;
        }
        const int32_t done = j + steps * 8;
        snx_voice_ramp_plain(acc + 4 * done, src + 4 * done, g, first + done, end - done);
        j = end;
    }
}

// ---- SSE2 (every x86-64 processor: no target needed) ----

// A ramp's factors for four frames: `a` follows frames 0 and 1, `b` 2 and 3.
struct Ramp4 {
    __m128i a, b, step;

    Ramp4(const SnxGainRamp& r, int64_t first) {
        auto at = [&](int64_t j) {
            return static_cast<long long>((r.at + (first + j + 1) * r.step + (int64_t{1} << 23)) * 256);
        };
        a = _mm_set_epi64x(at(1), at(0));
        b = _mm_set_epi64x(at(3), at(2));
        step = _mm_set1_epi64x(static_cast<long long>(r.step * 4 * 256));
    }
    __m128i factors() const {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
    }
    void next() {
        a = _mm_add_epi64(a, step);
        b = _mm_add_epi64(b, step);
    }
};

template <bool Wide>
inline __m128i scale_sse2(__m128i s, __m128i low, __m128i once, __m128i twice) {
    const __m128i v = _mm_adds_epi16(_mm_mulhi_epi16(s, low), _mm_and_si128(s, once));
    if constexpr (!Wide) return v;
    return _mm_adds_epi16(v, _mm_and_si128(s, twice));
}

inline __m128i at_least_sse2(__m128i f, int32_t limit) { return _mm_cmpgt_epi32(f, _mm_set1_epi32(limit - 1)); }

// The low halves of a frame's factor (`left`) in its left sample and of
// `right` in its right one.
inline __m128i halves(__m128i left, __m128i right) {
    return _mm_or_si128(_mm_and_si128(left, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(right, 16));
}

template <bool Wide, int32_t PanMode>
void ramp_loop_sse2(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t steps) {
    Ramp4 volume(g.volume, first);
    Ramp4 left(PanMode == SnxRampGains::kBothRamped ? g.left : SnxGainRamp{}, first);
    Ramp4 right(PanMode == SnxRampGains::kBothRamped ? g.right : SnxGainRamp{}, first);
    const auto pan_low = static_cast<uint16_t>(g.pan & 0xFFFF);
    const uint16_t pan_once = g.pan >= 32768 ? 0xFFFF : 0;
    auto channel_lanes = [&](uint16_t scaled, uint16_t other) {
        const uint32_t l = g.pan_lane == 0 ? scaled : other, r = g.pan_lane == 0 ? other : scaled;
        return _mm_set1_epi32(static_cast<int32_t>(l | (r << 16)));
    };
    const __m128i held_low = channel_lanes(pan_low, 0), held_once = channel_lanes(pan_once, 0xFFFF);
    for (int32_t n = 0; n < steps; ++n, src += 16, acc += 16) {
        __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i f = volume.factors();
        s = scale_sse2<Wide>(s, halves(f, f), at_least_sse2(f, 32768), at_least_sse2(f, 98304));
        volume.next();
        if constexpr (PanMode == SnxRampGains::kOneChannel) {
            s = scale_sse2<false>(s, held_low, held_once, held_once);
        } else if constexpr (PanMode == SnxRampGains::kBothRamped) {
            const __m128i l = left.factors(), r = right.factors();
            const __m128i once = halves(at_least_sse2(l, 32768), at_least_sse2(r, 32768));
            s = scale_sse2<false>(s, halves(l, r), once, once);
            left.next();
            right.next();
        }
        auto* a = reinterpret_cast<__m128i*>(acc);
        _mm_storeu_si128(a, _mm_adds_epi16(_mm_loadu_si128(a), s));
    }
}

template <bool Wide>
void ramp_pan_sse2(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t steps) {
    if (g.pan_mode == SnxRampGains::kOneChannel)
        ramp_loop_sse2<Wide, SnxRampGains::kOneChannel>(acc, src, g, first, steps);
    else if (g.pan_mode == SnxRampGains::kBothRamped)
        ramp_loop_sse2<Wide, SnxRampGains::kBothRamped>(acc, src, g, first, steps);
    else
        ramp_loop_sse2<Wide, SnxRampGains::kNoPan>(acc, src, g, first, steps);
}

void voice_ramp_sse2(uint8_t* acc, const uint8_t* src, const SnxRampGains& g, int64_t first, int32_t frames) {
    bool wide = false;
    const int32_t steps = frames / 4;
    if (steps == 0 || !snx_ramp_vector_range(g, first, frames, &wide))
        return snx_voice_ramp_plain(acc, src, g, first, frames);
    if (wide)
        ramp_pan_sse2<true>(acc, src, g, first, steps);
    else
        ramp_pan_sse2<false>(acc, src, g, first, steps);
    const int32_t done = steps * 4;
    snx_voice_ramp_plain(acc + 4 * done, src + 4 * done, g, first + done, frames - done);
}

}  // namespace

void snx_x86_ramp_workers(std::vector<SnxWorker>& workers, const SnxCpuFeatures& cpu) {
    for (SnxWorker& w : workers) {
        if (cpu.sse2 && std::strcmp(w.name, "sse2") == 0) w.voice_ramp = voice_ramp_sse2;
        if (cpu.avx2 && std::strcmp(w.name, "avx2") == 0) w.voice_ramp = voice_ramp_avx2;
    }
}

#else

#include "snx_ramp.h"

void snx_x86_ramp_workers(std::vector<SnxWorker>&, const SnxCpuFeatures&) {}

#endif
