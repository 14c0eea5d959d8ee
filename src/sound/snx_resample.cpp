// SPDX-License-Identifier: Zlib
// The interpolating load converter.
#include "snx_resample.h"

#include <algorithm>
#include <cmath>

void snx_convert_interpolated(int16_t* out, int64_t frames_out, int32_t stride, const int16_t* in,
                              int64_t frames_in, int32_t channels, double ratio, int32_t mode) {
    // With no input frames the clamp's upper bound would be -1, so out is left untouched.
    if (frames_in < 1) return;
    // At output frame 0 the cubic form asks for frame -1 and gets frame 0.
    auto sample = [&](int64_t frame, int32_t c) {
        return int32_t{in[std::clamp<int64_t>(frame, 0, frames_in - 1) * channels + c]};
    };
    for (int64_t i = 0; i < frames_out; ++i) {
        // The position in 16.16 source frames, exact for every rate pair the
        // engine takes (i * ratio stays far below 2^36).
        const double x = static_cast<double>(i) * ratio;
        // At i = 3 and ratio 0.5, x is 1.5, so whole is 1 and position is 32768, half a frame.
        const auto whole = static_cast<int64_t>(std::floor(x));
        const auto position = static_cast<int64_t>(std::floor((x - static_cast<double>(whole)) * 65536.0));
        int16_t* o = out + i * stride;
        // Any mode other than cubic, nearest included, takes the linear branch.
        if (mode == snx_mode_cubic) {
            const SnxCubicWeights w = snx_cubic_weights(snx_fraction14(position));
            for (int32_t c = 0; c < channels; ++c)
                o[c] = snx_cubic(sample(whole - 1, c), sample(whole, c), sample(whole + 1, c), sample(whole + 2, c), w);
        } else {
            // Half a frame gives t = 16384, so samples 100 and 200 yield 150.
            const int32_t t = snx_fraction15(position);
            for (int32_t c = 0; c < channels; ++c) o[c] = snx_lerp(sample(whole, c), sample(whole + 1, c), t);
        }
    }
}
