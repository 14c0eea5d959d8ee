// SPDX-License-Identifier: Zlib
// SNX_LOAD_MP3FILE on arbitrary bytes: refused or loaded, never a crash, a
// hang, a leak, or a temporary file left behind.
#include <cstdlib>

#include "mp3_fuzz_support.h"
#include "sound/snx_mp3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mp3test::Engine& e = mp3fuzz::engine();
    if (!e.ok || !mp3fuzz::write_input("input.mp3", data, size)) return 0;
    int32_t wave = -1;
    if (SNX_LOAD_MP3FILE("input.mp3", &wave, nullptr) == 1) {
        if (wave < 0) std::abort();
        SNX_DESTROY_WAVE(&wave);
    } else if (wave != -1) {
        std::abort();
    }
    const std::string tmp = "tmpfile" + std::to_string(snx_temp_counter()) + ".wav";
    if (::access(tmp.c_str(), F_OK) == 0) std::abort();
    return 0;
}
