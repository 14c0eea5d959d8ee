// SPDX-License-Identifier: Zlib
#include "smf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// MIDI data bytes must keep the top bit clear, so out-of-range values saturate at 0 or 127 instead
// of turning into status bytes.
uint8_t clamp7(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 127)); }

// Splits the value into 7-bit groups, lowest first, then emits them in reverse; every byte but the
// last carries the top bit. 480 becomes 0x83 0x60. Five groups cover all 32 bits, and zero still
// gives one byte.
void put_varlen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void meta(MidiTrack& t, uint32_t tick, uint8_t type, std::vector<uint8_t> data) {
    std::vector<uint8_t> b{0xFF, type};
    put_varlen(b, static_cast<uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    t.events.push_back({tick, 1, std::move(b)});
}

// Sorts a copy, so callers may add events in any order. Deltas are unsigned, so ticks must ascend
// here; the stable sort keeps insertion order where tick and order both match.
std::vector<uint8_t> track_bytes(const MidiTrack& t) {
    std::vector<MidiEvent> events = t.events;
    std::stable_sort(events.begin(), events.end(), [](const MidiEvent& a, const MidiEvent& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    std::vector<uint8_t> out;
    uint32_t at = 0;
    for (const MidiEvent& e : events) {
        put_varlen(out, e.tick - at);
        at = e.tick;
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    put_varlen(out, 0);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    return out;
}

}  // namespace

// Room for every track up front, so references from add_track stay valid.
Song::Song() {
    tracks.reserve(16);
    tracks.push_back(MidiTrack{"conductor", 0, {}});
}

MidiTrack& add_track(Song& song, const std::string& name, int channel, int prog, int volume, int pan, int reverb) {
    if (song.tracks.size() == song.tracks.capacity()) {
        std::fprintf(stderr, "midigen: too many tracks\n");
        std::exit(2);
    }
    MidiTrack t{name, channel, {}};
    meta(t, 0, 0x03, std::vector<uint8_t>(name.begin(), name.end()));
    // Channel 9 is percussion, where notes pick the drums, so prog is ignored.
    if (channel != 9) program(t, 0, prog);
    control(t, 0, 7, volume);
    control(t, 0, 10, pan);
    control(t, 0, 91, reverb);
    song.tracks.push_back(std::move(t));
    return song.tracks.back();
}

void set_tempo(Song& song, uint32_t tick, double bpm) {
    // Tempo is stored as microseconds per quarter note: 120 bpm gives 500000, written as 07 A1 20.
    const uint32_t usec = static_cast<uint32_t>(std::lround(60e6 / bpm));
    std::vector<uint8_t> d;
    put_be(d, usec, 3);
    meta(song.tracks[0], tick, 0x51, d);
}

// The denominator is a power of two: 6/8 is passed as 6 and 3.
void set_metre(Song& song, uint32_t tick, int numerator, int denominator_pow2) {
    meta(song.tracks[0], tick, 0x58,
         {static_cast<uint8_t>(numerator), static_cast<uint8_t>(denominator_pow2), 24, 8});
}

// Velocity is raised to at least 1 because a note-on with velocity 0 means note-off. Duration is
// at least one tick because note-offs sort first at equal ticks, so a zero-length note would end
// before it began and keep sounding.
void note(MidiTrack& t, uint32_t tick, uint32_t duration, int pitch, int velocity) {
    const auto ch = static_cast<uint8_t>(t.channel & 0x0F);
    const uint8_t key = clamp7(pitch);
    t.events.push_back({tick, 2, {static_cast<uint8_t>(0x90 | ch), key, clamp7(std::max(velocity, 1))}});
    t.events.push_back({tick + std::max<uint32_t>(duration, 1), 0, {static_cast<uint8_t>(0x80 | ch), key, 64}});
}

void control(MidiTrack& t, uint32_t tick, int controller, int value) {
    t.events.push_back({tick, 1, {static_cast<uint8_t>(0xB0 | (t.channel & 0x0F)), clamp7(controller), clamp7(value)}});
}

void program(MidiTrack& t, uint32_t tick, int prog) {
    t.events.push_back({tick, 1, {static_cast<uint8_t>(0xC0 | (t.channel & 0x0F)), clamp7(prog)}});
}

std::vector<uint8_t> write_smf(const Song& song) {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, 1, 2);
    put_be(out, static_cast<uint32_t>(song.tracks.size()), 2);
    put_be(out, kTicksPerQuarter, 2);
    for (const MidiTrack& t : song.tracks) {
        // The body is built first because its byte count precedes it in the chunk.
        const std::vector<uint8_t> body = track_bytes(t);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// Adds up the stretches between tempo changes, each at the tempo before it, starting from the MIDI
// default of 120 bpm. With 480 ticks per quarter, 960 ticks at 500000 microseconds make one
// second.
double song_seconds(const Song& song) {
    uint32_t end = 0;
    for (const MidiTrack& t : song.tracks)
        for (const MidiEvent& e : t.events) end = std::max(end, e.tick);
    std::vector<std::pair<uint32_t, uint32_t>> tempo;  // tick, usec per quarter
    // A tempo event is FF 51 03 plus three big-endian bytes; checking the size first keeps the
    // indexing in range.
    for (const MidiEvent& e : song.tracks[0].events)
        if (e.bytes.size() == 6 && e.bytes[1] == 0x51)
            tempo.emplace_back(e.tick, uint32_t(e.bytes[3]) << 16 | uint32_t(e.bytes[4]) << 8 | e.bytes[5]);
    std::stable_sort(tempo.begin(), tempo.end(), [](auto& a, auto& b) { return a.first < b.first; });
    double seconds = 0.0;
    uint32_t at = 0, usec = 500000;
    for (auto [tick, u] : tempo) {
        if (tick >= end) break;
        seconds += double(tick - at) * usec / 1e6 / kTicksPerQuarter;
        at = tick;
        usec = u;
    }
    return seconds + double(end - at) * usec / 1e6 / kTicksPerQuarter;
}
