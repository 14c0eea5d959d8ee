// SPDX-License-Identifier: Zlib
// The lament: four slow bars of D minor, an oboe sinking over a bass that
// steps down D C Bb A, muted strings, a soft kick and ride; the tempo
// drags at the end and the last D minor chord fades.
#include "notation.h"
#include "pieces.h"

namespace {

constexpr const char* kTune[4] = {"A4/6 G4/2 F4/4 E4/4", "D4/6 E4/2 F4/4 E4/2 D4/2", "Bb4/4 A4/2 G4/2 F4/4 E4/4",
                                  "D4/16"};
constexpr const char* kChords[4][2] = {{"Dm", "C"}, {"Bb", "A"}, {"Gm", "A7"}, {"Dm", "Dm"}};
constexpr const char* kBass[4][2] = {{"D2", "C2"}, {"Bb1", "A1"}, {"G1", "A1"}, {"D2", "D2"}};

}  // namespace

Song compose_lost() {
    Song song;
    set_tempo(song, 0, 72.0);
    set_tempo(song, 3 * kBar, 60.0);
    set_tempo(song, 3 * kBar + kBar / 2, 50.0);
    set_metre(song, 0, 4, 2);
    MidiTrack& oboe = add_track(song, "Oboe", 0, 68, 100, 58, 70);
    MidiTrack& strings = add_track(song, "Strings", 1, 49, 86, 76, 90);  // slow strings
    MidiTrack& bass = add_track(song, "Contrabass", 2, 43, 100, 64, 60);
    MidiTrack& drums = add_track(song, "Drums", 9, 0, 80, 64, 60);

    for (int bar = 0; bar < 4; ++bar) {
        const uint32_t t = static_cast<uint32_t>(bar) * kBar;
        play(oboe, phrase(kTune[bar], t), 104 - 6 * bar, 0, bar == 3 ? 1.0 : 0.95);
        for (int half = 0; half < 2; ++half) {
            const uint32_t h = t + static_cast<uint32_t>(half) * kBar / 2;
            const uint32_t len = bar == 3 ? kBar : kBar / 2;
            for (int p : voicing(chord(kChords[bar][half]), 53, 4)) note(strings, h, len - 10, p, 80 - 4 * bar);
            note(bass, h, len - 20, pitch(kBass[bar][half]), 96 - 4 * bar);
            if (bar == 3) break;
        }
        if (bar < 3) {
            steps(drums, t, "x.......x.......", drum::kick, 64);
            steps(drums, t, "x...x...x...x...", drum::ride, 50);
        }
    }
    note(drums, 3 * kBar, kBar, drum::low_floor_tom, 58);
    note(drums, 3 * kBar, kSixteenth, drum::kick, 60);
    return song;
}
