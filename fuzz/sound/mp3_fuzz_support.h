// SPDX-License-Identifier: Zlib
// An engine on the device-less test plug-in, made once per fuzzing process
// and kept up across inputs, and a private folder in memory for the input
// file and the temporary WAV files. Inputs are cut to kMaxInputBytes: a few frames (about
// ten at 128 kbit/s), so that each input decodes in well under a
// millisecond; the seed corpus holds the fixtures' first bytes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/mp3_engine.h"

namespace mp3fuzz {

constexpr size_t kMaxInputBytes = 4096;

// One engine per fuzzing process, made by the first call. The working
// directory stays where libFuzzer was started: corpus folders and artifacts
// may be named relative to it.
inline mp3test::Engine& engine(int32_t rate, int32_t channels, int32_t frames) {
    static mp3test::Engine e(rate, channels, frames, false);
    return e;
}

// A folder of the process's own for the files an input is written to, in
// memory (/dev/shm) where there is one: on a disk, rewriting a file for every
// input waits for the disk (a truncation can wait for a discard).
inline const std::filesystem::path& input_dir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/snx_fuzz_XXXXXX"
                                                                         : "/tmp/snx_fuzz_XXXXXX";
        if (!::mkdtemp(pattern.data())) return mp3test::private_dir();
        static std::string to_remove = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(to_remove, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

// A file in that folder, by absolute name.
inline std::string private_file(const char* name) { return (input_dir() / name).string(); }

// FNV-1a of the input: the choices an input makes beyond its own bytes.
inline uint32_t input_hash(const uint8_t* data, size_t size) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

inline bool write_input(const std::string& name, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace mp3fuzz
