// SPDX-License-Identifier: Zlib
// The engine on the device-less test plug-in, in a folder of the process's
// own, shared by the MP3 tests, fuzzers and benchmarks. The caller runs the
// fill routine itself, one pass at a time. Needs MP3_PLUGIN_DIR.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "sound/plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_mixer.h"

namespace mp3test {

// A folder of the process's own, removed at exit; empty when it could not
// be made.
inline std::filesystem::path private_dir() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/snx_mp3_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) return std::filesystem::path();
        static char to_remove[sizeof pattern];
        std::memcpy(to_remove, made, sizeof pattern);
        std::atexit([] {
            std::error_code ec;
            if (std::filesystem::current_path(ec) == to_remove) std::filesystem::current_path("/tmp", ec);
            std::filesystem::remove_all(to_remove, ec);
        });
        return std::filesystem::path(made);
    }();
    return dir;
}

// Tests work inside the private folder, so that automatic temporary names of
// parallel processes never meet. Empty when it could not be entered.
inline std::filesystem::path enter_private_dir() {
    const std::filesystem::path& dir = private_dir();
    if (dir.empty() || ::chdir(dir.c_str()) != 0) return {};
    return dir;
}

struct Engine {
    // `enter_dir` false leaves the working directory alone (the fuzzers: their
    // corpus and artifact paths may be relative to it).
    Engine(int32_t rate, int32_t channels, int32_t frames, bool enter_dir = true) {
        if ((enter_dir ? enter_private_dir() : private_dir()).empty()) return;
        SNX_SET_PLUGPATH(MP3_PLUGIN_DIR "/");
        ok = SNX_INIT(rate, channels, 3, frames, -1) == 1;
        buffer.assign(static_cast<size_t>(frames) * channels, 0);
    }
    ~Engine() { snx_engine_reset(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // One mixing pass into `buffer`.
    void pass() {
        Plugin* p = snx_selected_plugin();
        p->buffer = buffer.data();
        snx_fill_buffer(p);
    }

    bool ok = false;
    std::vector<int16_t> buffer;
};

}  // namespace mp3test
