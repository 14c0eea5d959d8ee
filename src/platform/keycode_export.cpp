// SPDX-License-Identifier: Zlib
// The runtime's key queue as the C entry the sound engine looks up at call
// time (keycode_export.h).
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/keycode_export.h"
#include "platform/runtime.h"

int32_t sky_runtime_read_key(char* out, int32_t capacity) {
    if (!out || capacity < 1) return 0;
    const std::string key = read_key();
    const int32_t n = key.size() < static_cast<size_t>(capacity) ? static_cast<int32_t>(key.size()) : capacity;
    std::memcpy(out, key.data(), static_cast<size_t>(n));
    return n;
}
