// SPDX-License-Identifier: Zlib
// The in-game piece: 100 bars of 4/4 at 412,500 microseconds a beat (about
// 145 beats a minute), exactly 165 seconds, the period after which the game
// starts it again, so that a long round hears no gap. In A minor rising to
// B minor for the last chorus.
//
//   bars  1-8   intro      the bass riff under the hats, then the drums come
//                          in one by one
//   bars  9-24  theme A    square lead, rock beat
//   bars 25-40  theme B    broader tune over a busier beat and vibraphone
//   bars 41-48  breakdown  hats, arpeggios and a falling brass line
//   bars 49-64  theme A    brass harmony under the lead, driving beat
//   bars 65-76  bridge     half time in D minor, brass tune
//   bars 77-80  build      F#7 pedal, snare roll rising
//   bars 81-96  theme A    a tone up, guitars join
//   bars 97-100 ending     cadence onto a B minor chord held to the last tick
#include <array>
#include <string_view>

#include "notation.h"
#include "pieces.h"

namespace {

// 400 beats of 412,500 microseconds: 165 seconds to the microsecond.
constexpr double kTempo = 60e6 / 412500.0;

using Bars8 = std::array<std::string_view, 8>;
using Bars4 = std::array<std::string_view, 4>;

constexpr Bars8 kProgA = {"Am", "F", "C", "G", "Am", "F", "G", "E"};
constexpr Bars8 kThemeA = {
    "A4/4 C5/2 E5/2 A5/4 G5/2 E5/2", "F5/6 E5/2 C5/4 A4/4",         "G4/2 C5/2 E5/2 G5/2 E5/4 D5/2 C5/2",
    "D5/8 r/4 B4/2 D5/2",           "A4/4 C5/2 E5/2 A5/4 B5/2 C6/2", "A5/6 G5/2 F5/4 C5/4",
    "D5/4 G5/4 F5/2 E5/2 D5/2 B4/2", "G#4/8 B4/4 E5/4",
};
constexpr std::string_view kThemeAClose = "E5/4 D5/2 C5/2 B4/4 G#4/4";  // the second time through

constexpr Bars8 kProgB = {"F", "G", "Em", "Am", "Dm", "G", "C", "E"};
constexpr Bars8 kThemeB = {
    "C5/8 A4/4 C5/4", "D5/8 B4/4 D5/4", "E5/6 D5/2 B4/4 G4/4", "A4/12 r/4",
    "F5/8 A5/4 F5/4", "D5/6 C5/2 B4/4 G4/4", "C5/4 E5/4 G5/4 C6/4", "B5/8 G#5/4 E5/4",
};
constexpr std::string_view kThemeBTurn = "A4/4 C5/4 E5/4 G5/4";
constexpr std::string_view kThemeBClose = "B5/4 A5/2 G#5/2 E5/8";

constexpr Bars4 kProgBreak = {"Am", "G", "F", "E"};
constexpr Bars4 kBreakLine = {"E5/16", "D5/16", "C5/16", "B4/16"};

constexpr Bars4 kProgBridge = {"Dm", "Bb", "C", "A"};
constexpr std::array<Bars4, 3> kBridge = {{
    {"D5/8 F5/4 A5/4", "Bb5/8 F5/4 D5/4", "G5/8 E5/4 C5/4", "C#5/12 E5/4"},
    {"D5/8 F5/4 A5/4", "Bb5/8 F5/4 D5/4", "G5/4 A5/4 Bb5/4 G5/4", "A5/8 E5/8"},
    {"A5/8 F5/4 D5/4", "D6/8 Bb5/4 F5/4", "E5/4 G5/4 C6/8", "C#6/16"},
}};

constexpr Bars4 kBuild = {"F#4/8 C#5/8", "A#4/8 E5/8", "F#5/4 E5/4 C#5/4 A#4/4", "C#5/2 E5/2 F#5/2 A#5/2 C#6/8"};
constexpr Bars4 kProgEnd = {"Bm", "G", "A", "Bm"};
constexpr Bars4 kEnding = {"B5/4 F#5/4 D5/4 B4/4", "D5/4 G5/4 B5/8", "C#6/4 A5/4 E5/4 C#5/4", "B5/16"};

// The harmony voice: under each melody note the nearest tone of the bar's
// chord at least a minor third lower, so it never rubs against the chord.
int harmony_under(int p, const Chord& c) {
    for (int q = p - 3; q > p - 10; --q)
        for (int iv : c.intervals)
            if (((q - c.root - iv) % 12 + 12) % 12 == 0) return q;
    return p - 12;
}

struct Band {
    MidiTrack& lead;
    MidiTrack& brass;
    MidiTrack& strings;
    MidiTrack& bass;
    MidiTrack& guitar;
    MidiTrack& vibes;
    MidiTrack& drums;
};

uint32_t at(int bar) { return static_cast<uint32_t>(bar - 1) * kBar; }

// --- Parts, one bar at a time ---------------------------------------------

void bass_drive(Band& b, int bar, const Chord& c, int velocity) {
    const int r = root_at_or_above(c, 33);  // A1 upwards
    const int fifth = r + 7;
    const int line[8] = {r, r, r + 12, r, r, r, fifth, r + 12};
    for (int i = 0; i < 8; ++i)
        note(b.bass, at(bar) + i * kEighth, kEighth - 30, line[i], jitter(i % 2 ? velocity - 12 : velocity, 3));
}

void bass_long(Band& b, int bar, const Chord& c, int velocity) {
    const int r = root_at_or_above(c, 33);
    note(b.bass, at(bar), kBar / 2 - 40, r, velocity);
    note(b.bass, at(bar) + kBar / 2, kBar / 4 - 40, r + 7, velocity - 10);
    note(b.bass, at(bar) + kBar * 3 / 4, kBar / 4 - 40, r + 12, velocity - 10);
}

void pad(Band& b, int bar, const Chord& c, int velocity, int bars = 1) {
    for (int p : voicing(c, 55, 4)) note(b.strings, at(bar), kBar * bars - 20, p, velocity);
}

void arpeggio(Band& b, int bar, const Chord& c, int velocity) {
    const std::vector<int> v = voicing(c, 64, 4);
    static constexpr int order[16] = {0, 1, 2, 3, 2, 1, 0, 1, 2, 3, 2, 1, 0, 1, 2, 3};
    for (int i = 0; i < 16; ++i)
        note(b.vibes, at(bar) + i * kSixteenth, kSixteenth, v[order[i] % v.size()], jitter(i % 4 ? velocity - 15 : velocity, 4));
}

void guitar_chug(Band& b, int bar, const Chord& c, int velocity) {
    const int r = root_at_or_above(c, 40);  // E2 upwards
    for (int i = 0; i < 8; ++i) {
        const int v = jitter(i % 2 ? velocity - 15 : velocity, 3);
        for (int p : {r, r + 7, r + 12}) note(b.guitar, at(bar) + i * kEighth, kEighth - 60, p, v);
    }
}

void melody(MidiTrack& t, int bar, std::string_view text, int velocity, int transpose = 0) {
    play(t, phrase(text, at(bar)), velocity, transpose, 0.92);
}

void harmony_below(MidiTrack& t, int bar, std::string_view text, const Chord& c, int velocity, int transpose = 0) {
    std::vector<Note> notes = phrase(text, at(bar));
    for (Note& n : notes) n.pitch = harmony_under(n.pitch, c);
    play(t, notes, velocity, transpose, 0.92);
}

// --- Drums ------------------------------------------------------------------

void rock_beat(Band& b, int bar, int v) {
    steps(b.drums, at(bar), "X.....x.x.......", drum::kick, v);
    steps(b.drums, at(bar), "....X.......X...", drum::snare, v);
    steps(b.drums, at(bar), "x.o.x.o.x.o.x.o.", drum::closed_hat, v - 20);
}

void drive_beat(Band& b, int bar, int v) {
    steps(b.drums, at(bar), "X.....x.X.....x.", drum::kick, v);
    steps(b.drums, at(bar), "....X.......X..o", drum::snare, v);
    steps(b.drums, at(bar), "xoxoxoxoxoxoxo..", drum::closed_hat, v - 22);
    steps(b.drums, at(bar), "..............x.", drum::open_hat, v - 20);
}

void half_time(Band& b, int bar, int v) {
    steps(b.drums, at(bar), "X.........x.....", drum::kick, v);
    steps(b.drums, at(bar), "........X.......", drum::snare, v);
    steps(b.drums, at(bar), "x.x.x.x.x.x.x.x.", drum::ride, v - 25);
}

void light_beat(Band& b, int bar, int v) {
    steps(b.drums, at(bar), "x.......x.......", drum::kick, v - 10);
    steps(b.drums, at(bar), "............x...", drum::side_stick, v - 10);
    steps(b.drums, at(bar), "o.x.o.x.o.x.o.x.", drum::closed_hat, v - 25);
}

// Replaces the bar's last two beats with a run down the toms.
void fill(Band& b, int bar, int v) {
    steps(b.drums, at(bar), "X.....x.", drum::kick, v);
    steps(b.drums, at(bar), "....X...", drum::snare, v);
    steps(b.drums, at(bar), "x.o.x.o.", drum::closed_hat, v - 20);
    const uint32_t half = at(bar) + kBar / 2;
    steps(b.drums, half, "xx......", drum::snare, v - 5);
    steps(b.drums, half, "..xx....", drum::high_tom, v);
    steps(b.drums, half, "....xx..", drum::mid_tom, v);
    steps(b.drums, half, "......xX", drum::low_floor_tom, v);
    steps(b.drums, half, "X......X", drum::kick, v);
}

void crash(Band& b, int bar, int v) { note(b.drums, at(bar), kBar, drum::crash, v); }

// One bar of the beat for phrase position `i` (0..7): the eighth bar fills.
template <typename Beat>
void phrase_beat(Band& b, int bar, int i, int v, Beat beat) {
    if (i == 0) crash(b, bar, v);
    if (i == 7) fill(b, bar, v);
    else beat(b, bar, v);
}

// --- Sections ---------------------------------------------------------------

void intro(Band& b, int first) {
    const Bars4 prog = {"Am", "Am", "F", "G"};
    // First the riff under soft hats, the strings joining halfway.
    for (int i = 0; i < 4; ++i) {
        const int bar = first + i;
        const Chord c = chord(prog[i]);
        bass_drive(b, bar, c, 80 + 3 * i);
        if (i >= 2) pad(b, bar, c, 38 + 4 * i);
        steps(b.drums, at(bar), "x...x...x...x...", drum::closed_hat, 52 + 4 * i);
    }
    for (int i = 0; i < 4; ++i) {
        const int bar = first + 4 + i;
        const Chord c = chord(prog[i]);
        bass_drive(b, bar, c, 92 + 4 * i);
        pad(b, bar, c, 50 + 5 * i);
        steps(b.drums, at(bar), "x.x.x.x.x.x.x.x.", drum::closed_hat, 70 + 5 * i);
        if (i >= 1) steps(b.drums, at(bar), "X.......X.......", drum::kick, 95);
        if (i == 2) steps(b.drums, at(bar), "....x.......x...", drum::snare, 90);
        if (i == 3) fill(b, bar, 100);
    }
}

void theme_a(Band& b, int first, int transpose, int drive, bool brass, bool guitars) {
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 8; ++i) {
            const int bar = first + pass * 8 + i;
            const Chord written = chord(kProgA[i]);
            Chord c = written;
            c.root = (c.root + transpose + 12) % 12;
            const std::string_view line = pass == 1 && i == 7 ? kThemeAClose : kThemeA[i];
            melody(b.lead, bar, line, 96 + 4 * drive, transpose);
            if (brass) harmony_below(b.brass, bar, line, written, 74 + 4 * drive, transpose);
            else if (pass == 1) melody(b.brass, bar, line, 58, transpose - 12);
            bass_drive(b, bar, c, 98 + 4 * drive);
            pad(b, bar, c, 44 + 6 * drive);
            if (guitars) guitar_chug(b, bar, c, 78);
            if (drive) phrase_beat(b, bar, i, 98 + 4 * drive, drive_beat);
            else phrase_beat(b, bar, i, 98, rock_beat);
        }
}

