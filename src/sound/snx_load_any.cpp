// SPDX-License-Identifier: Zlib
// SNX_LOAD_FILE and SNX_LOAD_MEMORY: any format this build decodes, told by
// its content. Plain 8- and 16-bit PCM WAV files go through the WAV loader
// itself, so they give what SNX_LOAD_WAVFILE and SNX_LOAD_WAVMEMORY give;
// everything else through its decoder and the same converter.
#include <string>

#include "snx.h"
#include "snx_decode_wav.h"
#include "snx_decoder.h"
#include "snx_file_io.h"
#include "snx_last_error.h"
#include "snx_wav_reader.h"
#include "snx_waves.h"

namespace {

// The device, or false after a refusal (*wave is then -1 when not null).
bool load_device(const char* function, int32_t* wave, int32_t* rate, int32_t* channels) {
    snx_error_clear();
    if (!wave) return snx_error("%s: wave is NULL", function);
    *wave = -1;
    if (!snx_device_format(rate, channels)) return snx_error_uninitialised();
    return true;
}

bool plain_wav(const SnxDecoder& d) { return d.ops == &snx_wav_decoder && snx_wav_decoder_is_plain(d.state); }

// A WAV the chunk reader refuses may still be one the WAV loader reads
// (it finds its chunks by scanning): that loader's answer then holds.
bool wav_bytes(const uint8_t* head, size_t n) { return snx_wav_decoder.probe(head, n); }

}  // namespace

extern "C" {

SNX_API int32_t SNX_LOAD_FILE(const char* filename, int32_t* wave) {
    int32_t rate = 0, channels = 0;
    if (!load_device("SNX_LOAD_FILE", wave, &rate, &channels)) return 0;
    if (!filename) return snx_error("SNX_LOAD_FILE: no file name");
    SnxDecoder d;
    int32_t size = 0;
    int16_t* block = nullptr;
    if (!snx_decoder_open_file(&d, filename, channels)) {
        uint8_t head[12] = {};
        const char* why = "";
        std::FILE* f = snx_open_regular(filename, "rb", &why);
        const size_t n = f ? std::fread(head, 1, sizeof head, f) : 0;
        if (f) std::fclose(f);
        if (!wav_bytes(head, n)) return 0;
        block = snx_load_wav(filename, rate, 16, channels, &size);
    } else if (plain_wav(d)) {
        snx_decoder_close(&d);
        block = snx_load_wav(filename, rate, 16, channels, &size);
    } else {
        block = snx_decode_to_wave(&d, rate, channels, &size);
        snx_decoder_close(&d);
        if (!block) {
            const std::string why = snx_last_error();
            snx_error("%s: %s", snx_shown_path(filename).c_str(), why.c_str());
        }
    }
    return snx_store_loaded_wave(block, size, wave);
}

SNX_API int32_t SNX_LOAD_MEMORY(const void* data, int32_t size, int32_t* wave) {
    int32_t rate = 0, channels = 0;
    if (!load_device("SNX_LOAD_MEMORY", wave, &rate, &channels)) return 0;
    if (size < 0) return snx_error("SNX_LOAD_MEMORY: size %d is negative", size);
    if (!data && size > 0) return snx_error("SNX_LOAD_MEMORY: data is NULL");
    const auto* bytes = static_cast<const uint8_t*>(data);
    const auto n = static_cast<size_t>(size);
    SnxDecoder d;
    int32_t wave_bytes = 0;
    int16_t* block = nullptr;
    const bool opened = snx_decoder_open_memory(&d, data, n, channels);
    if ((!opened && wav_bytes(bytes, n)) || (opened && plain_wav(d))) {
        snx_decoder_close(&d);
        block = snx_load_wav_memory(bytes, n, rate, 16, channels, &wave_bytes);
        if (!block) {
            const std::string why = snx_last_error();
            snx_error("WAV in memory: %s", why.empty() ? "cannot be read" : why.c_str());
        }
    } else if (opened) {
        block = snx_decode_to_wave(&d, rate, channels, &wave_bytes);
        snx_decoder_close(&d);
        if (!block) {
            const std::string why = snx_last_error();
            snx_error("data in memory: %s", why.c_str());
        }
    } else {
        return 0;
    }
    return snx_store_loaded_wave(block, wave_bytes, wave);
}

}  // extern "C"
