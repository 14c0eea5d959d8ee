// SPDX-License-Identifier: Zlib
// The output plug-in host: finds plug-in libraries in the plug-in directory
// (or, failing that, in the library's own plug-in folder), loads them, asks
// them whether a device exists and keeps those that accept.
#include <cstring>
#include <string>

#include "dynlib.h"
#include "plugin.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_plugin_host.h"

namespace {

// Built-in plug-in names, in trial order.
const char* const builtin_plugins[] = {SNX_PLUGIN_FILE};

std::string library_dir() {
    const std::string self = dynlib_path_of(reinterpret_cast<const void*>(&snx_scan_plugins));
    const size_t slash = self.find_last_of('/');
    if (slash == std::string::npos) return {};
    return self.substr(0, slash + 1) + "snx/";
}

std::string& library_plugdir_value() {
    static std::string dir = library_dir();
    return dir;
}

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

// The plug-in's own reason, when it gives one.
std::string plugin_reason(void* lib) {
    PlugErrorFn error = nullptr;
    if (!lookup(lib, "PLUG_ERROR", &error)) return {};
    const char* text = error();
    return text ? std::string(text, strnlen(text, 200)) : std::string();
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

uint32_t libraries_opened = 0;  // under the API lock

int32_t open_library(const char* filename, Plugin* record) {
    record->lib = dynlib_open(filename);
    if (record->lib) return ++libraries_opened, 1;
    const char* why = dynlib_error();
    return snx_error("%s: %s", snx_shown_path(filename).c_str(), *why ? why : "cannot be loaded");
}

}  // namespace

const std::string& snx_library_plugdir() { return library_plugdir_value(); }
void snx_set_library_plugdir(const std::string& dir) { library_plugdir_value() = dir; }

uint32_t snx_plugin_libraries_opened() { return libraries_opened; }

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
    if (!record || !filename) return 0;
    if (!open_library(filename, record)) return 0;
    const std::string shown = snx_shown_path(filename);
    if (!lookup(record->lib, "PLUG_ISANY", &record->plug_isany)) {
        release(record);
        return snx_error("%s: not an output plug-in (no PLUG_ISANY)", shown.c_str());
    }
    if (snx_plugin_call([&] { return record->plug_isany(record); }) != 1) {
        const std::string reason = plugin_reason(record->lib);
        release(record);
        return snx_error("%s: found no output device%s%s", shown.c_str(), reason.empty() ? "" : ": ", reason.c_str());
    }
    if (!lookup_rest(record)) {
        release(record);
        return snx_error("%s: an entry point is missing (PLUG_INIT, PLUG_START, PLUG_STOP, PLUG_EXIT or PLUG_ERROR)",
                         shown.c_str());
    }
    return 1;
}

int32_t snx_reload_plugin(const char* filename, Plugin* record) {
    if (!open_library(filename, record)) return 0;
    if (!lookup(record->lib, "PLUG_ISANY", &record->plug_isany) || !lookup_rest(record)) {
        release(record);
        return snx_error("%s: an entry point is missing", snx_shown_path(filename).c_str());
    }
    return 1;
}

void snx_scan_plugins() {
    SoundEngine& e = snx_engine;
    if (e.numofplugouts > 0) return;
    // plugpath first (used as given: no separator is inserted), then the
    // library's own plug-in folder, so a program that ships its own plug-in
    // keeps it and an installed library needs no set-up.
    const std::string folders[] = {e.plugpath, snx_library_plugdir()};
    std::string reasons;
    Plugin scratch;
    for (const char* name : builtin_plugins) {
        std::string first;
        for (const std::string& folder : folders) {
            const std::string file = folder + name;
            if (&folder != &folders[0] && (folder.empty() || file == first)) continue;
            if (first.empty()) first = file;
            std::memset(&scratch, 0, sizeof scratch);
            if (snx_load_plugin(file.c_str(), &scratch) == 1) {
                e.plugins.push_back(scratch);
                e.plugin_files.push_back(file);
                ++e.numofplugouts;
                break;
            }
            reasons += reasons.empty() ? "" : "; ";
            reasons += snx_last_error();
        }
    }
    if (e.numofplugouts == 0)
        snx_error("no output plug-in found: %s", reasons.c_str());
    else
        snx_error_clear();
}
