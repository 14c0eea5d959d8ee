// SPDX-License-Identifier: Zlib
// Standard MIDI File checking and the tempo map.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/midi_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds MIDI files in memory, byte by byte, and checks what parse_midi reads from good ones and
// that it refuses bad ones. chunk() computes the length field from the body, and header() and
// file() are built on it, so a file is consistent unless a test breaks it on purpose. Good files
// are judged through MidiInfo and the conversions between ticks and seconds, which follow its
// tempo map. A refused file must leave MidiInfo as it was.
void append(Bytes& b, std::initializer_list<uint8_t> more) { b.insert(b.end(), more); }

Bytes chunk(const char* id, const Bytes& body) {
    // Takes exactly four characters, leaving out the terminating zero; id must have at least four.
    Bytes b(id, id + 4);
    const auto n = static_cast<uint32_t>(body.size());
    // Chunk lengths are big-endian and do not count the eight bytes of id and length.
    append(b, {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes header(uint16_t format, uint16_t tracks, uint16_t division) {
    // Three big-endian 16-bit values, six bytes in all. The high byte of the format is written as
    // 0, so format must stay below 256.
    return chunk("MThd", {0, uint8_t(format), uint8_t(tracks >> 8), uint8_t(tracks), uint8_t(division >> 8),
                          uint8_t(division)});
}

// The declared track count is taken from the list and so always matches; a test that needs a wrong
// count calls header() itself.
Bytes file(std::initializer_list<Bytes> track_bodies, uint16_t format = 1, uint16_t division = 480) {
    Bytes f = header(format, static_cast<uint16_t>(track_bodies.size()), division);
    for (const Bytes& body : track_bodies) {
        const Bytes t = chunk("MTrk", body);
        f.insert(f.end(), t.begin(), t.end());
    }
    return f;
}

// Delta 0, then the end-of-track meta event with its length of 0.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// One note on channel 10, held for a quarter (480 ticks: 0x83 0x60).
Bytes drum_note() {
    // The low half of a status byte counts channels from 0, so 0x99 and 0x89 switch a note on and
    // off on channel 10.
    Bytes b = {0x00, 0x99, 36, 100, 0x83, 0x60, 0x89, 36, 0};
    b.insert(b.end(), kEnd.begin(), kEnd.end());
    return b;
}

TEST(MidiFile, ReadsAWellFormedFile) {
    // Tempo 120 -> 60 bpm at tick 960, then a note with running status.
    Bytes conductor = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
    append(conductor, {0x00, 0xFF, 0x2F, 0x00});
    // The second note, 62, has no status byte and takes over 0x90. Both notes end by a note-on
    // with velocity 0, at tick 480 + 480 = 960.
    Bytes melody = {0x00, 0xC0, 0x05, 0x00, 0x90, 60, 90, 0x83, 0x60, 62, 90, 0x83, 0x60, 60, 0, 0x00, 62, 0};
    append(melody, {0x00, 0xF0, 0x02, 0x7E, 0xF7, 0x00, 0xFF, 0x2F, 0x00});
    MidiInfo info;
    const Bytes f = file({conductor, melody, drum_note()});
    ASSERT_TRUE(parse_midi(f.data(), f.size(), &info));
    EXPECT_EQ(info.format, 1);
    EXPECT_EQ(info.track_count, 3);
    EXPECT_EQ(info.ticks_per_quarter, 480);
    // The end is that of the longest track; the drum track stops at 480.
    EXPECT_EQ(info.end_tick, 960u);
    // Two melody notes and one drum note; note-ons with velocity 0 end a note and do not count.
    EXPECT_EQ(info.note_count, 3u);
    // One bit for each channel that has notes, counted from 0, so bit 9 is channel 10.
    EXPECT_EQ(info.note_channels, (1u << 0) | (1u << 9));
    ASSERT_EQ(info.tempo.size(), 2u);
    EXPECT_EQ(info.tempo[0].usec_per_quarter, 500000u);
    EXPECT_EQ(info.tempo[1].tick, 960u);
    EXPECT_EQ(info.tempo[1].usec_per_quarter, 1000000u);

    // Two quarters at 120 bpm, then one second per quarter.
    EXPECT_DOUBLE_EQ(midi_tick_to_seconds(info, 960), 1.0);
    // Past the last event the last tempo goes on: 960 ticks take 1 s, the other 480 one second
    // more.
    EXPECT_DOUBLE_EQ(midi_tick_to_seconds(info, 1440), 2.0);
    EXPECT_EQ(midi_seconds_to_tick(info, 0.5), 480u);
    EXPECT_EQ(midi_seconds_to_tick(info, 1.0), 960u);
    // 1 s uses up 960 ticks; the remaining half second at one second per quarter adds 240.
    EXPECT_EQ(midi_seconds_to_tick(info, 1.5), 1200u);
    EXPECT_EQ(midi_seconds_to_tick(info, 0.0), 0u);
}

TEST(MidiFile, WithoutTempoEventsPlaysAt120) {
    const Bytes f = file({drum_note()}, 0);
    MidiInfo info;
    ASSERT_TRUE(parse_midi(f.data(), f.size(), &info));
    // No tempo event means 500000 microseconds per quarter, so the 480 ticks last half a second.
    EXPECT_DOUBLE_EQ(midi_length_seconds(info), 0.5);
}

TEST(MidiFile, SkipsUnknownChunksAndTextAfterTheEnd) {
    Bytes f = header(0, 1, 96);
    // The body has an odd length and no pad byte follows, so the next chunk must be looked for
    // directly after it.
    const Bytes extra = chunk("XFIH", {1, 2, 3});
    f.insert(f.end(), extra.begin(), extra.end());
    Bytes body = drum_note();
    append(body, {0x12, 0x34});  // bytes after the end-of-track event
    const Bytes t = chunk("MTrk", body);
    f.insert(f.end(), t.begin(), t.end());
    MidiInfo info;
    EXPECT_TRUE(parse_midi(f.data(), f.size(), &info));
}

TEST(MidiFile, RefusesCorruptFiles) {
    const Bytes good = file({drum_note()});
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The length in the track chunk now reaches three bytes past the end of the data.
    Bytes truncated(good.begin(), good.end() - 3);
    Bytes bad_magic = good;
    bad_magic[0] = 'R';
    // Four bytes of header data where six are needed.
    Bytes short_header = chunk("MThd", {0, 1, 0, 1});
    Bytes too_few_tracks = header(1, 2, 480);
    {
        const Bytes t = chunk("MTrk", drum_note());
        too_few_tracks.insert(too_few_tracks.end(), t.begin(), t.end());
    }
    Bytes chunk_past_end = header(0, 1, 480);
    append(chunk_past_end, {'M', 'T', 'r', 'k', 0x7F, 0xFF, 0xFF, 0xFF, 0x00});
    Bytes far_events;  // nine empty text events 2^28 - 1 ticks apart
    // Eight of these deltas add up to 2^31 - 8, so only the ninth takes the sum past 2^31.
    for (int i = 0; i < 9; ++i) append(far_events, {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    append(far_events, {0x00, 0xFF, 0x2F, 0x00});
    // The SMPTE case sets the top bit of the division, which marks frame-based time instead of
    // ticks per quarter. The five-byte delta breaks the limit of four bytes for a variable-length
    // number.
    const Case cases[] = {
        {"empty", {}},
        {"truncated", truncated},
        {"not MThd", bad_magic},
        {"short header", short_header},
        {"format 2", file({drum_note()}, 2)},
        {"format 0 with two tracks", file({drum_note(), drum_note()}, 0)},
        {"SMPTE time", file({drum_note()}, 1, 0xE728)},
        {"zero division", file({drum_note()}, 1, 0)},
        {"no tracks", header(1, 0, 480)},
        {"fewer tracks than declared", too_few_tracks},
        {"chunk longer than the file", chunk_past_end},
        {"running status with none set", file({{0x00, 60, 100, 0x00, 0xFF, 0x2F, 0x00}})},
        {"data byte out of range", file({{0x00, 0x90, 60, 0x80, 0x00, 0xFF, 0x2F, 0x00}})},
        {"note cut short", file({{0x00, 0x90, 60}})},
        {"five-byte delta", file({{0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0x00}})},
        {"delta cut short", file({{0x81}})},
        {"meta longer than the track", file({{0x00, 0xFF, 0x01, 0x10, 'a'}})},
        {"tempo of two bytes", file({{0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1, 0x00, 0xFF, 0x2F, 0x00}})},
        {"tempo of zero", file({{0x00, 0xFF, 0x51, 0x03, 0, 0, 0, 0x00, 0xFF, 0x2F, 0x00}})},
        {"sysex longer than the track", file({{0x00, 0xF0, 0x05, 0x7E}})},
        {"real-time byte in a track", file({{0x00, 0xF8, 0x00, 0xFF, 0x2F, 0x00}})},
        {"ticks past 2^31", file({far_events})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiInfo info;
        // A mark that must survive: the parser may write its result only once the whole file has
        // been accepted.
        info.note_count = 77;
        EXPECT_FALSE(parse_midi(c.bytes.data(), c.bytes.size(), &info));
        EXPECT_EQ(info.note_count, 77u) << "result written on failure";
    }
}

}  // namespace
