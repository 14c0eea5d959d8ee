// SPDX-License-Identifier: Zlib
// The output devices a plug-in offers (SNX_GET_DEVICECOUNT,
// SNX_GET_DEVICENAME) and the one-line notices a plug-in hands over, such as
// a lost device it opened again, which SNX_GET_LASTERROR shows once.
#include <algorithm>
#include <cstring>
#include <string>

#include "plugin.h"
#include "snx.h"
#include "snx_devices.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_plugin_host.h"

namespace {

constexpr int32_t kLongestName = 4095;  // bytes of a device name handed on

// The plug-in asked about devices: the selected one, else the first found
// (scanning for it when none was looked for yet). Null when there is none.
Plugin* listing_plugin() {
    if (Plugin* p = snx_selected_plugin()) return p;
    if (snx_engine.numofplugouts < 1) snx_scan_plugins();
    if (snx_engine.numofplugouts < 1 || !snx_plugin_loaded(0)) return nullptr;
    return &snx_engine.plugins[0];
}

PlugDeviceFn device_entry(const Plugin* p) {
    return reinterpret_cast<PlugDeviceFn>(snx_plugin_symbol(p->lib, "PLUG_DEVICE"));
}

}  // namespace

std::string snx_take_device_notice() {
    SnxApiLock lock;
    // Looked up once per loaded library: the decorated names cost 64 look-ups.
    static void* looked_in = nullptr;
    static uint32_t looked_at = 0;  // libraries opened by then
    static PlugNoticeFn notice = nullptr;
    const Plugin* p = snx_selected_plugin();
    if (!p || !p->lib) return {};
    if (looked_in != p->lib || looked_at != snx_plugin_libraries_opened()) {
        notice = reinterpret_cast<PlugNoticeFn>(snx_plugin_symbol(p->lib, "PLUG_NOTICE"));
        looked_in = p->lib;
        looked_at = snx_plugin_libraries_opened();
    }
    const char* text = notice ? notice() : nullptr;
    return text ? std::string(text, strnlen(text, 200)) : std::string();
}

extern "C" {

SNX_API int32_t SNX_GET_DEVICECOUNT(int32_t* count) {
    SnxApiLock lock;
    snx_error_clear();
    if (!count) return snx_error_null("SNX_GET_DEVICECOUNT", "count");
    Plugin* p = listing_plugin();
    if (!p) return 0;  // the scan said why
    const PlugDeviceFn entry = device_entry(p);
    const int32_t n = entry ? snx_plugin_call([&] { return entry(-1, nullptr, 0); }) : 1;
    *count = n < 0 ? 0 : n;
    return 1;
}

SNX_API int32_t SNX_GET_DEVICENAME(int32_t index, char* name, int32_t size) {
    SnxApiLock lock;
    snx_error_clear();
    if (!name) return snx_error_null("SNX_GET_DEVICENAME", "name");
    if (size < 1) return snx_error("SNX_GET_DEVICENAME: size %d: at least 1 byte is needed", size);
    Plugin* p = listing_plugin();
    if (!p) return 0;
    const PlugDeviceFn entry = device_entry(p);
    // A fresh buffer the plug-in may fill up to its end, so that what it
    // leaves there is always zero-terminated before it reaches the caller;
    // no longer than a name needs, whatever size the caller's buffer has.
    const int32_t room = std::min(size, kLongestName + 1);
    std::string text(static_cast<size_t>(room), '\0');
    const int32_t n = entry ? snx_plugin_call([&] { return entry(index, &text[0], room); }) : 1;
    if (index < 0 || index >= n) return snx_error("device %d: the plug-in offers devices 0 ... %d", index, n - 1);
    if (!entry) std::strncpy(&text[0], "default", static_cast<size_t>(room) - 1);
    text[static_cast<size_t>(room) - 1] = '\0';
    std::memcpy(name, text.c_str(), std::strlen(text.c_str()) + 1);
    return 1;
}

}  // extern "C"
