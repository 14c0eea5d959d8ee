// SPDX-License-Identifier: Zlib
// Plug-in loading from a file on arbitrary bytes: the input becomes
// plug-mm.so in a private folder and SNX_INIT looks for its plug-in there.
// Every input is refused cleanly, with the file named in the reason. What the
// file check accepts is not handed to the system loader, which trusts the
// headers it is given: the fuzzer exercises our check, not the loader.
//
// The folder is in memory where possible (on a disk, truncating the file for
// every input waits for the disk), and the file stays open across inputs:
// each input rewrites it in place. The engine's search makes the one check
// of the input, and the loader stand-in checks that a refusal says why.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dynlib.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_plugin_host.h"

namespace {

void* checked_open(const char* path) {
    std::string why;
    if (!dynlib_check_file(path, &why) && why.empty()) std::abort();
    return nullptr;
}
void* no_symbol(void*, const char*) { return nullptr; }
void no_close(void*) {}
const DynlibOps checked_ops = {checked_open, no_symbol, no_close};

const std::string& folder() {
    static const std::string dir = [] {
        struct stat st;
        char pattern[] = "/dev/shm/snx-plugin-fuzz-XXXXXX";
        char fallback[] = "/tmp/snx-plugin-fuzz-XXXXXX";
        const char* made = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? mkdtemp(pattern) : nullptr;
        if (!made) made = mkdtemp(fallback);
        return made ? std::string(made) + "/" : std::string();
    }();
    return dir;
}

// The plug-in file, open for writing for the whole run.
int file_fd = -1;

bool write_input(const uint8_t* data, size_t size) {
    if (ftruncate(file_fd, 0) != 0) return false;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(file_fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        if (folder().empty()) return false;  // made first: it must outlive the clean-up below
        file_fd = open((folder() + SNX_PLUGIN_FILE).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (file_fd < 0) return false;
        dynlib_set_ops(&checked_ops);
        snx_set_library_plugdir("");
        std::atexit([] {
            std::remove((folder() + SNX_PLUGIN_FILE).c_str());
            rmdir(folder().c_str());
        });
        return true;
    }();
    if (!ready) return 0;
    if (!write_input(data, size)) return 0;

    // The engine's whole search over the file, the check included.
    snx_engine_reset();
    SNX_SET_PLUGPATH(folder().c_str());
    if (SNX_INIT(44100, 2, 3, 512, -1) != 0) std::abort();
    const char* text = SNX_GET_LASTERROR();
    if (std::strlen(text) >= 1024 || !std::strstr(text, SNX_PLUGIN_FILE)) std::abort();
    return 0;
}
