// SPDX-License-Identifier: Zlib
#include "notation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The views need not end in a null byte, so their lengths are passed as precisions.
[[noreturn]] void fail(std::string_view what, std::string_view text) {
    std::fprintf(stderr, "midigen: bad %.*s \"%.*s\"\n", int(what.size()), what.data(), int(text.size()), text.data());
    std::exit(2);
}

// Semitones above C for a natural, so E and F are one apart; other characters give -1, which
// chord() turns into a failure.
int pitch_class(char letter) {
    switch (letter) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
    }
    return -1;
}

template <typename Fn>
void for_each_word(std::string_view text, Fn fn) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        if (j > i) fn(text.substr(i, j - i));
        i = j;
    }
}

// "A4/4" -> pitch text "A4", length 4 units.
std::pair<std::string_view, uint32_t> split_word(std::string_view word) {
    const size_t slash = word.find('/');
    if (slash == std::string_view::npos || slash + 1 == word.size()) fail("phrase word", word);
    uint32_t units = 0;
    for (char c : word.substr(slash + 1)) {
        if (c < '0' || c > '9') fail("phrase word", word);
        units = units * 10 + static_cast<uint32_t>(c - '0');
    }
    if (units == 0) fail("phrase word", word);
    return {word.substr(0, slash), units};
}

}  // namespace

int pitch(std::string_view name) {
    if (name.size() < 2) fail("pitch", name);
    int pc = pitch_class(name[0]);
    size_t i = 1;
    if (name[i] == '#') pc += 1, ++i;
    else if (name[i] == 'b') pc -= 1, ++i;
    if (pc < -1 || i >= name.size()) fail("pitch", name);
    int octave = 0;
    bool negative = false;
    if (name[i] == '-') negative = true, ++i;
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') fail("pitch", name);
    octave = name[i] - '0';
    if (negative) octave = -octave;
    // Octave -1 starts at key 0, hence the + 1: C4 is 5 * 12 + 0 = 60 and Bb3 is 4 * 12 + 10 = 58.
    return (octave + 1) * 12 + pc;
}

std::vector<Note> phrase(std::string_view text, uint32_t start, uint32_t unit) {
    std::vector<Note> notes;
    uint32_t at = start;
    for_each_word(text, [&](std::string_view word) {
        auto [name, units] = split_word(word);
        if (name != "r") notes.push_back({pitch(name), at, units * unit});
        at += units * unit;
    });
    return notes;
}

uint32_t phrase_length(std::string_view text, uint32_t unit) {
    uint32_t total = 0;
    for_each_word(text, [&](std::string_view word) { total += split_word(word).second * unit; });
    return total;
}

Chord chord(std::string_view s) {
    if (s.empty()) fail("chord", s);
    int root = pitch_class(s[0]);
    if (root < 0) fail("chord", s);
    size_t i = 1;
    if (i < s.size() && s[i] == '#') root += 1, ++i;
    else if (i < s.size() && s[i] == 'b') root += 11, ++i;
    const std::string_view q = s.substr(i);
    // Flats add 11 instead of taking 1 away, so the root stays non-negative and % 12 brings it
    // into range: Bb is 11 + 11 = 22, which gives 10.
    Chord c{root % 12, {}};
    if (q.empty()) c.intervals = {0, 4, 7};
    else if (q == "m") c.intervals = {0, 3, 7};
    else if (q == "7") c.intervals = {0, 4, 7, 10};
    else if (q == "m7") c.intervals = {0, 3, 7, 10};
    else if (q == "maj7") c.intervals = {0, 4, 7, 11};
    else if (q == "sus4") c.intervals = {0, 5, 7};
    else if (q == "5") c.intervals = {0, 7};
    else fail("chord", s);
    return c;
}

int root_at_or_above(const Chord& c, int low) {
    // Goes down to the nearest C, then up by the root. For E above 33 that is 33 - 9 + 4 = 28, too
    // low, so an octave is added: 40.
    int p = low - ((low % 12) + 12) % 12 + c.root;
    if (p < low) p += 12;
    return p;
}

// Starts an octave early because upper tones of the chord below may already reach `low`: G from 60
// gives 62, 67, 71, where 62 is the fifth of the G at 55. The interval list must not be empty, or
// the count would never fill.
std::vector<int> voicing(const Chord& c, int low, int count) {
    std::vector<int> tones;
    for (int octave = -1; static_cast<int>(tones.size()) < count; ++octave)
        for (int iv : c.intervals) {
            const int p = (low / 12 + octave) * 12 + c.root + iv;
            if (p >= low && static_cast<int>(tones.size()) < count) tones.push_back(p);
        }
    return tones;
}

void play(MidiTrack& t, const std::vector<Note>& notes, int velocity, int transpose, double legato) {
    for (const Note& n : notes)
        note(t, n.start, static_cast<uint32_t>(n.length * legato), n.pitch + transpose, jitter(velocity, 4));
}

int jitter(int value, int spread) {
    // One sequence serves the whole run, so adding, removing or reordering a call shifts the
    // velocities that come after it.
    static uint32_t state = 0x2545F491u;
    state = state * 1664525u + 1013904223u;
    // Takes the high bits because the low ones of such a generator repeat quickly. With a spread
    // of 4, % 9 gives 0 to 8, so the value moves by -4 to 4.
    const int r = static_cast<int>((state >> 16) % static_cast<uint32_t>(2 * spread + 1)) - spread;
    return value + r;
}

void steps(MidiTrack& t, uint32_t start, std::string_view pattern, int key, int velocity, uint32_t step) {
    for (size_t i = 0; i < pattern.size(); ++i) {
        int v = 0;
        switch (pattern[i]) {
            case 'X': v = velocity + 12; break;
            case 'x': v = velocity; break;
            case 'o': v = velocity - 25; break;
            // Goes on to the next step without calling jitter(), so silent steps do not advance
            // its sequence.
            case '.': continue;
            default: fail("step pattern", pattern);
        }
        note(t, start + static_cast<uint32_t>(i) * step, step, key, jitter(v, 3));
    }
}
