// SPDX-License-Identifier: Zlib
// SNX_LOAD_WAVMEMORY and SNX_LOAD_MP3MEMORY: the file loaders' parser and
// decoder on the caller's bytes, so the same bytes give the same wave. The
// MP3 is decoded into a WAV in memory instead of a temporary file.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plugin.h"
#include "snx.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_mp3.h"
#include "snx_wav_reader.h"
#include "snx_waves.h"

namespace {

// The checks both loaders make before reading a byte; the device, or null
// after a refusal (*wave is then -1 when wave is not NULL).
const Plugin* memory_load_device(const char* function, const void* data, int32_t size, int32_t* wave) {
    snx_error_clear();
    if (!wave) return snx_error("%s: wave is NULL", function), nullptr;
    *wave = -1;
    const Plugin* p = snx_selected_plugin();
    if (snx_engine.initialised.load() != 1 || !p) return snx_error_uninitialised(), nullptr;
    if (size < 0) return snx_error("%s: size %d is negative", function, size), nullptr;
    if (!data && size > 0) return snx_error("%s: data is NULL", function), nullptr;
    return p;
}

}  // namespace

extern "C" {

SNX_API int32_t SNX_LOAD_WAVMEMORY(const void* data, int32_t size, int32_t* wave) {
    const Plugin* p = memory_load_device("SNX_LOAD_WAVMEMORY", data, size, wave);
    if (!p) return 0;
    int32_t bytes = 0;
    int16_t* block = snx_load_wav_memory(static_cast<const uint8_t*>(data), static_cast<size_t>(size), p->rate, 16,
                                         p->channels, &bytes);
    if (!block) {
        const std::string why = snx_last_error();
        snx_error("WAV in memory: %s", why.empty() ? "cannot be read" : why.c_str());
    }
    return snx_store_loaded_wave(block, bytes, wave);
}

SNX_API int32_t SNX_LOAD_MP3MEMORY(const void* data, int32_t size, int32_t* wave) {
    const Plugin* p = memory_load_device("SNX_LOAD_MP3MEMORY", data, size, wave);
    if (!p) return 0;
    if (size == 0) return snx_error("MP3 in memory: empty (size 0)");
#if !defined(SNX_HAVE_MP3)
    return snx_error("%s", SNX_NO_MP3);
#else
    uint8_t* wav = nullptr;
    size_t wav_bytes = 0;
    const int32_t result =
        snx_decode_mp3_memory(static_cast<const uint8_t*>(data), size, p->channels, &wav, &wav_bytes, p->rate);
    if (result == -2) {
        // Stopped as soon as the wave would pass the limit.
        std::free(wav);
        const std::string why = snx_last_error();
        return snx_error("MP3 in memory: %s", why.c_str());
    }
    if (result != 0) {
        std::free(wav);
        return snx_error("MP3 in memory: decoding broken off (out of memory)");
    }
    int32_t bytes = 0;
    int16_t* block = snx_load_wav_memory(wav, wav_bytes, p->rate, 16, p->channels, &bytes);
    std::free(wav);
    if (!block) {
        // Without a frame the WAV is 44 zero bytes.
        const std::string why = snx_last_error();
        if (wav_bytes <= size_t{SNX_WAV_HEADER_BYTES} || why.empty())
            snx_error("MP3 in memory: no MP3 audio found");
        else
            snx_error("MP3 in memory: %s", why.c_str());
    }
    return snx_store_loaded_wave(block, bytes, wave);
#endif
}

}  // extern "C"
