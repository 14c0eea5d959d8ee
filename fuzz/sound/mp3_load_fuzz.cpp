// SPDX-License-Identifier: Zlib
// SNX_LOAD_MP3MEMORY on arbitrary bytes: refused or loaded, never a crash, a
// hang or a leak. One input in 16 (picked by its bytes, so a run repeats)
// also goes through SNX_LOAD_MP3FILE, which must give the same wave and
// leave no temporary file behind. The device runs at 8000 Hz, so that the
// conversion of the decoded samples (the WAV fuzzers' concern) stays short.
#include <cstdlib>

#include "mp3_fuzz_support.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_waves.h"

namespace {

// The wave's samples, or nothing when refused; the wave is destroyed.
std::vector<int16_t> take(int32_t ok, int32_t wave) {
    if (ok != 1) {
        if (wave != -1) std::abort();
        return {};
    }
    if (wave < 0) std::abort();
    const Wave& w = snx_engine.waves.at(static_cast<size_t>(wave));
    std::vector<int16_t> samples(w.data, w.data + w.size / 2);
    if (samples.empty()) std::abort();
    SNX_DESTROY_WAVE(&wave);
    return samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Absolute names in the private folder: the working directory is left alone.
    static const std::string input = mp3fuzz::private_file("input.mp3");
    static const std::string wav = mp3fuzz::private_file("input.wav");
    mp3test::Engine& e = mp3fuzz::engine(8000, 2, 512);
    if (!e.ok) return 0;
    if (size > mp3fuzz::kMaxInputBytes) size = mp3fuzz::kMaxInputBytes;
    int32_t wave = 7;
    const int32_t ok = SNX_LOAD_MP3MEMORY(data, static_cast<int32_t>(size), &wave);
    const std::vector<int16_t> from_memory = take(ok, wave);
    if ((mp3fuzz::input_hash(data, size) & 15) != 0 || !mp3fuzz::write_input(input, data, size)) return 0;
    wave = 7;
    const int32_t file_ok = SNX_LOAD_MP3FILE(input.c_str(), &wave, wav.c_str());
    if (take(file_ok, wave) != from_memory) std::abort();
    if (::access(wav.c_str(), F_OK) == 0) std::abort();
    return 0;
}
