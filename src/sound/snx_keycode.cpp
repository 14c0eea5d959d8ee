// SPDX-License-Identifier: Zlib
// SNX_GET_KEYCODE: the next key of the program's window, read through the
// graphics runtime's C entry (keycode_export.h). The library does not link
// the runtime; the program that does exports the entry, and a process
// without it has no window, so there is never a key.
#include <dlfcn.h>

#include <atomic>

#include "keycode_export.h"
#include "snx.h"
#include "snx_engine.h"

namespace {

SkyReadKeyFn runtime_key_reader() {
    static std::atomic<SkyReadKeyFn> found{nullptr};
    SkyReadKeyFn fn = found.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<SkyReadKeyFn>(dlsym(RTLD_DEFAULT, SKY_READ_KEY_SYMBOL));
        if (fn) found.store(fn, std::memory_order_release);
    }
    return fn;
}

}  // namespace

// The code of the key's last character; extended keys (character 255 and a
// code) add 256.
int32_t snx_keycode_of(const char* key, int32_t length) {
    if (!key || length < 1) return 0;
    const int32_t code = static_cast<unsigned char>(key[length - 1]);
    return length == 2 ? code + 256 : code;
}

int32_t SNX_GET_KEYCODE(void) {
    SnxApiLock lock;
    const SkyReadKeyFn read = runtime_key_reader();
    if (!read) return 0;
    char key[8];
    return snx_keycode_of(key, read(key, static_cast<int32_t>(sizeof key)));
}
