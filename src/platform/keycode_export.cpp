// SPDX-License-Identifier: Zlib
// A C entry into the runtime's key queue, exported from the executable so that
// the sound engine (libsnx.so, which links neither SDL nor the runtime) can
// find it with dlsym at call time.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/runtime.h"

// Copies the next waiting key (read_key's text: one character, or character
// 255 and a code) into `out` without a terminator and returns its length;
// 0 when no key is waiting. At most `capacity` bytes are written.
extern "C" __attribute__((visibility("default"))) int32_t sky_runtime_read_key(char* out, int32_t capacity) {
    if (!out || capacity < 1) return 0;
    const std::string key = read_key();
    const int32_t n = key.size() < static_cast<size_t>(capacity) ? static_cast<int32_t>(key.size()) : capacity;
    std::memcpy(out, key.data(), static_cast<size_t>(n));
    return n;
}
