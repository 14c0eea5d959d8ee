// SPDX-License-Identifier: Zlib
// Standard MIDI File checking: walks every chunk and event of a file held in
// memory, so that a truncated or corrupt file is refused before the synth
// sees it, and keeps the tempo map needed to turn milliseconds into ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TempoChange {
    uint32_t tick = 0;
    uint32_t usec_per_quarter = 500000;
};

struct MidiInfo {
    uint16_t format = 0;       // 0, 1 or 2
    uint16_t track_count = 0;
    uint16_t ticks_per_quarter = 0;
    uint32_t end_tick = 0;     // tick of the last event of the longest track
    uint32_t note_count = 0;   // note-ons with a non-zero velocity
    uint16_t note_channels = 0;  // bit n set when channel n (0-based) sounds a note
    std::vector<TempoChange> tempo;  // sorted by tick, always starts at tick 0
};

// True when `data` is a well-formed Standard MIDI File with metrical time
// (ticks per quarter note; SMPTE time is refused) and at least one track.
bool parse_midi(const uint8_t* data, size_t size, MidiInfo* info);

// Seconds from the start of the piece to `tick`, and the inverse.
double midi_tick_to_seconds(const MidiInfo& info, uint32_t tick);
uint32_t midi_seconds_to_tick(const MidiInfo& info, double seconds);

inline double midi_length_seconds(const MidiInfo& info) { return midi_tick_to_seconds(info, info.end_tick); }
