// SPDX-License-Identifier: Zlib
// The WAV conversion sample by sample, exactly as the loader's rules state
// it: the reference the loader's block conversion must match byte for byte,
// for the wave tests and the long-conversion fuzzer.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "wav_file.h"

namespace wav {

// `data`: the sample bytes the file holds (at most what its header claims).
// With more than two device channels only the first two of a frame carry
// the file's samples.
inline std::vector<int16_t> reference_conversion(const Header& h, const Bytes& data, int32_t rate, int32_t channels) {
    const int64_t n_in = static_cast<int64_t>(data.size()) / (h.channels * h.bits / 8);
    const double ratio = static_cast<double>(h.rate) / rate;
    const auto n_out = static_cast<int64_t>(std::nearbyint(static_cast<double>(n_in) * (1.0 / ratio)));
    std::vector<int16_t> out(static_cast<size_t>(n_out * channels), 0);
    size_t at = 0;
    float l = 0.0f, r = 0.0f;
    auto sample = [&](float& v) {
        if (h.bits == 8) {
            if (at + 1 <= data.size()) v = (static_cast<float>(data[at]) - 128.0f) * (1.0f / 256.0f);
            at += 1;
        } else {
            if (at + 2 <= data.size())
                v = static_cast<float>(static_cast<int16_t>(data[at] | (data[at + 1] << 8))) * 1.5259254723787308e-05f;
            at += 2;
        }
    };
    auto next = [&] {
        sample(l);
        if (h.channels == 2)
            sample(r);
        else
            r = l;
    };
    auto put = [&](int64_t j, double k) {
        if (channels == 1) {
            out[static_cast<size_t>(j)] = static_cast<int16_t>(std::nearbyint(k * l + k * r));
        } else {
            out[static_cast<size_t>(channels * j)] = static_cast<int16_t>(std::nearbyint(32767.0 * l));
            out[static_cast<size_t>(channels * j + 1)] = static_cast<int16_t>(std::nearbyint(32767.0 * r));
        }
    };
    if (n_in <= n_out) {
        double pos = 0.0;
        int64_t src = 0, last = -1;
        for (int64_t i = 0; i < n_out; ++i) {
            if (src != last) next(), last = src;
            put(i, 16383.0);
            pos += ratio;
            src = static_cast<int64_t>(std::floor(pos));
            if (src >= n_in) break;
        }
    } else {
        const double step = 1.0 / ratio;
        double pos = 0.0;
        int64_t dst = 0, last = -1;
        for (int64_t i = 0; i < n_in; ++i) {
            next();
            if (dst != last) put(dst, 16383.5), last = dst;
            pos += step;
            dst = static_cast<int64_t>(std::floor(pos));
            if (dst >= n_out - 1) break;
        }
    }
    return out;
}

}  // namespace wav
