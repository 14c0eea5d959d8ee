// SPDX-License-Identifier: Zlib
// Conversions of whole WAV files built in memory: the input picks the file's
// format, its rate against the device's, the length and the sample pattern,
// and whether the header claims more than the file holds. The loader's wave
// must equal the sample-by-sample reference exactly, whatever the layout,
// and leave device channels past the second silent. Lengths run from 1 to
// 32 Ki frames out, spread evenly over their powers of two, so that each
// conversion takes well under a millisecond.
//
// Input: flags, rate ratio, device rate, length, then the sample pattern.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/snx_wav_reader.h"
#include "tests/support/wav_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const uint8_t flags = data[0];
    const bool eight_bit = flags & 1, stereo = flags & 2, claims_more = flags & 4, claims_all = flags & 0x80;
    static const int32_t device_rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};
    static const int32_t device_channels[] = {1, 2, 4, 2};
    const int32_t rate = device_rates[data[2] % 8];
    const int32_t channels = device_channels[(flags >> 3) % 4];
    // The file's rate: 1/64 to 2 times the device's.
    const double ratio = (1.0 + data[1] % 128) / 64.0;
    const int32_t file_rate = std::max(1, static_cast<int32_t>(std::lround(rate * ratio)));
    // 1 to 2^15 frames out: a power of two picked by the length byte, then
    // a count below it from the next byte.
    const int32_t length_bits = data[3] % 16;
    const int64_t want_out = 1 + ((int64_t{data[4]} * 257 + data[5]) & ((int64_t{1} << length_bits) - 1));
    const int64_t frames_in = std::max<int64_t>(
        1, static_cast<int64_t>(std::ceil(static_cast<double>(want_out) * file_rate / rate)));
    const int32_t align = (eight_bit ? 1 : 2) * (stereo ? 2 : 1);
    const int64_t data_bytes = frames_in * align;

    wav::Header h;
    h.channels = stereo ? 2 : 1;
    h.rate = file_rate;
    h.bits = eight_bit ? 8 : 16;
    // A header may claim more than the file holds, up to the largest size a
    // header can name; the wave is cut to what the file holds.
    h.data_size = claims_all ? 0x7FFFFFFF : static_cast<int32_t>(claims_more ? data_bytes * 2 + 1 : data_bytes);
    wav::Bytes file = wav::make(h, {});
    const size_t header_end = file.size();
    file.resize(header_end + static_cast<size_t>(data_bytes));
    uint8_t* samples_at = file.data() + header_end;
    // The pattern once, then doubled until the data is full; no pattern
    // leaves silence (zero bytes).
    const uint8_t* pattern = data + 6;
    const size_t pattern_size = size - 6;
    size_t filled = std::min(pattern_size, static_cast<size_t>(data_bytes));
    if (filled > 0) std::memcpy(samples_at, pattern, filled);
    if (filled == 0) filled = static_cast<size_t>(data_bytes);
    while (filled < static_cast<size_t>(data_bytes)) {
        const size_t n = std::min(filled, static_cast<size_t>(data_bytes) - filled);
        std::memcpy(samples_at + filled, samples_at, n);
        filled += n;
    }
    const wav::Bytes samples(file.begin() + static_cast<long>(header_end), file.end());

    int32_t bytes = 0;
    int16_t* block = snx_load_wav_memory(file.data(), file.size(), rate, 16, channels, &bytes);
    const std::vector<int16_t> want = wav::reference_conversion(h, samples, rate, channels);
    if (want.empty()) {
        // Less than one frame at the device rate: refused.
        if (block) std::abort();
        return 0;
    }
    if (!block || bytes != static_cast<int32_t>(want.size() * 2)) std::abort();
    // The reference leaves channels past the second at zero.
    if (std::memcmp(block, want.data(), want.size() * 2) != 0) std::abort();
    std::free(block);
    return 0;
}
