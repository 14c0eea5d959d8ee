// SPDX-License-Identifier: Zlib
// The C entry into the runtime's key queue that the sound engine's
// SNX_GET_KEYCODE reads. Every program that links the runtime defines it
// (keycode_export.cpp) and exports it from its dynamic symbol table
// (keycode.cmake). libsnx.so links no runtime: it looks the entry up by
// SKY_READ_KEY_SYMBOL when asked for a key, and a process without it has no
// window, so there is never a key.
#pragma once

#include <cstdint>

// Copies the next waiting key (read_key's text: one character, or character
// 255 and a code) into `out` without a terminator and returns its length;
// 0 when no key is waiting. At most `capacity` bytes are written.
extern "C" __attribute__((visibility("default"))) int32_t sky_runtime_read_key(char* out, int32_t capacity);

using SkyReadKeyFn = decltype(&sky_runtime_read_key);

// The name the entry is looked up and exported by; the linker options that
// export it (keycode.cmake, and the key-code test's) spell it out too.
constexpr const char* SKY_READ_KEY_SYMBOL = "sky_runtime_read_key";
