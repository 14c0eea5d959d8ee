// SPDX-License-Identifier: Zlib
// midirender IN.mid OUT.wav: renders a piece through FluidSynth, faster than
// real time, for listening and measuring.
#include <cstdio>

#include "platform/midi_render.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: midirender IN.mid OUT.wav\n");
        return 2;
    }
    const MidiRenderResult r = render_midi_to_wav(argv[1], argv[2]);
    if (!r.ok) {
        std::fprintf(stderr, "midirender: %s\n", r.error.c_str());
        return 1;
    }
    std::printf("midirender: %s %.2f s\n", argv[2], r.seconds);
    return 0;
}