void theme_b(Band& b, int first) {
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 8; ++i) {
            const int bar = first + pass * 8 + i;
            const Chord c = chord(kProgB[i]);
            std::string_view line = kThemeB[i];
            if (pass == 1 && i == 3) line = kThemeBTurn;
            if (pass == 1 && i == 7) line = kThemeBClose;
            melody(b.lead, bar, line, 98);
            if (pass == 1) harmony_below(b.brass, bar, line, c, 70);
            bass_drive(b, bar, c, 100);
            pad(b, bar, c, 56);
            arpeggio(b, bar, c, 66);
            phrase_beat(b, bar, i, 102, drive_beat);
        }
}

void breakdown(Band& b, int first) {
    for (int i = 0; i < 8; ++i) {
        const int bar = first + i;
        const Chord c = chord(kProgBreak[i % 4]);
        arpeggio(b, bar, c, 70);
        pad(b, bar, c, 62);
        bass_long(b, bar, c, 88);
        if (i >= 4) melody(b.brass, bar, kBreakLine[i - 4], 72);
        if (i == 7) fill(b, bar, 92);
        else light_beat(b, bar, 96);
    }
}

void bridge(Band& b, int first) {
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 4; ++i) {
            const int bar = first + pass * 4 + i;
            const Chord c = chord(kProgBridge[i]);
            melody(b.brass, bar, kBridge[pass][i], 88 + 4 * pass);
            pad(b, bar, c, 66 + 4 * pass);
            bass_long(b, bar, c, 92);
            if (pass == 2) arpeggio(b, bar, c, 60);
            if (i == 0 && pass == 0) crash(b, bar, 96);
            half_time(b, bar, 96 + 2 * pass);
        }
}

