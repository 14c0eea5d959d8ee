// SPDX-License-Identifier: Zlib
// Processor features, the clock-rate measurement and the cycle counter, all
// made once; the workers chosen from the features are in snx_workers.cpp.
#include <chrono>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
// Reads the processor's features and clock rate and picks the counter that CPUCOUNTER returns.
// snx_cpu() keeps the detected flags in a local static, and the exported flag functions, the clock
// measurement and the load-time choice read that one copy. With a time-stamp counter, both the
// rate and the count come from it. Without the identification instruction, a timed countdown gives
// the rate, and the count is that rate times the monotonic clock. With the instruction but no
// time-stamp counter, both are 0.
#define SNX_X86 1
#endif

#include "primitives.h"
#include "snx.h"
#include "snx_cpu.h"

namespace {

#if SNX_X86
// Pushes the flags twice: one copy is worked on, the other stays on the stack until the last popf
// restores the flags. Bit 21 is flipped, loaded and read back, and the two readings differ only
// where the processor lets the bit change.
bool flags_bit21_toggles() {
#if defined(__x86_64__)
    uint64_t before, after;
    __asm__ volatile(
        "pushfq\n\t"
        "pushfq\n\t"
        "popq %0\n\t"
        "movq %0, %1\n\t"
        "xorq $0x200000, %1\n\t"
        "pushq %1\n\t"
        "popfq\n\t"
        "pushfq\n\t"
        "popq %1\n\t"
        "popfq\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#else
    uint32_t before, after;
    __asm__ volatile(
        "pushfl\n\t"
        "pushfl\n\t"
        "popl %0\n\t"
        "movl %0, %1\n\t"
        "xorl $0x200000, %1\n\t"
        "pushl %1\n\t"
        "popfl\n\t"
        "pushfl\n\t"
        "popl %1\n\t"
        "popfl\n\t"
        : "=&r"(before), "=&r"(after)
        :
        : "cc");
#endif
    return ((before ^ after) & 0x200000) != 0;
}

bool os_saves_avx_state() {
    unsigned a, b, c, d;
    // xgetbv raises an invalid-opcode fault unless the system has set OSXSAVE, so this test must
    // come first.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27))) return false;  // OSXSAVE
    uint32_t lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6u) == 6u;  // XMM and YMM state
}
#endif

int64_t tsc_counter() {
#if SNX_X86
    return static_cast<int64_t>(__rdtsc());
#else
    return 0;
#endif
}

int64_t pseudo_counter() { return std::llround(static_cast<double>(MHZ()) * snx_now_seconds() * 1000000.0); }

int64_t no_counter() { return 0; }

int32_t measure_mhz() {
    int32_t mhz = 0;
    if (snx_cpu().tsc) {
        const double t0 = snx_now_seconds();
        const int64_t c0 = tsc_counter();
        double e;
        // Spins for at least one second, so the first MHZ() call on this path blocks that long.
        // Dividing by the real time e corrects the overshoot: 3150000000 ticks in 1.05 s give 3150
        // / 1.05 = 3000.
        while ((e = snx_now_seconds() - t0) < 1.0) {
        }
        const int64_t c1 = tsc_counter();
        mhz = static_cast<int32_t>(std::nearbyint(static_cast<double>((c1 - c0) / 1000000) / e));
    } else if (!snx_cpu_has_cpuid()) {
        mhz = snx_countdown_mhz();
    }
    return mhz;
}

// The cycle counter CPUCOUNTER reads, chosen at load.
int64_t (*counter)() = no_counter;

[[gnu::constructor]] void choose_counter_at_load() {
    // Until this runs the pointer holds no_counter, so an earlier CPUCOUNTER call returns 0.
    counter = snx_cpu().tsc ? tsc_counter : (snx_cpu_has_cpuid() ? no_counter : pseudo_counter);
}

}  // namespace

double snx_now_seconds() {
    using clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(clock::now().time_since_epoch()).count();
}

bool snx_cpu_has_cpuid() {
#if SNX_X86
    return flags_bit21_toggles();
#else
    return false;
#endif
}

SnxCpuFeatures snx_detect_features(bool has_cpuid) {
    SnxCpuFeatures f = {};
    f.fpu = 1;
    if (!has_cpuid) return f;
#if SNX_X86
    unsigned a, b, c, d;
    if (__get_cpuid(1, &a, &b, &c, &d)) {
        f.tsc = (d >> 4) & 1;
        f.cmov = (d >> 15) & 1;
        f.mmx = (d >> 23) & 1;
        f.sse = (d >> 25) & 1;
        f.sse2 = (d >> 26) & 1;
    }
    const unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    if ((highest & 0x80000000u) && (highest & 0xFFu) > 0 && __get_cpuid(0x80000001u, &a, &b, &c, &d)) {
        f.mmx2 = (d >> 22) & 1;
        f._3dnow = (d >> 31) & 1;
        f._3dnow2 = (d >> 30) & 1;
    }
    // __cpuid_count does not check the highest leaf itself, so it is checked here. The processor's
    // bit alone is not enough: AVX2 code faults where the system has not enabled the YMM state.
    if (__get_cpuid_max(0, nullptr) >= 7 && os_saves_avx_state()) {
        __cpuid_count(7, 0, a, b, c, d);
        f.avx2 = (b >> 5) & 1;
    }
#endif
    return f;
}

int32_t snx_countdown_mhz() {
    const double t0 = snx_now_seconds();
    volatile int64_t count = 44444444;  // volatile: the loop must really run
    while (count > 0) count = count - 1;
    const double e = snx_now_seconds() - t0;
    // Half a second gives 200; a clock that did not advance gives 0 and not a division by zero.
    return e > 0.0 ? static_cast<int32_t>(std::floor(100.0 / e)) : 0;
}

// Detected on first use, which a load-time routine makes (the order of those
// of different files is not fixed), and never again.
const SnxCpuFeatures& snx_cpu() {
    static const SnxCpuFeatures features = snx_detect_features(snx_cpu_has_cpuid());
    return features;
}

extern "C" {

SNX_API int32_t ISFPU(void) { return snx_cpu().fpu; }
SNX_API int32_t ISTSC(void) { return snx_cpu().tsc; }
SNX_API int32_t ISCMOV(void) { return snx_cpu().cmov; }
SNX_API int32_t ISMMX(void) { return snx_cpu().mmx; }
SNX_API int32_t ISMMX2(void) { return snx_cpu().mmx2; }
SNX_API int32_t ISSSE(void) { return snx_cpu().sse; }
SNX_API int32_t ISSSE2(void) { return snx_cpu().sse2; }
SNX_API int32_t IS3DNOW(void) { return snx_cpu()._3dnow; }
SNX_API int32_t IS3DNOW2(void) { return snx_cpu()._3dnow2; }

SNX_API int32_t MHZ(void) {
    static const int32_t mhz = measure_mhz();  // measured once, on first use
    return mhz;
}

SNX_API int64_t CPUCOUNTER(void) { return counter(); }

}  // extern "C"
