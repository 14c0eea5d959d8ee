// SPDX-License-Identifier: Zlib
// The engine set up on the test plug-ins. Header-only: a test binds these to
// whichever engine it links, libsnx.so or the static library.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "sound/snx.h"
#include "support/build_folder.h"

namespace support {

// Points the engine's plug-in search at the test plug-in `kind`.
inline void use_test_plugin(const std::string& kind) { SNX_SET_PLUGPATH(test_plugin_dir(kind).c_str()); }

// The engine started on the loop plug-in, which calls the mixer back to back
// (44100 Hz, stereo, 16-bit, 256-frame buffers), and one kept sound looping a
// one-second wave for as long as the test runs, in `keeper`. The caller
// resets the engine before and shuts it down after.
inline ::testing::AssertionResult start_on_loop_plugin(int32_t* keeper) {
    use_test_plugin("loop");
    if (SNX_INIT(44100, 2, 3, 256, -1) != 1) return ::testing::AssertionFailure() << "SNX_INIT on the loop plug-in";
    int32_t long_wave = -1;
    int16_t* samples = nullptr;
    if (SNX_CREATE_WAVE(44100, &long_wave, &samples) != 1) return ::testing::AssertionFailure() << "SNX_CREATE_WAVE";
    for (int i = 0; i < 44100 * 2; ++i) samples[i] = static_cast<int16_t>(i);
    if (SNX_PLAY_WAVE(long_wave, 1000000, 1.0f, 1.0f, 0.0f, keeper) != 1)
        return ::testing::AssertionFailure() << "SNX_PLAY_WAVE of the kept sound";
    return ::testing::AssertionSuccess();
}

}  // namespace support
