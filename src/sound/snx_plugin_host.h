// SPDX-License-Identifier: Zlib
// The plug-in host: finding, loading and reloading output plug-ins.
#pragma once

#include <cstdint>
#include <string>

#include "plugin.h"

#ifdef __EMSCRIPTEN__
constexpr const char* SNX_PLUGIN_FILE = "plug-web";  // linked in (see dynlib_add_builtin)
#else
constexpr const char* SNX_PLUGIN_FILE = "plug-mm.so";
#endif
void snx_scan_plugins();
int32_t snx_load_plugin(const char* filename, Plugin* record);
void* snx_plugin_symbol(void* lib, const char* name);  // plain, then name@0 ... name@252
// How many plug-in libraries were opened so far (under the API lock): an
// address looked up in one stays good while this has not moved, as a
// library opened later may get a closed one's handle.
uint32_t snx_plugin_libraries_opened();
// The folder tried when `plugpath` holds no usable plug-in: "snx/" beside the
// library (or program) the engine is part of, with a trailing "/". Tests may
// point it elsewhere; an empty text turns the fallback off.
const std::string& snx_library_plugdir();
void snx_set_library_plugdir(const std::string& dir);
// Largest device buffer the engine takes from a plug-in, in bytes.
constexpr int32_t SNX_MAX_BUFFERSIZE = 1 << 26;
// Loads a library again for an entry whose library SNX_EXIT released: the
// six entry points, without asking PLUG_ISANY again. 1 = loaded.
int32_t snx_reload_plugin(const char* filename, Plugin* record);
