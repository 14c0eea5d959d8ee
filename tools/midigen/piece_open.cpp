// SPDX-License-Identifier: Zlib
// The title fanfare: four bars of D major at 112 beats a minute, trumpets
// over brass chords, timpani and a snare roll, ending on a held D chord.
#include "notation.h"
#include "pieces.h"

namespace {

constexpr uint32_t kTriplet = kTicksPerQuarter / 3;  // triplet eighth

}  // namespace

Song compose_open() {
    Song song;
    set_tempo(song, 0, 112.0);
    set_metre(song, 0, 4, 2);
    MidiTrack& trumpet = add_track(song, "Trumpets", 0, 56, 110, 54, 60);
    MidiTrack& brass = add_track(song, "Brass", 1, 61, 96, 76, 60);
    MidiTrack& tuba = add_track(song, "Tuba", 2, 58, 100, 64, 40);
    MidiTrack& timpani = add_track(song, "Timpani", 3, 47, 104, 64, 50);
    MidiTrack& strings = add_track(song, "Strings", 4, 48, 80, 90, 70);
    MidiTrack& drums = add_track(song, "Drums", 9, 0, 104, 64, 40);

    // The call: a triplet pick-up on each of the first and third bars.
    play(trumpet, phrase("D5/1 D5/1 D5/1", 0, kTriplet), 104, 0, 0.8);
    play(trumpet, phrase("A5/4 F#5/2 A5/2 D6/4", kTicksPerQuarter), 110);
    play(trumpet, phrase("C6/6 B5/2 G5/8", kBar), 106);
    play(trumpet, phrase("G5/1 G5/1 A5/1", 2 * kBar, kTriplet), 104, 0, 0.8);
    play(trumpet, phrase("B5/4 A5/4 E5/2 F#5/2", 2 * kBar + kTicksPerQuarter), 108);
    note(trumpet, 3 * kBar, kBar + kBar / 2, pitch("D6"), 118);
    note(trumpet, 3 * kBar, kBar + kBar / 2, pitch("A5"), 100);

    // Brass and strings hold the chords: D | C | G A | D.
    const struct { const char* symbol; uint32_t start, length; } chords[] = {
        {"D", 0, kBar}, {"C", kBar, kBar}, {"G", 2 * kBar, kBar / 2}, {"A", 2 * kBar + kBar / 2, kBar / 2},
        {"D", 3 * kBar, kBar + kBar / 2},
    };
    for (const auto& c : chords) {
        const Chord ch = chord(c.symbol);
        for (int p : voicing(ch, 55, 3)) note(brass, c.start, c.length - 30, p, 92);
        for (int p : voicing(ch, 62, 4)) note(strings, c.start, c.length - 10, p, 70);
        note(tuba, c.start, c.length - 40, root_at_or_above(ch, 31), 100);
    }

    // Timpani on the tonic and dominant, rolling into the last chord.
    for (uint32_t bar = 0; bar < 3; ++bar) {
        note(timpani, bar * kBar, kTicksPerQuarter, pitch("D2"), 104);
        note(timpani, bar * kBar + 3 * kTicksPerQuarter, kTicksPerQuarter, pitch("A1"), 90);
    }
    for (int h = 0; h < 16; ++h)
        note(timpani, 2 * kBar + kBar / 2 + h * kSixteenth / 2, kSixteenth / 2, pitch("A1"), 60 + 3 * h);
    note(timpani, 3 * kBar, kBar, pitch("D2"), 120);

    // Snare: a march figure, then a roll; cymbals on the downbeats.
    for (uint32_t bar = 0; bar < 2; ++bar) {
        steps(drums, bar * kBar, "x..x..x.x.x.X...", drum::snare, 80);
        steps(drums, bar * kBar, "X.......x.......", drum::kick, 96);
    }
    steps(drums, 2 * kBar, "xxxxxxxxxxxxxxxx", drum::snare, 72);
    note(drums, 0, kBar, drum::crash, 100);
    note(drums, 3 * kBar, kBar + kBar / 2, drum::crash, 118);
    note(drums, 3 * kBar, kSixteenth, drum::kick, 118);
    return song;
}
