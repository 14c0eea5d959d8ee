// SPDX-License-Identifier: Zlib
// AVX2 workers of the linear and cubic resamplers for stereo frames. Each
// gives exactly its plain twin's samples (snx_resample.h) and reads no frame
// the plain twin does not; the comparison test holds them to that.
//
// Per group of eight output frames, the frames the group reads are loaded
// as a window of 16 or 32 frames from the group's first tap on, and each tap
// of each lane is picked from it with a lane permute. A tap pair is then
// combined sample by sample with rounding high multiplies (pmulhrsw) and
// saturating additions, in the order the plain twin uses. When eight frames
// move a whole number of frames (speeds that are multiples of 1/8) the picks
// and weights are the same for every group and are made once.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

#include "snx_resample.h"
#include "snx_workers.h"

namespace {

// b where the mask's sign bit is set, else a.
__attribute__((target("avx2"), always_inline)) inline __m256i choose(__m256i a, __m256i b, __m256i mask) {
    return _mm256_castps_si256(
        _mm256_blendv_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _mm256_castsi256_ps(mask)));
}

// Lane j's tap at window frame idx_j, from `Loads` loads of eight frames.
// Backwards the window's frames run down from `lo`: frame r of a load sits
// in lane 7 - (r & 7).
// The loads are named members, not an array: an array would be copied to
// the stack in halves and read back whole, which stalls every group.
template <int Loads, bool Forward>
struct Window {
    __m256i v0, v1, v2, v3;

    __attribute__((target("avx2"), always_inline)) static __m256i load(const uint8_t* lo, int k) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Forward ? lo + 32 * k : lo - 32 * k));
    }
    __attribute__((target("avx2"), always_inline)) explicit Window(const uint8_t* lo)
        : v0(load(lo, 0)), v1(load(lo, 1)) {
        if constexpr (Loads == 4) {
            v2 = load(lo, 2);
            v3 = load(lo, 3);
        } else {
            v2 = v3 = v0;
        }
    }

    __attribute__((target("avx2"), always_inline)) __m256i pick(__m256i idx) const {
        const __m256i lane = Forward ? idx : _mm256_xor_si256(idx, _mm256_set1_epi32(7));
        const __m256i bit3 = _mm256_slli_epi32(idx, 28);
        const __m256i low =
            choose(_mm256_permutevar8x32_epi32(v0, lane), _mm256_permutevar8x32_epi32(v1, lane), bit3);
        if constexpr (Loads == 2) {
            return low;
        } else {
            const __m256i high =
                choose(_mm256_permutevar8x32_epi32(v2, lane), _mm256_permutevar8x32_epi32(v3, lane), bit3);
            return choose(low, high, _mm256_slli_epi32(idx, 27));
        }
    }
};

// What a group needs besides its window: each lane's first tap in the
// window, and the weights in both samples of each frame. Linear: the 15-bit
// fraction (wa[0]). Cubic: the factors of the frames at (wa[0]), after
// (wb[0]), before (wa[1]) and two after (wb[1]) the position, and the lanes
// whose frame at the position weighs 0 (its factor -32768), where that
// frame's term is 0: pmulhrsw wraps -32768 times -32768 to -32768, so
// the term is cleared rather than computed.
struct Group {
    __m256i idx;
    __m256i wa[2], wb[2];
    __m256i at_nothing;
};

// A 16-bit value held in each 32-bit lane, in both its halves.
__attribute__((target("avx2"), always_inline)) inline __m256i both(__m256i x) {
    return _mm256_blend_epi16(x, _mm256_slli_epi32(x, 16), 0xAA);
}

