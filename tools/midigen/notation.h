// SPDX-License-Identifier: Zlib
// Writing music down in text: pitch names ("C4" is middle C, "F#4", "Bb3"),
// phrases of "pitch/length" words ("r" for a rest, lengths in units of a
// sixteenth note unless told otherwise) and chord symbols ("Am", "G", "E7").
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "smf_writer.h"

constexpr uint32_t kSixteenth = kTicksPerQuarter / 4;
constexpr uint32_t kEighth = kTicksPerQuarter / 2;
constexpr uint32_t kBar = kTicksPerQuarter * 4;  // 4/4

struct Note {
    int pitch;  // MIDI key
    uint32_t start;
    uint32_t length;
};

// Aborts the generator with a message on a malformed name: the music is ours,
// so a typo must stop the build, not go quiet.
int pitch(std::string_view name);

// Notes of a phrase starting at `start`; rests only advance the time.
std::vector<Note> phrase(std::string_view text, uint32_t start, uint32_t unit = kSixteenth);
uint32_t phrase_length(std::string_view text, uint32_t unit = kSixteenth);

struct Chord {
    int root;                    // pitch class 0..11, C = 0
    std::vector<int> intervals;  // semitones above the root, starting with 0
};
Chord chord(std::string_view symbol);

// The chord's tones from `low` upwards, `count` of them, repeating by octaves.
std::vector<int> voicing(const Chord& c, int low, int count);
// Lowest pitch of the chord's root at or above `low`.
int root_at_or_above(const Chord& c, int low);

// Plays the notes on a track, each held for `legato` of its written length.
void play(MidiTrack& t, const std::vector<Note>& notes, int velocity, int transpose = 0, double legato = 0.9);

// Deterministic small variations (velocity humanising), same on every run.
int jitter(int value, int spread);

// General MIDI drum keys (channel 10).
namespace drum {
constexpr int kick = 36, side_stick = 37, snare = 38, clap = 39, low_floor_tom = 41, closed_hat = 42,
              high_floor_tom = 43, pedal_hat = 44, low_tom = 45, open_hat = 46, mid_tom = 47, high_tom = 50,
              crash = 49, ride = 51, ride_bell = 53, tambourine = 54, splash = 55, crash2 = 57;
}

// A step pattern, one character per step of `step` ticks: 'X' accent,
// 'x' normal, 'o' soft, '.' nothing. Each hit lasts one step.
void steps(MidiTrack& t, uint32_t start, std::string_view pattern, int key, int velocity,
           uint32_t step = kSixteenth);
