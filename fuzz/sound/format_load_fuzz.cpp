// SPDX-License-Identifier: Zlib
// SNX_LOAD_MEMORY on arbitrary bytes of one decoder's format (FUZZ_FORMATS
// names them; other inputs are passed over, so each fuzzer's effort stays
// on its decoder): refused with a text or loaded, never a crash, a hang or a
// leak. Built with FUZZ_STREAM, the bytes are opened as a streamed sound
// instead (SNX_OPEN_STREAMMEMORY) and played to their end, seeked twice on
// the way. The device runs at 8000 Hz and the size limit is 8 MiB, so that
// conversions and the silence a few bytes can claim stay short.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mp3_fuzz_support.h"
#include "sound/snx_decoder.h"
#include "sound/snx_load_convert.h"
#include "sound/snx_streams.h"

namespace {

// Ogg pages carry a CRC of their bytes, so nearly every mutation of an Ogg
// file would end at libogg dropping the page. The fuzzer writes each page's
// CRC anew (libogg's: polynomial 0x04C11DB7, not reflected, start 0) so that
// the mutated bytes reach the decoders.
uint32_t ogg_crc(const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ p[i]) & 0xFF];
    return crc;
}
void fix_ogg_crcs(std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at + 27 <= b.size() && std::memcmp(b.data() + at, "OggS", 4) == 0) {
        const size_t segments = b[at + 26];
        if (at + 27 + segments > b.size()) return;
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += b[at + 27 + i];
        const size_t page = 27 + segments + body;
        if (at + page > b.size()) return;
        std::memset(b.data() + at + 22, 0, 4);
        const uint32_t crc = ogg_crc(b.data() + at, page);
        for (int i = 0; i < 4; ++i) b[at + 22 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
        at += page;
    }
}

// An Ogg stream's headers and a few pages; a few frames or blocks of the
// others (FUZZ_MAX_BYTES).
constexpr size_t kMaxInputBytes = FUZZ_MAX_BYTES;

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
#if defined(FUZZ_STREAM)
    mp3test::Engine& e = mp3fuzz::engine(8000, 2, 256);
#else
    mp3test::Engine& e = mp3fuzz::engine(8000, 2, 512);
#endif
    if (!e.ok) return 0;
    snx_max_wave_bytes.store(8 << 20);
    if (size > kMaxInputBytes) size = kMaxInputBytes;
    if (!wanted(data, size)) return 0;
    std::vector<uint8_t> input(data, data + size);
    fix_ogg_crcs(input);
#if defined(FUZZ_STREAM)
    int32_t sound = 7;
    if (SNX_OPEN_STREAMMEMORY(input.data(), static_cast<int32_t>(size), &sound) != 1) {
        if (sound != -1 || SNX_GET_LASTERROR()[0] == '\0') std::abort();
        return 0;
    }
    SNX_SET_SOUNDSPEED(sound, 1.3f);
    // A file damaged at its start may refuse the rewind: 0, with a text.
    if (SNX_PLAY_SOUND(sound, 2) != 1 && SNX_GET_LASTERROR()[0] == '\0') std::abort();
    // The decoding runs on this thread, ahead of each pass; a sound of more
    // than 24 passes (0.8 s at 8000 Hz) is cut there.
    int32_t on = 1;
    for (int32_t k = 0; k < 24 && on == 1; ++k) {
        while (snx_streams_pump()) {
        }
        e.pass();
        if (k == 3) SNX_SEEK_SOUND(sound, 0.01);
        if (k == 6) SNX_SEEK_SOUND(sound, 0.3);  // far enough for an MP3's frame table
        if (SNX_IS_SOUNDPLAYING(sound, &on) != 1) std::abort();
    }
    if (SNX_DESTROY_SOUND(&sound) != 1) std::abort();
    return 0;
#endif
    int32_t wave = 7;
    const int32_t ok = SNX_LOAD_MEMORY(input.data(), static_cast<int32_t>(size), &wave);
    if (ok != 1) {
        if (wave != -1 || SNX_GET_LASTERROR()[0] == '\0') std::abort();
        return 0;
    }
    if (wave < 0 || snx_engine.waves.at(static_cast<size_t>(wave)).size < 4) std::abort();
    SNX_DESTROY_WAVE(&wave);
    return 0;
}
