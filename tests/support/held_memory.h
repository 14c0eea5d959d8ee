// SPDX-License-Identifier: Zlib
// A child process whose address space is held just above what it uses, for
// tests of what a call does when memory runs out. Header-only.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace support {

// What became of the child.
enum class HeldMemory { passed, failed, not_set_up, limit_ignored, killed };

// Forks; the child runs `prepare` (false: it could not), holds its address
// space at `headroom` bytes above its use, and runs `body` as a C caller
// would (nothing may be thrown through it): true passes. An emulator such as
// qemu-user keeps the limit to itself (limit_ignored); a body that throws or
// crashes ends the child by a signal (killed).
inline HeldMemory run_with_memory_held(const std::function<bool()>& prepare, const std::function<bool()>& body,
                                       size_t headroom = size_t{64} << 20) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return HeldMemory::not_set_up;
    if (child == 0) {
        if (!prepare()) _exit(2);
        unsigned long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        const bool known = statm && std::fscanf(statm, "%lu", &pages) == 1;
        if (statm) std::fclose(statm);
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
        if (!known || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        if (void* probe = std::malloc(4 * headroom)) std::free(probe), _exit(3);
        const auto run = [&]() noexcept { return body(); };
        _exit(run() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return HeldMemory::not_set_up;
    if (!WIFEXITED(status)) return HeldMemory::killed;
    switch (WEXITSTATUS(status)) {
        case 0: return HeldMemory::passed;
        case 1: return HeldMemory::failed;
        case 3: return HeldMemory::limit_ignored;
        default: return HeldMemory::not_set_up;
    }
}

// The test's verdict on the child: passed, or skipped where the limit does
// not hold.
inline void expect_passed_with_memory_held(HeldMemory outcome) {
    if (outcome == HeldMemory::limit_ignored) GTEST_SKIP() << "the address-space limit does not hold here";
    EXPECT_EQ(outcome, HeldMemory::passed) << "killed: the call threw or crashed; failed: no refusal with a text";
}

}  // namespace support
