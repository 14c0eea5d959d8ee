// SPDX-License-Identifier: Zlib
// Buses: groups of sounds (and of other buses) under the master, each with a
// volume, a fade, pause, mute and a callback. The API sets a bus's wishes;
// the mixer works out, once per pass, what every bus does to the sounds on
// it: the product of the volumes on the way to the master (moving in a
// straight line while a fade or a volume change runs), and whether a paused
// or muted bus lies on that way.
#pragma once

#include <atomic>
#include <cstdint>

#include "snx.h"

constexpr int32_t SNX_BUSES = 256;  // bus 0 is the master
constexpr int32_t SNX_BUS_DEPTH = 8;

// The mixer writes nothing here that the API reads as the bus's state but
// `progress`, which names the request it belongs to: a pass that began
// before the bus was destroyed cannot leave its pause or its volume to the
// next bus made in the slot.
struct SnxBus {
    std::atomic<int32_t> used;    // 1 = made by SNX_CREATE_BUS (the master always)
    std::atomic<int32_t> parent;  // 0 = the master
    std::atomic<int32_t> paused;  // SNX_SET_BUSPAUSED's flag
    std::atomic<int32_t> muted;
    // Counts what ends a pause a fade's end brought: SNX_SET_BUSPAUSED(bus, 0)
    // and a new bus in the slot (bumped after its request).
    std::atomic<uint32_t> unpauses;
    // The latest volume change the API asked for: move to `target` over
    // `frames` (0 = at once), pausing the bus at its end when `pause_at_end`.
    // Published by `request` (release), after the other three.
    std::atomic<float> target;
    std::atomic<int32_t> frames;
    std::atomic<int32_t> pause_at_end;
    // A change made before the mixer saw the one before it starts from that
    // one's volume (`from`, when `has_from`), not from where the mixer is.
    std::atomic<float> from;
    std::atomic<int32_t> has_from;
    std::atomic<uint32_t> request;
    std::atomic<uint32_t> seen_request;  // the mixer's `seen`, for the API
    float last_target;                   // under the API lock only
    // What SNX_GET_BUSVOLUME gives: the volume set (`shown`), or while the
    // latest request is a fade the mixer follows, its progress after each
    // pass: the request's number in the high word, the level's bits below.
    std::atomic<float> shown;
    std::atomic<uint64_t> progress;
    std::atomic<SNX_BusCallback> callback;
    std::atomic<void*> user;
    // The bus's own buffer while it has a callback: its sounds are mixed into
    // it, the callback gets it, and then it is added to its parent's.
    std::atomic<uint8_t*> buffer;
    int32_t buffer_size;  // under the API lock only

    // The mixer's own (a new bus asks it to reset them): the
    // request it follows and where the volume is; whether a pausing fade
    // ended, and the `unpauses` count it ended under.
    uint32_t seen;
    float level;
    float ramp_target;
    int32_t ramp_left;
    int32_t ramp_pause;
    bool fade_paused;
    uint32_t fade_paused_at;
};

// One bus as a pass sees it: the gains its sounds get on their way to the
// master (from `gain_from` at the pass's first frame to `gain_to` after
// `frames` frames, then held), and the buffer they are mixed into.
struct SnxBusPass {
    double gain_from;
    double gain_to;
    int32_t frames;
    bool paused;
    bool muted;
    bool moves() const { return frames > 0 && gain_from != gain_to; }
    bool plain() const { return !moves() && gain_to == 1.0 && !paused && !muted; }
    int32_t submix;  // the nearest bus on the way (itself included) with a callback, 0 = none
    int32_t depth;   // 1 for a bus right under the master
};

struct SnxBusTable {
    SnxBus bus[SNX_BUSES];
    std::atomic<int32_t> count{1};  // one past the highest bus ever made
    std::atomic<int32_t> stream_bus{0};  // the bus of the MP3 stream
};
extern SnxBusTable snx_buses;

// The pass's view of every bus (the mixer's thread only), worked out by
// snx_buses_begin_pass from the wishes and the ramps moved on by `frames`.
// `rate` turns the click-free change time into frames.
struct SnxBusFrame {
    SnxBusPass bus[SNX_BUSES];
    int32_t count;
    bool any;         // a bus other than the master exists
    bool submixing;   // a bus has a callback buffer
};
void snx_buses_begin_pass(SnxBusFrame* frame, int32_t frames);
// Tests: `hook` runs in snx_buses_begin_pass for each bus in use, once the
// pass has taken in the bus's latest request and before it moves the bus's
// volume on (nullptr: none). It runs on the mixer's thread.
void snx_buses_set_pass_hook(void (*hook)(int32_t bus));
// What bus `index` does this pass (the master for one that is not in use).
const SnxBusPass& snx_bus_of(const SnxBusFrame& frame, int32_t index);
// Silence in the callback buffers, before the pass mixes into them.
void snx_buses_clear_submixes(const SnxBusFrame& frame, int32_t size);
// The buses with callbacks, deepest first, each added into its parent's
// buffer (or `out`, the device buffer) after its callback ran. `mix` adds n
// bytes with saturation.
void snx_buses_finish_pass(const SnxBusFrame& frame, uint8_t* out, int32_t size, int32_t channels,
                           int32_t callback_frames);
// The buffer a sound on bus `index` is mixed into: its submix bus's, or out.
uint8_t* snx_bus_target(const SnxBusFrame& frame, int32_t index, uint8_t* out);

// Re-sizes the callback buffers for the device's buffer size (SNX_INIT).
void snx_resize_bus_buffers(int32_t buffersize);
// The buses' running volume changes rescaled by `ratio`, the new device
// rate over the old (SNX_INIT, no pass running).
void snx_buses_follow_rate(double ratio);
// Every bus gone (SNX_EXIT and the engine's reset).
void snx_clear_buses();
