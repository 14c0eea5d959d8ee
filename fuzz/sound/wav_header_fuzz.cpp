// SPDX-License-Identifier: Zlib
// WAV header reader and converter on arbitrary bytes: every input is either
// refused or converted without reading or writing out of bounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sound/snx_wav_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;
    SnxWavHeader h;
    int32_t pos = 0;
    if (snx_read_wav_header_file(f, &h, &pos)) {
        struct Device {
            int32_t rate, channels;
        };
        for (const Device d : {Device{44100, 2}, Device{8000, 1}, Device{96000, 2}}) {
            // A header may legally claim a long wave that repeats its last
            // sample; keep the fuzzer to conversions of bounded length.
            const double frames = static_cast<double>(h.data_size / h.block_align) * d.rate / h.sample_rate;
            if (frames > 4.0e6) continue;
            int32_t bytes = 0;
            int16_t* block = snx_load_wav_file(f, d.rate, 16, d.channels, &bytes);
            if (block && bytes < 2) std::abort();
            std::free(block);
        }
    }
    std::fclose(f);
    return 0;
}
