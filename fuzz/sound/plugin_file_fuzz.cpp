// SPDX-License-Identifier: Zlib
// Plug-in loading from a file on arbitrary bytes: the input becomes
// plug-mm.so in a private folder and SNX_INIT looks for its plug-in there.
// Every input is refused cleanly, with the file named in the reason. What the
// file check accepts is not handed to the system loader, which trusts the
// headers it is given: the fuzzer exercises our check, not the loader.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dynlib.h"
#include "sound/snx_local.h"

namespace {

void* checked_open(const char* path) {
    std::string why;
    dynlib_check_file(path, &why);
    return nullptr;
}
void* no_symbol(void*, const char*) { return nullptr; }
void no_close(void*) {}
const DynlibOps checked_ops = {checked_open, no_symbol, no_close};

std::string folder() {
    static std::string dir = [] {
        char pattern[] = "/tmp/snx-plugin-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return made ? std::string(made) + "/" : std::string();
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        if (folder().empty()) return false;  // made first: it must outlive the clean-up below
        dynlib_set_ops(&checked_ops);
        snx_set_library_plugdir("");
        std::atexit([] {
            std::remove((folder() + SNX_PLUGIN_FILE).c_str());
            rmdir(folder().c_str());
        });
        return true;
    }();
    if (!ready) return 0;
    const std::string file = folder() + SNX_PLUGIN_FILE;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The check itself, then the engine's whole search over the file.
    std::string why;
    if (!dynlib_check_file(file.c_str(), &why) && why.empty()) std::abort();
    snx_engine_reset();
    SNX_SET_PLUGPATH(folder().c_str());
    if (SNX_INIT(44100, 2, 3, 512, -1) != 0) std::abort();
    const char* text = SNX_GET_LASTERROR();
    if (std::strlen(text) >= 1024 || !std::strstr(text, SNX_PLUGIN_FILE)) std::abort();
    return 0;
}
