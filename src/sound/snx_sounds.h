// SPDX-License-Identifier: Zlib
// The sound table: one voice per slot playing a wave, the slot lock the API
// and the mixer share, and the sets of free and live slots.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "snx.h"
#include "snx_atomic.h"
#include "snx_slot_bits.h"

struct SnxSoundStream;

// A sound's settings as the mixer renders with them.
struct SnxSoundSettings {
    BufferCallback callback;
    int32_t callbackon;
    int32_t muted;
    int32_t paused;
    float speed;
    float volume;
    float pan;
    float leftgain;
    float rightgain;
    int32_t fade_frames;
    float fade_target;
    int32_t fade_stop;
    int32_t fade_curve;
    int64_t fade_begin;
    uint32_t volume_serial;
    int32_t bus;       // SNX_SET_SOUNDBUS: 0 = the master
    int32_t priority;  // SNX_SET_SOUNDPRIORITY: higher is heard first
};

struct Sound {
    std::atomic<BufferCallback> callback;
    std::atomic<int32_t> callbackon;
    std::atomic<uint8_t*> start;     // null = free slot
    std::atomic<uint8_t*> position;
    std::atomic<uint8_t*> end;
    uint8_t* guard;                  // under the API lock only
    std::atomic<uint8_t*> mixbuffer;
    int32_t mixbuffer_size;          // under the API lock only: bytes allocated
    int32_t pooled;                  // under the API lock only: 1 = the buffer lies in its chunk's pool
    int32_t wave_index;              // under the API lock only: the wave counted in its `sounds`, with
    uint32_t wave_serial;            // that wave's serial (0 = none)
    std::atomic<int32_t> loops;
    std::atomic<float> speed;
    std::atomic<float> volume;
    std::atomic<float> pan;
    std::atomic<float> leftgain;
    std::atomic<float> rightgain;
    std::atomic<int32_t> keep;
    std::atomic<int32_t> muted;
    std::atomic<int32_t> paused;
    // A streamed sound's decoder and ring (start ... end), null for a wave's
    // sound; set and cleared under `lock`, read by the mixer under it.
    std::atomic<SnxSoundStream*> stream;

    // Both threads change start/position/loops only while holding `lock`:
    // the API for a few stores, the mixer for its visit of the slot in a pass
    // (it never waits for it: a slot whose lock a caller holds is left for
    // the next pass). The API bumps `serial` with every such change.
    std::atomic<int32_t> lock;
    std::atomic<uint32_t> serial;
    // Bumped by SNX_SET_SOUNDLOOPS alone: the pass still writes its position
    // back, and the loop count the API set wins.
    std::atomic<uint32_t> loops_serial;
    // Mixer only, under `lock`: the fraction of a frame an interpolating
    // resampler left the position at, valid while `serial` still equals
    // `fraction_serial` (the API has not moved the sound since).
    std::atomic<int32_t> fraction;
    std::atomic<uint32_t> fraction_serial;

