// SPDX-License-Identifier: Zlib
// A small Standard MIDI File writer: tracks of timed events, written as a
// format 1 file whose first track holds the tempo map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kTicksPerQuarter = 480;

struct MidiEvent {
    uint32_t tick = 0;
    int order = 0;  // at equal ticks: note-offs (0) before set-up (1) before note-ons (2)
    std::vector<uint8_t> bytes;  // status and data, or FF type len data for meta events
};

struct MidiTrack {
    std::string name;
    int channel = 0;  // 0..15; 9 is the General MIDI drum channel
    std::vector<MidiEvent> events;
};

struct Song {
    std::vector<MidiTrack> tracks;  // tracks[0] is the conductor track (tempo, metre); at most 16
    Song();
};

MidiTrack& add_track(Song& song, const std::string& name, int channel, int program, int volume, int pan,
                     int reverb = 40);

void set_tempo(Song& song, uint32_t tick, double bpm);
void set_metre(Song& song, uint32_t tick, int numerator, int denominator_pow2);
void note(MidiTrack& t, uint32_t tick, uint32_t duration, int pitch, int velocity);
void control(MidiTrack& t, uint32_t tick, int controller, int value);
void program(MidiTrack& t, uint32_t tick, int program);

std::vector<uint8_t> write_smf(const Song& song);

// Seconds until the last event, from the tempo map.
double song_seconds(const Song& song);