// `frac` holds the eight positions relative to the group's first frame.
template <bool Cubic>
__attribute__((target("avx2"), always_inline)) inline Group make_group(__m256i frac) {
    Group g;
    g.idx = _mm256_srli_epi32(frac, 16);
    if constexpr (!Cubic) {
        const __m256i t = _mm256_and_si256(_mm256_srli_epi32(frac, 1), _mm256_set1_epi32(0x7FFF));
        g.wa[0] = _mm256_or_si256(_mm256_slli_epi32(t, 16), t);
        g.wb[0] = g.wa[1] = g.wb[1] = g.wa[0];
        g.at_nothing = _mm256_setzero_si256();
        return g;
    } else {
        const __m256i t = _mm256_and_si256(_mm256_srli_epi32(frac, 2), _mm256_set1_epi32(0x3FFF));
        const __m256i unit = _mm256_set1_epi32(16384);
        // The products stay below 2^16 in the low half of each lane.
        const __m256i t2 = _mm256_mulhi_epu16(_mm256_slli_epi32(t, 2), t);
        const __m256i t3 = _mm256_mulhi_epu16(_mm256_slli_epi32(t2, 2), t);
        const __m256i before = _mm256_srai_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_slli_epi32(t2, 1), t3), t), 1);
        const __m256i three_t3 = _mm256_add_epi32(_mm256_slli_epi32(t3, 1), t3);
        const __m256i five_t2 = _mm256_add_epi32(_mm256_slli_epi32(t2, 2), t2);
        const __m256i at = _mm256_add_epi32(unit, _mm256_srai_epi32(_mm256_sub_epi32(three_t3, five_t2), 1));
        const __m256i next = _mm256_srai_epi32(_mm256_sub_epi32(t3, t2), 1);
        const __m256i after = _mm256_sub_epi32(_mm256_sub_epi32(_mm256_sub_epi32(unit, before), at), next);
        // The 15-bit factors, in both samples of each frame.
        g.wa[0] = both(_mm256_slli_epi32(_mm256_sub_epi32(at, unit), 1));
        g.wb[0] = both(_mm256_min_epi32(_mm256_slli_epi32(after, 1), _mm256_set1_epi32(32767)));
        g.wa[1] = both(_mm256_slli_epi32(before, 1));
        g.wb[1] = both(_mm256_slli_epi32(next, 1));
        g.at_nothing = _mm256_cmpeq_epi16(g.wa[0], _mm256_set1_epi16(-32768));
        return g;
    }
}

// The group's frames from its taps: g0, g1 (linear) or g0 ... g3 (cubic),
// each lane's taps in play order.
template <bool Cubic>
__attribute__((target("avx2"), always_inline)) inline __m256i combine(__m256i g0, __m256i g1, __m256i g2, __m256i g3,
                                                                      const Group& g) {
    if constexpr (!Cubic) {
        // pmulhrsw is (d * t + 16384) >> 15.
        return _mm256_adds_epi16(g0, _mm256_mulhrs_epi16(_mm256_subs_epi16(g1, g0), g.wa[0]));
    }
    // g0..g3 are the frames before, at, after and two after the position.
    __m256i r = _mm256_andnot_si256(g.at_nothing, _mm256_adds_epi16(g1, _mm256_mulhrs_epi16(g1, g.wa[0])));
    r = _mm256_adds_epi16(r, _mm256_mulhrs_epi16(g0, g.wa[1]));
    r = _mm256_adds_epi16(r, _mm256_mulhrs_epi16(g3, g.wb[1]));
    return _mm256_adds_epi16(r, _mm256_mulhrs_epi16(g2, g.wb[0]));
}

template <int Loads, bool Forward, bool Cubic>
__attribute__((target("avx2"), always_inline)) inline __m256i interpolate(const Window<Loads, Forward>& w,
                                                                          const Group& g) {
    const __m256i g0 = w.pick(g.idx);
    const __m256i g1 = w.pick(_mm256_add_epi32(g.idx, _mm256_set1_epi32(1)));
    if constexpr (!Cubic) return combine<false>(g0, g1, g0, g1, g);
    const __m256i g2 = w.pick(_mm256_add_epi32(g.idx, _mm256_set1_epi32(2)));
    const __m256i g3 = w.pick(_mm256_add_epi32(g.idx, _mm256_set1_epi32(3)));
    return combine<true>(g0, g1, g2, g3, g);
}

template <bool Forward>
__attribute__((target("avx2"), always_inline)) inline __m256i gather_tap(const int* base, __m256i index, int32_t k) {
    index = _mm256_add_epi32(index, _mm256_set1_epi32(k));
    if (!Forward) index = _mm256_sub_epi32(_mm256_setzero_si256(), index);
    return _mm256_i32gather_epi32(base, index, 4);
}

// The same with each tap gathered: reads only the frames the taps need, for
// the groups at the end of a copy, where a window would reach past them.
// `low` is the group's lowest tap relative to `at`, in play order.
template <bool Forward, bool Cubic>
__attribute__((target("avx2"), always_inline)) inline __m256i interpolate_gathered(const uint8_t* at, int64_t low,
                                                                                   const Group& g) {
    const auto* base = reinterpret_cast<const int*>(at);
    const __m256i first = _mm256_add_epi32(g.idx, _mm256_set1_epi32(static_cast<int32_t>(low)));
    const __m256i g0 = gather_tap<Forward>(base, first, 0);
    const __m256i g1 = gather_tap<Forward>(base, first, 1);
    if constexpr (!Cubic) return combine<false>(g0, g1, g0, g1, g);
    return combine<true>(g0, g1, gather_tap<Forward>(base, first, 2), gather_tap<Forward>(base, first, 3), g);
}

