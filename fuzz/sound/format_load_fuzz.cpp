// SPDX-License-Identifier: Zlib
// SNX_LOAD_MEMORY on arbitrary bytes of one decoder's format (FUZZ_FORMATS
// names them; other inputs are passed over, so each fuzzer's effort stays
// on its decoder): refused with a text or loaded, never a crash, a hang or a
// leak. The device runs at 8000 Hz and the size limit is 8 MiB, so that
// conversions and the silence a few bytes can claim stay short.
#include <cstdlib>
#include <cstring>

#include "mp3_fuzz_support.h"
#include "sound/snx_decoder.h"
#include "sound/snx_load_convert.h"

namespace {

constexpr size_t kMaxInputBytes = 16384;  // an Ogg stream's headers and a few pages

bool wanted(const uint8_t* data, size_t size) {
    const SnxDecoderFormat* f = snx_find_decoder(data, std::min<size_t>(size, 64));
    if (!f) return false;
    for (const char* name : {FUZZ_FORMATS})
        if (std::strcmp(f->name, name) == 0) return true;
    return false;
}

}  // namespace

// libopusfile 0.12 and libvorbisfile 1.3.7 themselves lose a few bytes on
// some damaged headers (their own op_open_memory and ov_fopen show it on
// the same bytes); every allocation of ours is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libopusfile.so\nleak:libvorbisfile.so"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    mp3test::Engine& e = mp3fuzz::engine(8000, 2, 512);
    if (!e.ok) return 0;
    snx_max_wave_bytes.store(8 << 20);
    if (size > kMaxInputBytes) size = kMaxInputBytes;
    if (!wanted(data, size)) return 0;
    int32_t wave = 7;
    const int32_t ok = SNX_LOAD_MEMORY(data, static_cast<int32_t>(size), &wave);
    if (ok != 1) {
        if (wave != -1 || SNX_GET_LASTERROR()[0] == '\0') std::abort();
        return 0;
    }
    if (wave < 0 || snx_engine.waves.at(static_cast<size_t>(wave)).size < 4) std::abort();
    SNX_DESTROY_WAVE(&wave);
    return 0;
}