    // The end report: `end_callback` runs on the output thread after the pass
    // in which the sound ended. `end_pending` is set by the API when it ends a
    // playing sound itself (stop, loops 0), so the next pass reports that end.
    std::atomic<SNX_EndCallback> end_callback;
    std::atomic<void*> end_user;
    std::atomic<int32_t> end_pending;
    // A fade: `volume` moves to `fade_target` along `fade_curve` (SNX_FADE_*)
    // over `fade_frames` frames, moved on by each pass; 0 = none. One that
    // has a `fade_begin` (a frame of the played-frames clock, -1 = none)
    // catches up in its first pass on the frames since then, up to a pass
    // (a cross-fade's two sounds keep in step). `volume_serial` is bumped
    // by every API change of the volume or the fade, so a pass drops its
    // write-back of the volume when the API set one meanwhile.
    std::atomic<int32_t> fade_frames;
    std::atomic<float> fade_target;
    std::atomic<int32_t> fade_stop;
    std::atomic<int32_t> fade_curve;
    std::atomic<int64_t> fade_begin;
    std::atomic<uint32_t> volume_serial;
    std::atomic<int32_t> bus;
    std::atomic<int32_t> priority;
    // Voice priorities at the SNX_SET_MAXCHANNELS limit: `started` numbers
    // the sound's starts (API, at each start), `heard` is set by the mixer
    // once a pass has heard it since, `verdict` is the mixer's choice for the
    // pass numbered `verdict_pass` (1 heard, 0 moves on unheard, -1 ends).
    std::atomic<uint64_t> started;
    // Sample-accurate starts, under `lock`: the frame of the played-frames
    // clock the sound begins at (0 = at the next pass's first), the sound
    // SNX_QUEUE_SOUND starts on the frame after this one ends (its handle
    // + 1, 0 = none), and the pass that mixed this start of the sound.
    std::atomic<int64_t> start_at;
    std::atomic<int32_t> queued;
    std::atomic<uint32_t> mixed_pass;
    std::atomic<int32_t> heard;
    std::atomic<int32_t> verdict;
    std::atomic<uint32_t> verdict_pass;
    // The settings (speed, volume and fade, pan and its gains, muted, paused,
    // callback and callbackon) are changed by the API without `lock`, each
    // change one write section of `settings_seq` (odd while open). The mixer
    // reads them whole, or keeps `settings`, the copy of its last whole read
    // (under `lock`), while a caller is inside a section.
    std::atomic<uint32_t> settings_seq;
    SnxSoundSettings settings;
    // A fade's progress, written by the mixer alone (the API reads it): the
    // volume reached and the frames still to go of the fade that began with
    // volume_serial `fade_serial`.
    std::atomic<float> fade_volume;
    std::atomic<int32_t> fade_left;
    std::atomic<uint32_t> fade_serial;
    // Smoothing, under the lock: the gains the last pass ended on, valid
    // while `applied_epoch` equals the engine's smoothing epoch.
    float applied_volume;
    float applied_left;
    float applied_right;
    uint32_t applied_epoch;
    // ... and whether it ended that pass silent (paused, muted or stopped
    // after a short fade out), so that it comes back with a short fade in.
    bool applied_silent;
    // The constant-power pan law's gains for the pan `law_pan`, kept by the
    // mixer (under the lock) while `law_known`: the louder channel's gain,
    // the other one's ratio to it, and which channel is the louder.
    bool law_known;
    bool law_left;
    float law_pan;
    float law_ratio;
    double law_louder;
};

// The sound table: fixed-size chunks that never move once made, so the mixer
// can walk it while the API grows it. `soundcount` is published (release)
// after the new slot is in place.
constexpr int32_t SNX_SOUND_CHUNK = 64;
constexpr int32_t SNX_SOUND_CHUNKS = 4096;  // at most 262144 sounds
constexpr int32_t SNX_SOUND_SLOTS = SNX_SOUND_CHUNK * SNX_SOUND_CHUNKS;
struct SoundChunk {
    Sound slot[SNX_SOUND_CHUNK];
    // The slots' work buffers: one page-aligned stretch of `pool_stride`
    // bytes per slot in one mapping, left untouched until a pass writes a
    // buffer, so that a sound that never needs its buffer costs no memory.
    // under the API lock only.
    uint8_t* pool = nullptr;
    size_t pool_stride = 0;
};
// Releases a chunk with its buffers and pool; nothing may use it any more.
void snx_free_sound_chunk(SoundChunk* chunk);
using SnxSoundSet = SnxSlotBits<SNX_SOUND_SLOTS>;

// In a child process after fork(): the slot locks the parent's output
// thread held (it was inside a pass) are let go; that thread is not here.
void snx_release_slot_locks();

// The API's side: waits, yielding once the mixer holds the lock for longer
// than a few stores (it renders the sound meanwhile).
inline void snx_slot_lock(Sound* s) {
    for (int32_t spins = 0; s->lock.exchange(1, std::memory_order_acquire) != 0;) {
        while (s->lock.load(snx_relaxed) != 0)
            if (++spins > 64) std::this_thread::yield();
    }
}
// The mixer's side: false when a caller keeps the lock for longer than a
// few stores take on another core (it was preempted holding it).
inline bool snx_slot_try_lock(Sound* s) {
    for (int32_t spins = 0; s->lock.exchange(1, std::memory_order_acquire) != 0;) {
        while (s->lock.load(snx_relaxed) != 0)
            if (++spins > 2000) return false;
    }
    return true;
}
inline void snx_slot_unlock(Sound* s) { s->lock.store(0, std::memory_order_release); }

