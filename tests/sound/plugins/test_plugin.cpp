// SPDX-License-Identifier: Zlib
// Test output plug-ins. Every kind opens a pretend device for the request;
// the kinds differ in one behaviour each:
//   loop      PLUG_START runs a thread that calls fill back to back until
//             PLUG_STOP (the mixer under load, for the thread tests)
//   refuse    PLUG_ISANY reports no device
//   noerror   exports every entry point but PLUG_ERROR
//   initfail  PLUG_INIT refuses every request
//   touch     loading it sets the modification time of the file that
//             SNX_TEST_TOUCH names: its own file changes while the loader
//             has it
//   unresolved  needs a function no library defines: the loader refuses it
//   paced     PLUG_START runs a thread that calls fill once per buffer's
//             duration, as a device would; under SCHED_FIFO when
//             SNX_TEST_FIFO is set and the system allows it
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#define SNX_NO_PLUG_DECLS
#include "plugin.h"

namespace {

Plugin* entry = nullptr;
std::thread worker;
std::atomic<bool> running{false};

#if TEST_PLUGIN_TOUCH
// Runs while the library is being loaded.
const bool touched = [] {
    const char* file = std::getenv("SNX_TEST_TOUCH");
    if (!file) return false;
    const timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
    return utimensat(AT_FDCWD, file, times, 0) == 0;
}();
#endif

#if TEST_PLUGIN_PACED
// The next instant a period after `at`.
void advance(timespec* at, int64_t nanoseconds) {
    at->tv_nsec += nanoseconds;
    at->tv_sec += at->tv_nsec / 1000000000;
    at->tv_nsec %= 1000000000;
}
#endif

void loop() {
    Plugin own = *entry;  // the plug-in's own record; the engine's entry is not written here
    std::vector<int16_t> buffer(static_cast<size_t>(own.buffersize / 2));
#if TEST_PLUGIN_PACED
    if (std::getenv("SNX_TEST_FIFO")) {
        const sched_param param{10};
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    const int64_t period = int64_t{own.frames} * 1000000000 / own.rate;
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
#endif
    while (running.load()) {
        own.buffer = buffer.data();
        own.fill(&own);
#if TEST_PLUGIN_PACED
        advance(&next, period);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
#endif
    }
}

}  // namespace

extern "C" {

#if TEST_PLUGIN_UNRESOLVED
extern "C" int32_t snx_test_defined_nowhere(void);
#endif

PLUG_API int32_t PLUG_ISANY(Plugin*) {
#if TEST_PLUGIN_REFUSE
    return 0;
#elif TEST_PLUGIN_UNRESOLVED
    return snx_test_defined_nowhere();
#else
    return 1;
#endif
}

PLUG_API int32_t PLUG_INIT(Plugin* r) {
#if TEST_PLUGIN_INITFAIL
    (void)r;
    return 0;
#else
    entry = r;
    r->framesize = 2 * r->channels;
    r->buffersize = r->frames * r->framesize;
    r->issigned = 1;
    std::strcpy(r->name, "test plug-in");
    std::strcpy(r->device, "no device");
    return 1;
#endif
}

// Both may be called from inside a fill call (the engine's callbacks may
// stop and start the device): the worker then only changes `running`, and
// a worker that stopped itself is joined by the next start or stop.
bool on_worker() { return worker.joinable() && worker.get_id() == std::this_thread::get_id(); }

PLUG_API int32_t PLUG_START(void) {
    if (!entry || running.load()) return 0;
    if (on_worker()) {
        running = true;
        return 1;
    }
    if (worker.joinable()) worker.join();
    running = true;
    worker = std::thread(loop);
    return 1;
}

PLUG_API int32_t PLUG_STOP(void) {
    running = false;
    if (worker.joinable() && !on_worker()) worker.join();
    return 1;
}

PLUG_API int32_t PLUG_EXIT(void) {
    PLUG_STOP();
    entry = nullptr;
    return 1;
}

#if !TEST_PLUGIN_NOERROR
PLUG_API const char* PLUG_ERROR(void) { return "test plug-in error"; }
#endif

}  // extern "C"
