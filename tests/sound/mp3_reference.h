// SPDX-License-Identifier: Zlib
// The MP3 fixtures and an independent libmad reference decoder, for tests
// that use the engine's internals and for those that use only libsnx.so.
#pragma once

#include <mad.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mad_frames.h"

namespace mp3test {

inline std::string fixture(const char* name) { return std::string(MP3_FIXTURE_DIR "/") + name; }

struct RefFrame {
    int32_t rate;
    std::vector<int16_t> pcm;  // in the device's channel count
};

// Every frame of an MP3 file as libmad's low-level decoder gives it, in the
// device's channel layout (stereo to mono: a quarter of the sum).
inline std::vector<RefFrame> decode_reference(const std::string& path, int32_t device_channels) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    std::vector<RefFrame> frames;
    support::mad_decode_frames(data, [&](const mad_pcm& p) {
        RefFrame f{static_cast<int32_t>(p.samplerate), {}};
        for (int i = 0; i < p.length; ++i) {
            const int16_t l = support::mad_to16(p.samples[0][i]);
            const int16_t r = p.channels >= 2 ? support::mad_to16(p.samples[1][i]) : l;
            if (device_channels == 1) {
                f.pcm.push_back(p.channels >= 2 ? static_cast<int16_t>((l + r) >> 2) : l);
            } else {
                f.pcm.push_back(l);
                f.pcm.push_back(r);
            }
        }
        frames.push_back(std::move(f));
    });
    return frames;
}

// Writes a 16-bit PCM WAV file.
inline void write_wav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& pcm) {
    auto le = [](std::ofstream& o, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::ofstream o(path, std::ios::binary);
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    o.write("RIFF", 4);
    le(o, 36 + data, 4);
    o.write("WAVEfmt ", 8);
    le(o, 16, 4);
    le(o, 1, 2);
    le(o, static_cast<uint32_t>(channels), 2);
    le(o, static_cast<uint32_t>(rate), 4);
    le(o, static_cast<uint32_t>(rate * channels * 2), 4);
    le(o, static_cast<uint32_t>(channels * 2), 2);
    le(o, 16, 2);
    o.write("data", 4);
    le(o, data, 4);
    o.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(data));
}

// What the decoder writes into the ring: each frame converted to the device
// channels and, at another rate, resampled to the nearest lower source frame
// with a 16.16 step, rounded down to whole four-byte units.
inline std::vector<int16_t> expected_ring(const std::string& file, int32_t rate, int32_t channels) {
    std::vector<int16_t> out;
    for (const RefFrame& f : decode_reference(file, channels)) {
        if (f.rate == rate) {
            out.insert(out.end(), f.pcm.begin(), f.pcm.end());
            continue;
        }
        const float ratio = static_cast<float>(f.rate) / static_cast<float>(rate);
        const int32_t bytes = static_cast<int32_t>(std::nearbyint(f.pcm.size() * 2 * (1.0f / ratio))) & ~3;
        const int32_t units = bytes / (2 * channels);
        const uint32_t step = static_cast<uint32_t>(std::lrint(65536.0f * ratio));
        uint32_t acc = 0;
        size_t src = 0;
        for (int32_t u = 0; u < units; ++u) {
            for (int32_t c = 0; c < channels; ++c) out.push_back(f.pcm[src * channels + c]);
            acc += step;
            src += acc >> 16;
            acc &= 0xffff;
        }
    }
    return out;
}

}  // namespace mp3test
