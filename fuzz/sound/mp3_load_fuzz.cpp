// SPDX-License-Identifier: Zlib
// SNX_LOAD_MP3FILE on arbitrary bytes: refused or loaded, never a crash, a
// hang, a leak, or a temporary file left behind.
#include <cstdlib>

#include "mp3_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Absolute names in the private folder: the working directory is left alone.
    static const std::string input = mp3fuzz::private_file("input.mp3");
    static const std::string wav = mp3fuzz::private_file("input.wav");
    mp3test::Engine& e = mp3fuzz::engine();
    if (!e.ok || !mp3fuzz::write_input(input, data, size)) return 0;
    int32_t wave = -1;
    if (SNX_LOAD_MP3FILE(input.c_str(), &wave, wav.c_str()) == 1) {
        if (wave < 0) std::abort();
        SNX_DESTROY_WAVE(&wave);
    } else if (wave != -1) {
        std::abort();
    }
    if (::access(wav.c_str(), F_OK) == 0) std::abort();
    return 0;
}
