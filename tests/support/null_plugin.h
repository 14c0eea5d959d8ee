// SPDX-License-Identifier: Zlib
// An output plug-in inside the program that takes any device and never
// calls the mixer: the caller fills buffers itself with snx_fill_buffer on
// the record it opened. For programs that drive the mixer by hand without a
// test framework (the fixed mix, the benchmarks). Header-only.
#pragma once

#include <cstdint>
#include <cstring>

#include "dynlib.h"
#include "sound/plugin.h"

namespace support {

namespace null_plugin_detail {

inline Plugin* opened = nullptr;

inline int32_t isany(Plugin*) { return 1; }
inline int32_t init(Plugin* r) {
    opened = r;
    r->framesize = 2 * r->channels;
    r->buffersize = r->frames * r->framesize;
    return 1;
}
inline int32_t ok() { return 1; }
inline const char* error() { return ""; }

struct Entry {
    const char* name;
    void* address;
};
inline const Entry entries[] = {
    {"PLUG_ISANY", reinterpret_cast<void*>(isany)}, {"PLUG_INIT", reinterpret_cast<void*>(init)},
    {"PLUG_START", reinterpret_cast<void*>(ok)},    {"PLUG_STOP", reinterpret_cast<void*>(ok)},
    {"PLUG_EXIT", reinterpret_cast<void*>(ok)},     {"PLUG_ERROR", reinterpret_cast<void*>(error)}};

inline void* open_lib(const char*) { return const_cast<Entry*>(entries); }
inline void* find(void*, const char* name) {
    for (const Entry& e : entries)
        if (std::strcmp(e.name, name) == 0) return e.address;
    return nullptr;
}
inline void close_lib(void*) {}

inline const DynlibOps ops = {open_lib, find, close_lib};

}  // namespace null_plugin_detail

// The library operations that load the null plug-in from any path: pass to
// dynlib_set_ops before SNX_INIT, and nullptr to it afterwards.
inline const DynlibOps* null_plugin_ops() { return &null_plugin_detail::ops; }

// The record the engine opened the null plug-in with (its buffer size and
// format), or null before the first SNX_INIT. Set its buffer, then call
// snx_fill_buffer on it for each pass.
inline Plugin* null_plugin_record() { return null_plugin_detail::opened; }

}  // namespace support
