// SPDX-License-Identifier: Zlib
// SIGINT and SIGTERM become a quit request that the program's loops answer
// with the normal shut-down (the high scores saved, the music closed);
// SIGXFSZ is ignored, so that a file-size limit only fails the write.
#include <signal.h>

#include <csignal>

#include "platform/runtime.h"
#include "platform/runtime_internal.h"

namespace {

volatile std::sig_atomic_t caught = 0;

extern "C" void on_quit_signal(int sig) {
    if (caught) {
        // Asked twice: whatever is holding the shut-down up, end now.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    caught = 1;
}

}  // namespace

void catch_quit_signals() {
    struct sigaction sa = {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

void ignore_file_size_signal() { ::signal(SIGXFSZ, SIG_IGN); }

bool quit_signal_caught() { return caught != 0; }
void clear_quit_signal() { caught = 0; }
