// SPDX-License-Identifier: Zlib
#include "platform/midi_file.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr uint64_t kMaxTick = 0x7FFFFFFF;  // FluidSynth counts ticks in an int

// A cursor over bytes it does not own. Each reading method checks what is left before moving and
// returns false when there is too little, so p does not pass end.
struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    // Compares with the bytes left instead of forming p + n, which could overflow for a large
    // length taken from the file.
    bool has(size_t n) const { return static_cast<size_t>(end - p) >= n; }
    bool byte(uint8_t* out) {
        if (p == end) return false;
        *out = *p++;
        return true;
    }
    bool be32(uint32_t* out) {
        if (!has(4)) return false;
        *out = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        p += 4;
        return true;
    }
    // Variable-length quantity: at most four bytes, seven bits each.
    bool varlen(uint32_t* out) {
        // The bytes 0x81 0x48 give 1, then 1 * 128 + 72 = 200. A fourth byte with its top bit
        // still set is refused, so the largest value is 0x0FFFFFFF.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(&b)) return false;
            v = v << 7 | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = v;
                return true;
            }
        }
        return false;
    }
    bool skip(uint32_t n) {
        if (!has(n)) return false;
        p += n;
        return true;
    }
};

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// Works on its own copy of the reader, so the caller's position does not move. Results of all
// tracks gather in the same info; after a failure it may be half filled, and parse_midi then drops
// it.
bool parse_track(Reader r, MidiInfo* info) {
    uint64_t tick = 0;
    uint8_t running = 0;  // last channel status, 0 when none may be reused
    while (r.p != r.end) {
        uint32_t delta;
        if (!r.varlen(&delta)) return false;
        tick += delta;
        if (tick > kMaxTick) return false;
        // The longest track sets the length of the piece, and the delta before an end-of-track
        // event counts too.
        info->end_tick = std::max(info->end_tick, static_cast<uint32_t>(tick));

        uint8_t status;
        if (!r.byte(&status)) return false;
        // A data byte where a status is due means the last channel status applies again. The byte
        // is put back so that the loop below reads it as data.
        if (status < 0x80) {
            if (!running) return false;
            --r.p;  // the byte was the first data byte
            status = running;
        }
        if (status < 0xF0) {
            running = status;
            // The mask joins 0xC0 and 0xD0, the two kinds with one data byte: 0xC5 and 0xD3 both
            // give 0xC0, while 0xB0 gives 0xA0 and so takes two.
            const int n = (status & 0xE0) == 0xC0 ? 1 : 2;  // program change, channel pressure
            uint8_t d[2] = {0, 0};
            for (int i = 0; i < n; ++i)
                if (!r.byte(&d[i]) || d[i] >= 0x80) return false;
            // A note-on with velocity 0 is a note-off by MIDI convention and is not counted.
            // Status 0x99 with velocity 100 sets bit 9, or 0x0200.
            if ((status & 0xF0) == 0x90 && d[1] != 0) {
                ++info->note_count;
                info->note_channels |= static_cast<uint16_t>(1u << (status & 0x0F));
            }
            continue;
        }
        // System exclusive and meta events cancel running status, so the next channel event must
        // bring its own status byte.
        running = 0;
        if (status == 0xF0 || status == 0xF7) {
            uint32_t len;
            if (!r.varlen(&len) || !r.skip(len)) return false;
            continue;
        }
        if (status != 0xFF) return false;  // real-time and system-common bytes have no place in a file
        uint8_t type;
        uint32_t len;
        // The payload is only checked for, not passed over, so the tempo branch can read it in
        // place before the cursor moves on.
        if (!r.byte(&type) || type >= 0x80 || !r.varlen(&len) || !r.has(len)) return false;
        if (type == 0x51) {
            if (len != 3) return false;
            // The payload 07 A1 20 gives 500000 microseconds per quarter note, or 120 beats per
            // minute. Zero is refused because midi_seconds_to_tick divides by this value.
            const uint32_t usec = uint32_t(r.p[0]) << 16 | uint32_t(r.p[1]) << 8 | r.p[2];
            if (usec == 0) return false;
            info->tempo.push_back({static_cast<uint32_t>(tick), usec});
        }
        r.p += len;
        if (type == 0x2F) return true;  // end of track; anything after it is ignored
    }
    return true;
}

}  // namespace

