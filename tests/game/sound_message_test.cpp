// SPDX-License-Identifier: Zlib
// The one line the game prints when the sound engine brought no output up:
// a plug-in without a device is reported as the audio device's fault, with
// the device layer's reason; a missing plug-in keeps the engine's account.
#include <gtest/gtest.h>

#include "game/sound.h"

namespace {

TEST(SoundFailureLine, NamesTheAudioDeviceWhenThePluginLoaded) {
    struct Case {
        const char* engine_error;
        int32_t plugouts;
        const char* line;
    };
    const Case cases[] = {
        {"no output plug-in found: data/plug-mm.so: found no output device: Could not setup connection to "
         "PulseAudio; /usr/lib/snx/plug-mm.so: No such file or directory",
         0, "no sound effects: no audio output device (Could not setup connection to PulseAudio)"},
        {"no output plug-in found: data/plug-mm.so: found no output device", 0,
         "no sound effects: no audio output device (none found)"},
        {"no output plug-in found: data/plug-mm.so: No such file or directory; /usr/lib/snx/plug-mm.so: found no "
         "output device: Audio target 'nosuch' not available",
         0, "no sound effects: no audio output device (Audio target 'nosuch' not available)"},
        {"data/plug-mm.so: could not open the device: device busy", 1,
         "no sound effects: no audio output device (device busy)"},
        {"data/plug-mm.so: device buffer of 9 bytes is beyond the engine's 8", 1,
         "no sound effects: no audio output device (data/plug-mm.so: device buffer of 9 bytes is beyond the engine's 8)"},
        {"no output plug-in found: data/plug-mm.so: No such file or directory", 0,
         "no sound effects: no output plug-in found: data/plug-mm.so: No such file or directory"},
        {"", 0, "no sound effects: the sound engine found no output plug-in"},
    };
    for (const Case& c : cases) EXPECT_EQ(sound_failure_line(c.engine_error, c.plugouts), c.line) << c.engine_error;
}

}  // namespace
