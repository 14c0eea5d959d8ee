// SPDX-License-Identifier: Zlib
// The mixer: the fill routine handed to plug-ins, one pass as its stages
// see it, and the chain combiner.
#pragma once

#include <cstdint>

#include "plugin.h"

struct SnxBusFrame;

// The fill routine handed to plug-ins.
void snx_fill_buffer(Plugin* plugin);

// One mixing pass as its stages see it. Stages append work buffers to `list`
// (never more than SNX_MIX_LIST entries); the combined result goes to `out`.
constexpr int32_t SNX_MIX_LIST = 257;
struct SnxMixPass {
    uint8_t* out;       // the device buffer
    int32_t size;       // bytes to fill
    int32_t channels;   // the record's channel count
    int32_t frames;     // size in frames, for the callbacks
    int32_t frame;      // bytes per frame of the playing routines: 2 mono, 4 otherwise
    int32_t resampler;  // how voices at speeds other than 1 are read (SNX_RESAMPLE_...)
    void* list[SNX_MIX_LIST];
    int32_t entries;
    int32_t streams;    // 1 when the stream held ready bytes at this pass
    const SnxBusFrame* buses;  // what every bus does in this pass
    uint32_t id;               // the pass's number (pass_serial while it runs)
    int64_t first;             // its first frame on the played-frames clock
    int32_t smooth_frames;     // 5 ms of frames at the device's rate: a smoothed pause, mute or stop
    bool choosing;             // voice priorities chose who is heard (Sound::verdict)
};
void snx_mix_down(void* destination, void* const* list, int32_t n, int32_t size);

// True on the output thread while it runs a mixing pass, its callbacks
// included: the API then neither waits for the mixer nor frees what the pass
// may still read.
bool snx_in_pass();
// The frame a sound started now begins at: `requested` (a frame of the
// played-frames clock, 0 = the next pass's first), or from an end callback
// the frame after the sound that ended; a start that falls within the
// running pass is mixed in it. For the API's starts, with the slot's lock.
int64_t snx_start_frame(int32_t index, int64_t requested);
// A block (malloc'd) a call from a callback let go of: freed when the pass
// is over. Only during a pass, on its thread.
void snx_free_after_pass(void* block);