void build(Band& b, int first) {
    const Chord c = chord("F#7");
    for (int i = 0; i < 4; ++i) {
        const int bar = first + i;
        melody(b.lead, bar, kBuild[i], 86 + 6 * i);
        pad(b, bar, c, 60 + 6 * i);
        for (int e = 0; e < 8; ++e) note(b.bass, at(bar) + e * kEighth, kEighth - 30, pitch("F#1"), 90 + 3 * i);
        // The snare roll doubles its rate each bar and swells throughout.
        const uint32_t step = i < 2 ? kEighth : kSixteenth;
        const int hits = static_cast<int>(kBar / step);
        for (int h = 0; h < hits; ++h)
            note(b.drums, at(bar) + h * step, step, drum::snare, 50 + 15 * i + 15 * h / hits);
        steps(b.drums, at(bar), "X.......X.......", drum::kick, 96);
    }
}

void ending(Band& b, int first) {
    for (int i = 0; i < 4; ++i) {
        const int bar = first + i;
        const Chord c = chord(kProgEnd[i]);
        melody(b.lead, bar, kEnding[i], 100);
        if (i < 3) {
            bass_drive(b, bar, c, 104);
            guitar_chug(b, bar, c, 80);
            pad(b, bar, c, 62);
        }
        if (i == 0) crash(b, bar, 110);
        if (i < 2) drive_beat(b, bar, 104);
        if (i == 2) fill(b, bar, 106);
    }
    // The last bar: one hit, held to the end of the bar.
    const int bar = first + 3;
    const Chord c = chord("Bm");
    note(b.bass, at(bar), kBar, root_at_or_above(c, 33), 110);
    for (int p : voicing(c, 55, 4)) note(b.strings, at(bar), kBar, p, 80);
    for (int p : voicing(c, 59, 3)) note(b.brass, at(bar), kBar, p, 86);
    for (int p : {47, 54, 59}) note(b.guitar, at(bar), kBar, p, 90);
    note(b.drums, at(bar), kBar, drum::crash, 118);
    note(b.drums, at(bar), kSixteenth, drum::kick, 120);
}

}  // namespace

Song compose_music() {
    Song song;
    set_tempo(song, 0, kTempo);
    set_metre(song, 0, 4, 2);
    Band b{
        add_track(song, "Lead", 0, 80, 96, 64, 50),    // square lead
        add_track(song, "Brass", 1, 62, 92, 44, 60),   // synth brass
        add_track(song, "Strings", 2, 48, 78, 84, 80),
        add_track(song, "Bass", 3, 38, 104, 64, 20),   // synth bass
        add_track(song, "Guitar", 4, 29, 70, 30, 40),  // overdriven guitar
        add_track(song, "Vibes", 5, 11, 76, 98, 60),
        add_track(song, "Drums", 9, 0, 100, 64, 30),
    };
    intro(b, 1);
    theme_a(b, 9, 0, 0, false, false);
    theme_b(b, 25);
    breakdown(b, 41);
    theme_a(b, 49, 0, 1, true, false);
    bridge(b, 65);
    build(b, 77);
    theme_a(b, 81, 2, 2, true, true);
    ending(b, 97);
    return song;
}
