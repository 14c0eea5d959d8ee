// SPDX-License-Identifier: Zlib
// Files the engine opens and writes: only regular files, opened without
// waiting, and writes that fail rather than kill the process.
#pragma once

#include <signal.h>

#include <cstdio>

// Opens `filename` for reading ("rb") or for writing from scratch ("wb",
// created when missing with mode 0666 less the umask, as fopen does)
// without blocking on a FIFO and refuses anything but a regular file. Null
// on failure, with the reason in *why: the system's text, or "not a regular
// file" / "is a folder".
std::FILE* snx_open_regular(const char* filename, const char* mode, const char** why);

// While one lives, a write on this thread beyond the file-size limit
// (RLIMIT_FSIZE) fails with EFBIG instead of ending the process with SIGXFSZ,
// as the signal's default action would. A program that chose its own action
// for SIGXFSZ keeps it.
struct SnxFileSizeGuard {
    SnxFileSizeGuard();
    ~SnxFileSizeGuard();
    SnxFileSizeGuard(const SnxFileSizeGuard&) = delete;
    SnxFileSizeGuard& operator=(const SnxFileSizeGuard&) = delete;

    bool active = false;        // SIGXFSZ was blocked here by this guard
    bool was_pending = false;   // one was already waiting before
    sigset_t old_mask;
};
