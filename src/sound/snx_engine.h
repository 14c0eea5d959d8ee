// SPDX-License-Identifier: Zlib
// The sound engine's process-wide state and the routines that run on it.
//
// Threads: any number of application threads call the API; the plug-in's
// thread runs snx_fill_buffer; the stream's decoder thread feeds the ring.
// The API's own bookkeeping (the wave table, the slots' buffers, the plug-in
// list, the stream's set-up) is serialised by `api_mutex`, which the mixer
// never takes. Every field that the mixer or the decoder also touches is a
// std::atomic (relaxed unless noted): on x86-64 these are plain aligned loads
// and stores, and ThreadSanitizer can check the protocol.
//
// Each concept's records are in its own header (snx_sounds.h, snx_waves.h,
// snx_stream.h, snx_filter.h, ...), included here for the fields below.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "plugin.h"
#include "snx.h"
#include "snx_filter.h"
#include "snx_routines.h"
#include "snx_sounds.h"
#include "snx_stream.h"
#include "snx_waves.h"

struct SoundEngine {
    std::string plugpath;
    std::deque<Plugin> plugins;  // entries never move
    std::deque<std::string> plugin_files;  // the file each entry was loaded from
    int32_t numofplugouts = 0;
    int32_t plugindex = -1;
    int32_t plugrunning = 0;
    std::atomic<int32_t> initialised{0};
    std::atomic<int32_t> playingsounds{0};
    std::atomic<int32_t> playingstreams{0};
    // Bytes handed to the device since SNX_INIT, in 64 bits so the play
    // time does not wrap; SNX_GET_PLAYEDBYTES gives its low 32 bits.
    std::atomic<int64_t> playedbytes_total{0};
    std::atomic<int32_t> mastercallbackon{0};
    std::atomic<BufferCallback> mastercallback{nullptr};
    std::atomic<float> mastervolume{1.0f};
    std::atomic<int32_t> maxchannels{128};
    SnxFilter masterfilter[SNX_MASTER_FILTERS] = {};

    std::atomic<SoundChunk*> sound_chunks[SNX_SOUND_CHUNKS] = {};
    std::atomic<int32_t> soundcount{0};
    SnxSoundSet free_sounds;
    SnxSoundSet live_sounds;
    // 1: render every voice into its own buffer and chain the buffers (the
    // reference the fused path is compared against); 0: the fused path.
    std::atomic<int32_t> staged_mixing{0};
    // SNX_SET_RESAMPLER, SNX_SET_LOADCONVERTER and SNX_SET_PANLAW.
    std::atomic<int32_t> resampler{0};
    std::atomic<int32_t> loadconverter{0};
    std::atomic<int32_t> panlaw{0};
    // SNX_SET_SMOOTHING: 1 = volume and pan changes ramp across one buffer.
    // The epoch moves on (by 2, never 0) whenever smoothing is switched on,
    // so gains remembered from an earlier smoothing period are not used.
    std::atomic<int32_t> smoothing{0};
    std::atomic<uint32_t> smoothing_epoch{1};
    // The output thread's own (SNX_INIT resets them while no pass runs): the
    // master volume the last pass ended on, valid in smoothing epoch
    // `master_applied_epoch`, for a smoothed change of it.
    float master_applied = 1.0f;
    uint32_t master_applied_epoch = 0;

    // Serialises API calls from any number of threads. Held for the API's
    // bookkeeping only: never while a file is read or decoded, never while
    // waiting for the mixer or for the plug-in to stop (a callback of the
    // running pass may be calling the API), and never by the mixer itself.
    // Recursive, as API functions call each other.
    std::recursive_mutex api_mutex;
    // Serialises the plug-in's entry points (SNX_INIT, SNX_START, SNX_STOP,
    // SNX_EXIT); taken before api_mutex. A callback only tries it.
    std::recursive_mutex device_mutex;
    // 1 in a process forked while the engine was open (a plug-in selected or
    // a stream decoding): the plug-in's thread and device, and the decoder,
    // stayed with the parent; SNX_INIT refuses, and so does all that needs it.
    std::atomic<int32_t> forked_while_open{0};

    std::vector<Wave> waves;  // under the API lock only
    // The format the waves are in: the device's at the last successful
    // SNX_INIT (a refused repeated one leaves them as they were).
    int32_t wave_rate = 0;
    int32_t wave_channels = 0;
    std::atomic<int32_t> wave_count{0};

    SnxStream stream = {};

    SnxRoutines routines = {};
    // buffersize the plug-in left after PLUG_INIT: the size every work buffer
    // is made for. A fill call asking for more writes nothing.
    std::atomic<int32_t> work_buffersize{0};
    std::atomic<int32_t> device_channels{0};  // the selected record's channels after PLUG_INIT
    // Incremented at the start and at the end of every mixing pass: odd while
    // a pass runs. Lets the API wait out a pass before it frees memory the
    // pass may be reading.
    std::atomic<uint32_t> pass_serial{0};

    int32_t random_state = 13;
};

extern SoundEngine snx_engine;

// How deeply the calling thread holds api_mutex, so that a wait can let go
// of it entirely and take it back as deep.
inline thread_local int32_t snx_api_depth = 0;

// Held by every API function for its bookkeeping (see `api_mutex`).
struct SnxApiLock {
    SnxApiLock() {
        snx_engine.api_mutex.lock();
        ++snx_api_depth;
    }
    ~SnxApiLock() {
        --snx_api_depth;
        snx_engine.api_mutex.unlock();
    }
    SnxApiLock(const SnxApiLock&) = delete;
    SnxApiLock& operator=(const SnxApiLock&) = delete;
};

// Lets go of api_mutex (as deep as this thread holds it) for the life of the
// object: around waits for the output thread, whose callbacks may be
// waiting for the lock. What the caller set up before must be consistent.
struct SnxApiUnlock {
    int32_t depth;
    SnxApiUnlock() : depth(snx_api_depth) {
        for (int32_t i = 0; i < depth; ++i) snx_engine.api_mutex.unlock();
        snx_api_depth = 0;
    }
    ~SnxApiUnlock() {
        for (int32_t i = 0; i < depth; ++i) snx_engine.api_mutex.lock();
        snx_api_depth = depth;
    }
    SnxApiUnlock(const SnxApiUnlock&) = delete;
    SnxApiUnlock& operator=(const SnxApiUnlock&) = delete;
};

// A call into the plug-in, without the API lock: the plug-in takes its own
// locks, which its fill call may hold while a callback calls the API.
template <typename Call>
auto snx_plugin_call(Call call) -> decltype(call()) {
    const SnxApiUnlock unlocked;
    return call();
}

// The selected plug-in's record, null when none is selected.
Plugin* snx_selected_plugin();
// Makes sure plug-in entry `index` has its library loaded (SNX_EXIT releases
// it); true when it has.
bool snx_plugin_loaded(size_t index);
void snx_select_routines(int32_t channels);
// Returns once no mixing pass that was running at the call is still running,
// letting go of the API lock meanwhile. On the output thread during a pass
// (a callback calling the API) it returns at once: what such a call lets go
// of is kept with its slot or freed after the pass.
void snx_wait_for_mixer();
// Makes every later fill call return untouched, then waits out a running pass.
void snx_close_mixer();

// The frame count the callbacks and the buffer queries report for a buffer
// of `bytes`: bytes >> channels, exact for mono and stereo.
int32_t snx_frames_per_buffer(int32_t bytes, int32_t channels);

// Puts the engine back to its start-up state, unloading every plug-in
// library (the plug-in list is scanned again by the next SNX_INIT). For
// tests and for the module's shutdown.
void snx_engine_reset();
