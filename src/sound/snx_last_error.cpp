// SPDX-License-Identifier: Zlib
// The reason of the last failure, kept per thread: every API call runs on its
// caller's thread, so one program's threads never see each other's reasons.
#include <cstdarg>
#include <cstdio>

#include "snx.h"
#include "snx_devices.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_text.h"

namespace {

thread_local char last_error[1024];

}  // namespace

void snx_error_clear() { last_error[0] = '\0'; }

int32_t snx_error(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(last_error, sizeof last_error, format, args);
    va_end(args);
    return 0;
}

const char* snx_last_error() { return last_error; }

int32_t snx_error_uninitialised() {
    if (snx_engine.forked_while_open.load() != 0)
        return snx_error("not initialised: this process was forked while the engine was open, and its output "
                         "plug-in, device and threads stayed with the parent process");
    return snx_error("not initialised: SNX_INIT has not succeeded");
}

int32_t snx_error_null(const char* function, const char* argument) {
    return snx_error("%s: %s is NULL", function, argument);
}

std::string snx_shown_path(const std::string& path) {
    constexpr size_t most = 200;
    if (path.size() <= most) return path;
    return path.substr(0, most / 2) + "..." + path.substr(path.size() - most / 2) + " (" +
           std::to_string(path.size()) + " bytes)";
}

// A plug-in's notice (a lost device opened again) is shown once, as a line of
// its own after the thread's reason.
extern "C" SNX_API const char* SNX_GET_LASTERROR(void) {
    const std::string notice = snx_take_device_notice();
    if (notice.empty()) return snx_text_copy(4, last_error, sizeof last_error - 1);
    const std::string text = last_error[0] ? std::string(last_error) + "\n" + notice : notice;
    return snx_text_copy(4, text.c_str(), text.size());
}
