// SPDX-License-Identifier: Zlib
// The output plug-in host: finds plug-in libraries in the plug-in directory,
// loads them, asks them whether a device exists and keeps those that accept.
#include <cstring>
#include <string>

#include "dynlib.h"
#include "snx_local.h"

namespace {

// Built-in plug-in names, in trial order.
const char* const builtin_plugins[] = {SNX_PLUGIN_FILE};

void release(Plugin* record) {
    if (record->lib) dynlib_close(record->lib);
    record->lib = nullptr;
}

template <typename Fn>
bool lookup(void* lib, const char* name, Fn* out) {
    void* address = snx_plugin_symbol(lib, name);
    *out = reinterpret_cast<Fn>(address);
    return address != nullptr;
}

// The five entry points looked up after PLUG_ISANY, in their order.
bool lookup_rest(Plugin* r) {
    const bool init = lookup(r->lib, "PLUG_INIT", &r->plug_init);
    const bool start = lookup(r->lib, "PLUG_START", &r->plug_start);
    const bool stop = lookup(r->lib, "PLUG_STOP", &r->plug_stop);
    const bool exit = lookup(r->lib, "PLUG_EXIT", &r->plug_exit);
    const bool error = lookup(r->lib, "PLUG_ERROR", &r->plug_error);
    return init && start && stop && exit && error;
}

}  // namespace

void* snx_plugin_symbol(void* lib, const char* name) {
    if (!lib || !name) return nullptr;
    if (void* plain = dynlib_symbol(lib, name)) return plain;
    if (std::strchr(name, '@')) return nullptr;
    // A Windows build of a plug-in carries decorated names: the name, an at
    // sign and the byte count of its arguments.
    for (int bytes = 0; bytes <= 252; bytes += 4) {
        const std::string decorated = std::string(name) + "@" + std::to_string(bytes);
        if (void* address = dynlib_symbol(lib, decorated.c_str())) return address;
    }
    return nullptr;
}

int32_t snx_load_plugin(const char* filename, Plugin* record) {
    if (!record) return 0;
    record->lib = dynlib_open(filename);
    if (!record->lib) return 0;
    if (!lookup(record->lib, "PLUG_ISANY", &record->plug_isany)) {
        release(record);
        return 0;
    }
    if (record->plug_isany(record) != 1) {
        release(record);
        return 0;
    }
    if (!lookup_rest(record)) {
        release(record);
        return 0;
    }
    return 1;
}

int32_t snx_reload_plugin(const char* filename, Plugin* record) {
    record->lib = dynlib_open(filename);
    if (!record->lib) return 0;
    if (!lookup(record->lib, "PLUG_ISANY", &record->plug_isany) || !lookup_rest(record)) {
        release(record);
        return 0;
    }
    return 1;
}

void snx_scan_plugins() {
    SoundEngine& e = snx_engine;
    if (e.numofplugouts > 0) return;
    const std::string path = e.plugpath;
    Plugin scratch;
    std::memset(&scratch, 0, sizeof scratch);
    for (const char* name : builtin_plugins) {
        const std::string file = path + name;  // no separator is inserted
        if (snx_load_plugin(file.c_str(), &scratch) == 1) {
            e.plugins.push_back(scratch);
            e.plugin_files.push_back(file);
            ++e.numofplugouts;
        }
    }
}
