// SPDX-License-Identifier: Zlib
// The victory tune: six bars of C major at 160 beats a minute; trumpet and
// glockenspiel over bouncing piano chords, claps on the back beat, a leap
// to the octave and a bright held C chord at the end.
#include "notation.h"
#include "pieces.h"

namespace {

// One string per bar, each adding up to 16 sixteenths. A bar is placed by its index, so a string
// that adds up to less leaves a gap and one that adds up to more sounds into the next bar.
constexpr const char* kTune[6] = {
    "C5/2 E5/2 G5/2 C6/4 G5/2 A5/2 G5/2", "A5/4 F5/2 A5/2 C6/4 A5/4",
    "B5/2 A5/2 G5/2 F5/2 E5/2 D5/2 G5/4", "E5/2 G5/2 C6/4 E6/8",
    "F5/2 A5/2 C6/4 D6/4 B5/4",           "C6/16",
};
// One chord per half bar; the last bar reads just its first entry.
constexpr const char* kChords[6][2] = {{"C", "C"}, {"F", "F"}, {"G", "G"}, {"C", "Am"}, {"F", "G"}, {"C", "C"}};

}  // namespace

Song compose_won() {
    Song song;
    set_tempo(song, 0, 160.0);
    set_metre(song, 0, 4, 2);
    MidiTrack& trumpet = add_track(song, "Trumpet", 0, 56, 104, 54, 50);
    MidiTrack& glock = add_track(song, "Glockenspiel", 1, 9, 84, 80, 60);
    MidiTrack& piano = add_track(song, "Piano", 2, 0, 96, 70, 40);
    MidiTrack& bass = add_track(song, "Bass", 3, 33, 100, 64, 20);
    MidiTrack& drums = add_track(song, "Drums", 9, 0, 104, 64, 40);

    for (int bar = 0; bar < 6; ++bar) {
        const uint32_t t = static_cast<uint32_t>(bar) * kBar;
        play(trumpet, phrase(kTune[bar], t), 112, 0, bar == 5 ? 1.0 : 0.85);
        // Doubles the trumpet an octave up, with each note cut to half its written length.
        play(glock, phrase(kTune[bar], t), 80, 12, 0.5);
        for (int half = 0; half < 2; ++half) {
            const Chord c = chord(kChords[bar][half]);
            const uint32_t h = t + static_cast<uint32_t>(half) * kBar / 2;
            if (bar == 5) {
                for (int p : voicing(c, 60, 4)) note(piano, t, kBar, p, 96);
                note(bass, t, kBar, root_at_or_above(c, 36), 104);
                // The chord already fills the whole bar, so a second pass would strike the same
                // notes again.
                break;
            }
            // Piano on the off-beats, bass bouncing root to fifth.
            for (int beat = 0; beat < 2; ++beat)
                for (int p : voicing(c, 60, 3))
                    note(piano, h + beat * kTicksPerQuarter + kEighth, kEighth - 20, p, jitter(84, 4));
            const int r = root_at_or_above(c, 36);
            // Three sixteenths long, leaving one silent before the fifth on the next beat. Over a
            // C chord the bass goes 36, 43, 48.
            note(bass, h, kEighth * 3 / 2, r, 100);
            note(bass, h + kTicksPerQuarter, kEighth, r + 7, 92);
            note(bass, h + kTicksPerQuarter + kEighth, kEighth, r + 12, 88);
        }
        if (bar < 5) {
            steps(drums, t, "X...x.X.X...x...", drum::kick, 96);
            steps(drums, t, "....X.......X...", drum::clap, 96);
            steps(drums, t, "....x.......x...", drum::snare, 80);
            steps(drums, t, "x.x.x.x.x.x.x.x.", drum::closed_hat, 70);
            steps(drums, t, "..x...x...x...x.", drum::tambourine, 66);
        }
    }
    // Four sixteenths on the third beat of the fifth bar, steps 8 to 11 counted from 0, leading
    // straight into the snare hit the loop has set on step 12.
    steps(drums, 4 * kBar + kBar / 2, "xxxx", drum::snare, 92);
    note(drums, 0, kBar, drum::crash, 100);
    note(drums, 5 * kBar, kBar, drum::crash, 118);
    note(drums, 5 * kBar, kSixteenth, drum::kick, 118);
    return song;
}