template <int Loads, bool Forward, bool Cubic>
__attribute__((target("avx2"))) void resample_window(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step,
                                                     int64_t count) {
    constexpr int64_t behind = Cubic ? 1 : 0;  // window frames before a lane's position
    constexpr int64_t ahead = Cubic ? 2 : 1;
    constexpr int64_t span = 8 * Loads;
    // The last frame the plain twin reads, relative to `at`.
    const int64_t last = ((acc + (count - 1) * step) >> 16) + ahead;
    const __m256i spread = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                              _mm256_set1_epi32(static_cast<int32_t>(step)));
    auto window_at = [&](int64_t first) {
        // The window's lowest frame in play order, and where its load starts.
        const int64_t low = first - behind;
        return Forward ? at + low * 4 : at - (low + 7) * 4;
    };
    int64_t k = 0;
    if (((8 * step) & 0xFFFF) == 0) {
        const int64_t stride = (8 * step) >> 16;
        const Group g = make_group<Cubic>(
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(acc & 0xFFFF)), spread));
        int64_t first = acc >> 16;
        for (; count - k >= 8 && first - behind + span - 1 <= last; k += 8, first += stride) {
            const Window<Loads, Forward> w(window_at(first));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 4), interpolate<Loads, Forward, Cubic>(w, g));
        }
        acc += k * step;
    }
    for (; count - k >= 8; k += 8, acc += 8 * step) {
        const int64_t first = acc >> 16;
        if (first - behind + span - 1 > last) break;
        const Group g = make_group<Cubic>(
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(acc & 0xFFFF)), spread));
        const Window<Loads, Forward> w(window_at(first));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 4), interpolate<Loads, Forward, Cubic>(w, g));
    }
    for (; count - k >= 8; k += 8, acc += 8 * step) {
        const Group g = make_group<Cubic>(
            _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(acc & 0xFFFF)), spread));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + k * 4),
                            interpolate_gathered<Forward, Cubic>(at, (acc >> 16) - behind, g));
    }
    if (k < count) {
        const int32_t forward = Forward ? 1 : 0;
        if constexpr (Cubic)
            snx_cubic_plain<4>(d + k * 4, at, acc, step, count - k, forward);
        else
            snx_linear_plain<4>(d + k * 4, at, acc, step, count - k, forward);
    }
}

// The steps up to which lane 7's last tap stays inside a window of `span`
// frames: (65535 + 7 * step) >> 16 + taps - 1 <= span - 1.
constexpr int64_t window_limit(int64_t span, int64_t taps) { return (span - taps) * 65536 / 7; }

template <bool Cubic>
__attribute__((target("avx2"))) void resample_avx2(uint8_t* d, const uint8_t* at, int64_t acc, int64_t step,
                                                   int64_t count, int32_t forward) {
    constexpr int64_t taps = Cubic ? 4 : 2;
    if (count <= 0) return;
    if (step <= window_limit(16, taps))
        return forward ? resample_window<2, true, Cubic>(d, at, acc, step, count)
                       : resample_window<2, false, Cubic>(d, at, acc, step, count);
    if (step <= window_limit(32, taps))
        return forward ? resample_window<4, true, Cubic>(d, at, acc, step, count)
                       : resample_window<4, false, Cubic>(d, at, acc, step, count);
    if constexpr (Cubic)
        snx_cubic_plain<4>(d, at, acc, step, count, forward);
    else
        snx_linear_plain<4>(d, at, acc, step, count, forward);
}

}  // namespace

void snx_x86_resample_workers(std::vector<SnxWorker>& workers, const SnxCpuFeatures& cpu) {
    if (!cpu.avx2) return;
    for (SnxWorker& w : workers) {
        if (std::strcmp(w.name, "avx2") != 0) continue;
        w.linear32 = resample_avx2<false>;
        w.cubic32 = resample_avx2<true>;
    }
}

#else

#include "snx_workers.h"

void snx_x86_resample_workers(std::vector<SnxWorker>&, const SnxCpuFeatures&) {}

#endif
