// SPDX-License-Identifier: Zlib
#include "snx_file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

std::FILE* snx_open_regular(const char* filename, const char* mode, const char** why) {
    if (!filename) {
        *why = "no file name";
        errno = EINVAL;
        return nullptr;
    }
    const bool write = mode && mode[0] == 'w';
    // O_NONBLOCK: opening a FIFO must not wait for its other end.
    const int flags = (write ? O_WRONLY | O_CREAT : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
    const int fd = ::open(filename, flags, 0666);
    if (fd < 0) {
        const int saved = errno;
        struct stat st{};
        // A FIFO nobody reads refuses a non-blocking writer with ENXIO.
        const bool special = saved == ENXIO && ::stat(filename, &st) == 0 && !S_ISREG(st.st_mode);
        *why = special ? "not a regular file" : std::strerror(saved);
        errno = saved;
        return nullptr;
    }
    struct stat st{};
    const char* refusal = nullptr;
    int refusal_errno = EINVAL;
    if (::fstat(fd, &st) != 0) {
        refusal_errno = errno;
        refusal = std::strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        refusal_errno = EISDIR;
        refusal = "is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        refusal = "not a regular file";
    }
    if (refusal) {
        *why = refusal;
        ::close(fd);
        errno = refusal_errno;
        return nullptr;
    }
    // Truncated only now that it is known to be a regular file, and only when
    // it holds bytes: ext4 flushes a file truncated to zero when it is closed
    // (for programs that rewrite files in place), which costs a new one for nothing.
    if ((write && st.st_size > 0 && ::ftruncate(fd, 0) != 0) || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *why = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, write ? "wb" : "rb");
    if (!f) {
        *why = std::strerror(errno);
        ::close(fd);
    }
    return f;
}

SnxFileSizeGuard::SnxFileSizeGuard() {
    struct sigaction action{};
    // Acts only on the default action; a handler or an ignored signal leaves the guard inactive.
    if (::sigaction(SIGXFSZ, nullptr, &action) != 0 || (action.sa_flags & SA_SIGINFO) || action.sa_handler != SIG_DFL)
        return;
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (::pthread_sigmask(SIG_BLOCK, &xfsz, &old_mask) != 0) return;
    // The mask is unchanged in this case, so there is nothing to undo; a guard nested in another
    // also ends here.
    if (sigismember(&old_mask, SIGXFSZ)) return;  // the program blocks it itself
    sigset_t pending;
    was_pending = ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ);
    active = true;
}

// The signal must be consumed before the mask is restored, or it would be delivered then and end
// the process.
SnxFileSizeGuard::~SnxFileSizeGuard() {
    if (!active) return;
    const int saved = errno;
    sigset_t pending;
    if (!was_pending && ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
        // Raised by our own write: the write has failed with EFBIG already.
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        // A zero timeout makes the wait return at once.
        const timespec now{0, 0};
        ::sigtimedwait(&xfsz, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    errno = saved;
}
