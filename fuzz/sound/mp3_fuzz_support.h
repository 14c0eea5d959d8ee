// An engine on the device-less test plug-in, made once per fuzzing process,
// and a private folder for the input file and the temporary WAV files.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sound/snx_local.h"

namespace mp3fuzz {

struct Engine {
    Engine() {
        char pattern[] = "/tmp/snx_mp3_fuzz_XXXXXX";
        if (::mkdtemp(pattern) && ::chdir(pattern) == 0) {
            static char dir[sizeof pattern];
            std::memcpy(dir, pattern, sizeof pattern);
            std::atexit([] {
                std::error_code ec;
                std::filesystem::current_path("/tmp", ec);
                std::filesystem::remove_all(dir, ec);
            });
            SNX_SET_PLUGPATH(MP3_PLUGIN_DIR "/");
            ok = SNX_INIT(44100, 2, 3, 512, -1) == 1;
        }
        buffer.assign(512 * 2, 0);
    }
    void pass() {
        Plugin* p = snx_selected_plugin();
        p->buffer = buffer.data();
        snx_fill_buffer(p);
    }
    bool ok = false;
    std::vector<int16_t> buffer;
};

inline Engine& engine() {
    static Engine e;
    return e;
}

inline bool write_input(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace mp3fuzz