// Fills a local record and moves it out only at the end, so a refused file leaves *out as it was.
bool parse_midi(const uint8_t* data, size_t size, MidiInfo* out) {
    if (!data || !out) return false;
    MidiInfo info;
    Reader r{data, data + size};
    uint32_t header_len;
    if (!r.has(8) || std::string_view(reinterpret_cast<const char*>(r.p), 4) != "MThd") return false;
    r.p += 4;
    // A header longer than six bytes is accepted and the extra bytes are skipped, as the length
    // field allows for.
    if (!r.be32(&header_len) || header_len < 6 || !r.has(header_len)) return false;
    info.format = be16(r.p);
    info.track_count = be16(r.p + 2);
    const uint16_t division = be16(r.p + 4);
    r.p += header_len;
    if (info.format > 1 || info.track_count == 0) return false;
    if (division == 0 || (division & 0x8000)) return false;  // SMPTE time is not supported
    if (info.format == 0 && info.track_count != 1) return false;
    info.ticks_per_quarter = division;

    unsigned tracks = 0;
    while (r.p != r.end) {
        uint32_t len = 0;
        if (!r.has(8)) return false;
        const bool is_track = std::string_view(reinterpret_cast<const char*>(r.p), 4) == "MTrk";
        r.p += 4;
        r.be32(&len);
        if (!r.has(len)) return false;
        if (is_track) {
            if (++tracks > info.track_count) return false;
            if (!parse_track(Reader{r.p, r.p + len}, &info)) return false;
        }
        r.p += len;  // chunks of other types are skipped
    }
    if (tracks != info.track_count) return false;

    // The tempo map comes from every track, as players apply tempo events from
    // whichever track holds them; the earliest change at a tick wins ties.
    std::stable_sort(info.tempo.begin(), info.tempo.end(),
                     [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    // A piece whose first tempo change comes later gets the default of 500000 at tick 0, so the
    // map always covers the start.
    if (info.tempo.empty() || info.tempo.front().tick != 0) info.tempo.insert(info.tempo.begin(), TempoChange{});
    *out = std::move(info);
    return true;
}

// Adds up the stretches of constant tempo before the tick. With 480 ticks per quarter and a change
// to 250000 at tick 960, tick 1440 lies at 1.0 + 0.25 = 1.25 seconds.
double midi_tick_to_seconds(const MidiInfo& info, uint32_t tick) {
    if (info.ticks_per_quarter == 0) return 0.0;
    double seconds = 0.0;
    uint32_t at = 0;
    uint32_t usec = 500000;
    for (const TempoChange& c : info.tempo) {
        if (c.tick >= tick) break;
        seconds += double(c.tick - at) * usec / 1e6 / info.ticks_per_quarter;
        at = c.tick;
        usec = c.usec_per_quarter;
    }
    return seconds + double(tick - at) * usec / 1e6 / info.ticks_per_quarter;
}

uint32_t midi_seconds_to_tick(const MidiInfo& info, double seconds) {
    // Written as a negated comparison so that NaN also gives tick 0.
    if (info.ticks_per_quarter == 0 || !(seconds > 0.0)) return 0;
    double at_seconds = 0.0;
    uint32_t at = 0;
    uint32_t usec = 500000;
    for (const TempoChange& c : info.tempo) {
        const double next = at_seconds + double(c.tick - at) * usec / 1e6 / info.ticks_per_quarter;
        // A time exactly on a tempo change moves on to the new tempo. In the example above, 1.25
        // seconds passes the change at 1.0 and gives 960 + 480 = 1440.
        if (next > seconds) break;
        at_seconds = next;
        at = c.tick;
        usec = c.usec_per_quarter;
    }
    const double ticks = at + (seconds - at_seconds) * 1e6 * info.ticks_per_quarter / usec;
    // The small addition keeps a result such as 1439.9999999999 from being floored to the tick
    // before. The cap keeps the value within FluidSynth's int.
    return static_cast<uint32_t>(std::min<double>(std::floor(ticks + 1e-9), kMaxTick));
}
