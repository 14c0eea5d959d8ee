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

// One engine per fuzzing process, 512 frames per buffer.
inline mp3test::Engine& engine() {
    static mp3test::Engine e(44100, 2, 512);
    return e;
}

inline bool write_input(const char* name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace mp3fuzz
