// SPDX-License-Identifier: Zlib
// Conversions of WAV files whose converted wave is longer than 4 M frames,
// the lengths the header fuzzer leaves out: the input picks the file's format,
// its rate against the device's, the length and the sample pattern; the file
// is built in memory. The wave has the size its frame count gives, stays at
// half amplitude, and leaves device channels past the second silent.
//
// Input: flags, rate ratio, device rate, length, then the sample pattern.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sound/snx_local.h"

namespace {

void put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const uint8_t flags = data[0];
    const bool eight_bit = flags & 1, stereo = flags & 2, claims_more = flags & 4;
    static const int32_t device_rates[] = {8000, 11025, 22050, 32000, 44100, 48000, 96000, 192000};
    static const int32_t device_channels[] = {1, 2, 4, 2};
    const int32_t rate = device_rates[data[2] % 8];
    const int32_t channels = device_channels[(flags >> 3) % 4];
    // The file's rate: 1/64 to 2 times the device's.
    const double ratio = (1.0 + data[1] % 128) / 64.0;
    const int32_t file_rate = std::max(1, static_cast<int32_t>(std::lround(rate * ratio)));
    // Just over 4 M frames out, up to 1 M more.
    const int64_t want_out = (int64_t{1} << 22) + 1 + (int64_t{data[3]} << 12);
    const int64_t frames_in = static_cast<int64_t>(std::ceil(static_cast<double>(want_out) * file_rate / rate));
    const int32_t align = (eight_bit ? 1 : 2) * (stereo ? 2 : 1);
    const int64_t data_bytes = frames_in * align;

    std::vector<uint8_t> file;
    file.reserve(static_cast<size_t>(44 + data_bytes));
    // A header may claim more than the file holds; the wave is cut to what it holds.
    const uint32_t claimed = static_cast<uint32_t>(claims_more ? data_bytes * 2 + 1 : data_bytes);
    file.insert(file.end(), {'R', 'I', 'F', 'F'});
    put(file, 36 + claimed, 4);
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(file, 16, 4);
    put(file, 1, 2);
    put(file, stereo ? 2 : 1, 2);
    put(file, static_cast<uint32_t>(file_rate), 4);
    put(file, static_cast<uint32_t>(file_rate * align), 4);
    put(file, static_cast<uint32_t>(align), 2);
    put(file, eight_bit ? 8 : 16, 2);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    put(file, claimed, 4);
    const uint8_t* pattern = data + 4;
    const size_t pattern_size = size - 4;
    const size_t header_end = file.size();
    file.resize(static_cast<size_t>(header_end + data_bytes));
    // The pattern once, then doubled until the data is full.
    size_t filled = std::min(pattern_size, static_cast<size_t>(data_bytes));
    std::memcpy(file.data() + header_end, pattern, filled);
    while (filled < static_cast<size_t>(data_bytes)) {
        const size_t n = std::min(filled, static_cast<size_t>(data_bytes) - filled);
        std::memcpy(file.data() + header_end + filled, file.data() + header_end, n);
        filled += n;
    }

    std::FILE* f = fmemopen(file.data(), file.size(), "rb");
    if (!f) return 0;
    int32_t bytes = 0;
    int16_t* block = snx_load_wav_file(f, rate, 16, channels, &bytes);
    std::fclose(f);
    // The file holds every frame it claims (or more is claimed than it
    // holds): the wave is its frame count converted to the device rate.
    if (!block) std::abort();
    if (bytes <= 0 || bytes % (channels * 2) != 0) std::abort();
    const int64_t frames_out = bytes / (channels * 2);
    if (std::fabs(static_cast<double>(frames_out) - static_cast<double>(frames_in) * rate / file_rate) > 1.0) std::abort();
    for (int64_t i = 0; i < frames_out; ++i) {
        for (int32_t c = 0; c < channels; ++c) {
            const int16_t s = block[i * channels + c];
            if (c >= 2 ? s != 0 : (s < -16384 || s > 16384)) std::abort();
        }
    }
    std::free(block);
    return 0;
}
