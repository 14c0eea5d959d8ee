// SPDX-License-Identifier: Zlib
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

#include "tests/sound/mp3_engine.h"

namespace mp3fuzz {

// One engine per fuzzing process, 512 frames per buffer. The working
// directory stays where libFuzzer was started: corpus folders and artifacts
// may be named relative to it.
inline mp3test::Engine& engine() {
    static mp3test::Engine e(44100, 2, 512, false);
    return e;
}

// A file in the process's private folder, by absolute name.
inline std::string private_file(const char* name) { return (mp3test::private_dir() / name).string(); }

inline bool write_input(const std::string& name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace mp3fuzz