// A change of a slot's settings by the API (under the API lock, which keeps
// to one writer): the fields are stored between begin and end.
inline void snx_settings_begin(Sound* s) {
    s->settings_seq.store(s->settings_seq.load(snx_relaxed) + 1, snx_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}
inline void snx_settings_end(Sound* s) {
    s->settings_seq.store(s->settings_seq.load(snx_relaxed) + 1, std::memory_order_release);
}
// One integer setting of a sound (its bus, its priority) changed in one
// settings section, under the API lock, with the handle checked (1), or
// refused with the reason (0).
int32_t snx_set_sound_setting(int32_t sound, std::atomic<int32_t> Sound::*field, int32_t value);
// The slot's current settings into *out; false while a change is open.
bool snx_read_settings(Sound* s, SnxSoundSettings* out);
// The volume the mixer plays the sound at now: the fade's progress while
// one runs (API thread).
float snx_current_volume(Sound* s);

bool snx_sound_valid(int32_t sound);
// A sound's volume as the API takes it: 0 ... 2, below 0.0001 or NaN 0.
float snx_clamp_volume(float volume);
// SNX_PLAY_SOUND (frame 0) and SNX_PLAY_SOUNDAT: the sound from its start,
// a stream rewound first.
int32_t snx_play_sound_at(int32_t sound, int32_t loops, int64_t frame);
// The API's handle check (it also clears the call's error text): the slot,
// or null with the reason set.
Sound* snx_valid_sound_slot(int32_t sound);
// Sets up a stopped, kept sound playing the ring start ... end of `stream`;
// its index, or -1 when no slot can be had. Under the API lock.
int32_t snx_start_stream_sound(uint8_t* start, uint8_t* end, SnxSoundStream* stream);
Sound* snx_sound_slot(int32_t index);  // null outside 0 ... soundcount - 1

// The slot sets, both changed only under the slot's lock:
// - free_sounds: the slots whose `start` is null;
// - live_sounds: every slot the mixer must visit, that is with `start` set and
//   `loops` above 0 (paused or not), or ended but not kept (the mixer frees
//   it). The mixer walks this set in ascending slot order, so its cost follows
//   the sounds that play, not the size of the table.
// Caller holds the slot lock: brings the slot's membership of live_sounds in
// line with its fields.
// A slot with an end report pending stays a member until the pass made it.
void snx_update_live(int32_t index, Sound* s);
// Frees slot `index` (start null, in free_sounds, out of live_sounds); caller
// holds the slot lock.
void snx_mark_free(int32_t index, Sound* s);
// The position an ended sound is re-armed at: one outside the wave's whole
// frames is wrapped back in by its overshoot, as the copy routines wrap.
uint8_t* snx_wrap_position(uint8_t* start, uint8_t* position, uint8_t* end, int32_t frame);

// Starts a set-up sound again from its wave's first frame with `loops`
// loops at `start_at` (0 = the next pass); caller holds the slot lock.
void snx_restart_sound(int32_t index, Sound* s, int32_t loops, int64_t start_at);

// Frees the slot's buffer once no mixing pass can still be using it.
void snx_release_mixbuffer(Sound* s);
// Re-sizes every existing slot buffer for the device's buffer size; only
// while the plug-in is not calling the mixer.
void snx_resize_mixbuffers(int32_t buffersize);
// The running fades' frame counts rescaled for a device rate changed from
// `old_rate` to `new_rate` (SNX_INIT, no pass running), so they keep their
// length in time.
void snx_fades_follow_rate(int32_t old_rate, int32_t new_rate);
// `frames` times `ratio`, rounded, at least 1 when `frames` was.
int32_t snx_rescale_frames(int32_t frames, double ratio);
// Empties every slot (SNX_EXIT).
void snx_clear_sounds();
