// SPDX-License-Identifier: Zlib
// Offline rendering of a MIDI file through FluidSynth into a 16-bit stereo
// WAV file, as fast as the machine allows: for checking and listening to the
// pieces without an audio device.
#pragma once

#include <string>

struct MidiRenderResult {
    bool ok = false;
    std::string error;      // why it failed
    double seconds = 0.0;   // length of the written audio
};

// Renders until the piece ends, then `tail_seconds` more for the last notes
// to die away. `soundfont` empty means the layer's default.
MidiRenderResult render_midi_to_wav(const std::string& midi_path, const std::string& wav_path,
                                    const std::string& soundfont = "", double tail_seconds = 1.5);
