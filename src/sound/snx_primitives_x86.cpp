// Vector workers of COPY and MIX16 for x86 (SSE2, AVX2). Each gives exactly
// its plain twin's result (snx_primitives.cpp) for every byte count and
// alignment and touches nothing beyond n bytes; the comparison test holds
// them to that.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "snx_local.h"
#include "snx_primitives_plain.h"

namespace {

// Above this size a copy no longer fits the caches, and stores that bypass
// them win; below it they would evict what the mixer reads next.
constexpr int32_t streaming_threshold = 1 << 20;

// The head of every vector copy: 1, 2 and 4 bytes for the low bits of n, so
// that the rest is a multiple of 8. Ascending, each unit read before written.
inline int32_t copy_head(uint8_t* d, const uint8_t* s, int32_t n) {
    int32_t i = 0;
    if (n & 1) {
        d[0] = s[0];
        i = 1;
    }
    if (n & 2) {
        uint16_t v;
        std::memcpy(&v, s + i, 2);
        std::memcpy(d + i, &v, 2);
        i += 2;
    }
    if (n & 4) {
        uint32_t v;
        std::memcpy(&v, s + i, 4);
        std::memcpy(d + i, &v, 4);
        i += 4;
    }
    return i;
}

__attribute__((target("sse2"))) void copy_sse2(void* dst, const void* src, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    int32_t i = copy_head(d, s, n);
    const int32_t rest = n - i;
    if (rest & 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        std::memcpy(d + i, &v, 8);
        i += 8;
    }
    if (rest & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        i += 16;
    }
    if (rest & 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        i += 32;
    }
    const bool stream = n >= streaming_threshold && ((reinterpret_cast<uintptr_t>(d + i) & 15) == 0);
    for (; i < n; i += 64) {
        const auto* p = reinterpret_cast<const __m128i*>(s + i);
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
    if (stream) _mm_sfence();
}

__attribute__((target("avx2"))) void copy_avx2(void* dst, const void* src, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* s = static_cast<const uint8_t*>(src);
    int32_t i = copy_head(d, s, n);
    const int32_t rest = n - i;
    if (rest & 8) {
        uint64_t v;
        std::memcpy(&v, s + i, 8);
        std::memcpy(d + i, &v, 8);
        i += 8;
    }
    if (rest & 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
        i += 16;
    }
    if (rest & 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)));
        i += 32;
    }
    const bool stream = n >= streaming_threshold && ((reinterpret_cast<uintptr_t>(d + i) & 31) == 0);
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
    if (stream) _mm_sfence();
}

__attribute__((target("sse2"))) void mix16_sse2(void* dst, const void* a, const void* b, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    const int32_t samples = n / 2;
    int32_t i = 0;
    for (; i + 8 <= samples; i += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 2 * i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_adds_epi16(u, v));
    }
    snx_mix16_tail(d, x, y, i, samples);
}

__attribute__((target("avx2"))) void mix16_avx2(void* dst, const void* a, const void* b, int32_t n) {
    auto* d = static_cast<uint8_t*>(dst);
    const auto* x = static_cast<const uint8_t*>(a);
    const auto* y = static_cast<const uint8_t*>(b);
    const int32_t samples = n / 2;
    int32_t i = 0;
    for (; i + 32 <= samples; i += 32) {
        const auto* p = reinterpret_cast<const __m256i*>(x + 2 * i);
        const auto* q = reinterpret_cast<const __m256i*>(y + 2 * i);
        const __m256i s0 = _mm256_adds_epi16(_mm256_loadu_si256(p), _mm256_loadu_si256(q));
        const __m256i s1 = _mm256_adds_epi16(_mm256_loadu_si256(p + 1), _mm256_loadu_si256(q + 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i), s0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 2 * i) + 1, s1);
    }
    for (; i + 8 <= samples; i += 8) {
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 2 * i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 2 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 2 * i), _mm_adds_epi16(u, v));
    }
    snx_mix16_tail(d, x, y, i, samples);
}

}  // namespace

void snx_vector_workers(std::vector<SnxWorker>& copy, std::vector<SnxWorker>& mix16, const SnxCpuFeatures& cpu) {
    copy.push_back({"sse2", cpu.sse2 ? copy_sse2 : nullptr, nullptr});
    copy.push_back({"avx2", cpu.avx2 ? copy_avx2 : nullptr, nullptr});
    mix16.push_back({"sse2", nullptr, cpu.sse2 ? mix16_sse2 : nullptr});
    mix16.push_back({"avx2", nullptr, cpu.avx2 ? mix16_avx2 : nullptr});
}

#else

#include "snx_local.h"

void snx_vector_workers(std::vector<SnxWorker>&, std::vector<SnxWorker>&, const SnxCpuFeatures&) {}

#endif
