// SPDX-License-Identifier: Zlib
// The sound table and the per-sound API.
//
// The mixer walks the table on the plug-in's thread while these functions run
// on the callers' threads, one at a time under the API lock. Slots live in
// chunks that never move, so the table grows under a running mixer; a slot's
// play state (start, position, loops) changes only under the slot's lock,
// held for a few stores, and its settings (speed, volume, pan, ...) in write
// sections the mixer reads without waiting (snx_settings_begin); and a
// buffer or wave block is freed only after the pass that might still be
// reading it has finished (snx_wait_for_mixer).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "plugin.h"
#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_mixer.h"
#include "snx_last_error.h"
#include "snx_sounds.h"
#include "snx_streams.h"
#include "snx_waves.h"

namespace {

std::atomic<uint64_t> start_count{0};  // numbers the sounds' starts, for the oldest voice

// A start of the sound (caller holds the slot lock).
void mark_start(Sound* s) {
    s->started.store(start_count.fetch_add(1, snx_relaxed) + 1, snx_relaxed);
    s->heard.store(0, snx_relaxed);
    s->mixed_pass.store(0, snx_relaxed);
}

constexpr float min_speed = 1.5258e-6f;
constexpr float max_speed = 16383.0f;

float normalise_speed(float speed) {
    if (std::isnan(speed) || speed == 0.0f) return 1.0f;
    if (speed > 0.0f) return speed < min_speed ? min_speed : (speed > max_speed ? max_speed : speed);
    return speed > -min_speed ? -min_speed : (speed < -max_speed ? -max_speed : speed);
}

float clamp_pan(float pan) {
    if (std::isnan(pan)) return 0.0f;
    return pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
}

// Stores pan and the two gains derived from it; caller has a settings
// change open.
void store_pan(Sound* s, float pan) {
    pan = clamp_pan(pan);
    s->pan.store(pan, snx_relaxed);
    s->rightgain.store(pan < 0.0f ? 1.0f + pan : 1.0f, snx_relaxed);
    s->leftgain.store(pan > 0.0f ? 1.0f - pan : 1.0f, snx_relaxed);
}

int32_t mixbuffer_bytes() { return snx_engine.work_buffersize.load() + 512; }

// The lowest free slot, or a new one at the end of the table (not yet
// counted: the caller publishes it once it is set up). -1 when full.
int32_t find_slot(bool* is_new) {
    SoundEngine& e = snx_engine;
    const int32_t count = e.soundcount.load(std::memory_order_acquire);
    const int32_t lowest = e.free_sounds.lowest(count);
    if (lowest >= 0) {
        *is_new = false;
        return lowest;
    }
    const int32_t chunk = count / SNX_SOUND_CHUNK;
    if (chunk >= SNX_SOUND_CHUNKS) return -1;
    if (!e.sound_chunks[chunk].load(snx_relaxed)) {
        auto* fresh = new (std::nothrow) SoundChunk();
        if (!fresh) return -1;
        e.sound_chunks[chunk].store(fresh, std::memory_order_release);
    }
    *is_new = true;
    return count;
}

int32_t frame_bytes() { return snx_engine.device_channels.load(snx_relaxed) == 1 ? 2 : 4; }

Sound* slot_at(int32_t index) {
    return &snx_engine.sound_chunks[index / SNX_SOUND_CHUNK].load(std::memory_order_acquire)->slot[index % SNX_SOUND_CHUNK];
}

size_t page_bytes() {
    static const auto bytes = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return bytes;
}

size_t pool_stride_for(int32_t bytes) {
    const size_t page = page_bytes();
    return (static_cast<size_t>(bytes) + page - 1) / page * page;
}

uint8_t* map_pool(size_t stride) {
    void* p = mmap(nullptr, stride * SNX_SOUND_CHUNK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

// A zero-filled buffer of at least `bytes` for slot `index`: its stretch of
// the chunk's pool (zero while unused: fresh, or cleared at release), or one
// of its own when the pool cannot hold it.
uint8_t* make_buffer(int32_t index, int32_t bytes, int32_t* pooled, int32_t* size) {
    SoundChunk* c = snx_engine.sound_chunks[index / SNX_SOUND_CHUNK].load(std::memory_order_acquire);
    if (!c->pool) {
        c->pool = map_pool(pool_stride_for(bytes));
        c->pool_stride = c->pool ? pool_stride_for(bytes) : 0;
    }
    if (c->pool && c->pool_stride >= static_cast<size_t>(bytes)) {
        *pooled = 1;
        *size = static_cast<int32_t>(c->pool_stride);
        return c->pool + static_cast<size_t>(index % SNX_SOUND_CHUNK) * c->pool_stride;
    }
    *pooled = 0;
    *size = bytes;
    return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
}

// Hands a buffer to the slot (the mixer sees it from its next look).
void attach_buffer(Sound* s, uint8_t* buffer, int32_t pooled, int32_t size) {
    s->guard = buffer;
    s->mixbuffer_size = size;
    s->pooled = pooled;
    snx_slot_lock(s);
    s->mixbuffer.store(buffer, snx_relaxed);
    snx_slot_unlock(s);
}

// Makes sure the slot has a zero-filled work buffer of the device size.
bool ensure_mixbuffer(int32_t index, Sound* s) {
    const int32_t bytes = mixbuffer_bytes();
    if (s->mixbuffer.load(snx_relaxed) && s->mixbuffer_size >= bytes) return true;
    if (s->mixbuffer.load(snx_relaxed)) snx_release_mixbuffer(s);
    int32_t pooled = 0, size = 0;
    uint8_t* buffer = make_buffer(index, bytes, &pooled, &size);
    if (!buffer) return false;
    attach_buffer(s, buffer, pooled, size);
    return true;
}

struct SoundStart {
    int32_t loops;
    float speed;
    float volume;
    float pan;
    int32_t keep;
};

// Slot search and set-up shared by SNX_PLAY_WAVE, SNX_CREATE_SOUND and the
// streams: a sound playing data ... end. Everything is in place before
// `start` makes the slot live.
int32_t start_sound_at(uint8_t* data, uint8_t* end, SnxSoundStream* stream, const SoundStart& how) {
    SoundEngine& e = snx_engine;
    bool is_new = false;
    const int32_t index = find_slot(&is_new);
    if (index < 0) return -1;
    Sound* s = slot_at(index);
    // A buffer that cannot be made refuses the call (the process goes on).
    if (!ensure_mixbuffer(index, s)) return -1;
    snx_slot_lock(s);
    s->stream.store(stream, snx_relaxed);
    s->position.store(data, snx_relaxed);
    s->end.store(end, snx_relaxed);
    s->loops.store(how.loops, snx_relaxed);
    snx_settings_begin(s);
    s->callback.store(nullptr, snx_relaxed);
    s->callbackon.store(0, snx_relaxed);
    s->speed.store(how.speed, snx_relaxed);
    s->volume.store(how.volume, snx_relaxed);
    s->paused.store(0, snx_relaxed);
    s->muted.store(0, snx_relaxed);
    store_pan(s, how.pan);
    s->fade_frames.store(0, snx_relaxed);
    s->volume_serial.fetch_add(1, snx_relaxed);
    s->bus.store(0, snx_relaxed);
    s->priority.store(0, snx_relaxed);
    snx_settings_end(s);
    // The mixer's copy, for a first pass that finds a change open.
    snx_read_settings(s, &s->settings);
    s->keep.store(how.keep, snx_relaxed);
    s->end_callback.store(nullptr, snx_relaxed);
    s->end_user.store(nullptr, snx_relaxed);
    s->end_pending.store(0, snx_relaxed);
    s->applied_epoch = 0;
    mark_start(s);
    s->queued.store(0, snx_relaxed);
    s->start_at.store(snx_start_frame(index, 0), snx_relaxed);
    s->start.store(data, snx_relaxed);
    s->serial.fetch_add(1, snx_relaxed);
    e.free_sounds.erase(index);
    snx_update_live(index, s);
    snx_slot_unlock(s);
    if (is_new) e.soundcount.store(index + 1, std::memory_order_release);
    return index;
}

int32_t start_sound(int32_t wave, const SoundStart& how) {
    const Wave& w = snx_engine.waves[static_cast<size_t>(wave)];
    auto* data = reinterpret_cast<uint8_t*>(w.data);
    const int32_t index = start_sound_at(data, data + w.size, nullptr, how);
    if (index >= 0) snx_count_wave_sound(slot_at(index), wave);
    return index;
}

// Takes a destroyed slot's stream off it and closes it; the mixer looks
// at a stream only under the slot lock, so nothing uses it after.
void close_stream(Sound* s) {
    snx_slot_lock(s);
    SnxSoundStream* st = s->stream.exchange(nullptr, snx_relaxed);
    snx_slot_unlock(s);
    snx_stream_close(st);
}


// A volume set by the API; it ends a fade. Caller has a settings change
// open.
void set_volume(Sound* s, float volume) {
    s->volume.store(volume, snx_relaxed);
    s->fade_frames.store(0, snx_relaxed);
    s->volume_serial.fetch_add(1, snx_relaxed);
}

// The volume as SNX_PLAY_WAVE keeps it: what the mixer's gain stages make of
// it. NaN is silence, and beyond +-65536 every sample saturates anyway.
float playable_volume(float volume) {
    if (std::isnan(volume)) return 0.0f;
    return volume > 65536.0f ? 65536.0f : (volume < -65536.0f ? -65536.0f : volume);
}

// Ends a playing sound as if it had played out; the next pass reports the
// end and frees a slot that is not kept. Caller holds the slot lock.
void stop_locked(int32_t index, Sound* s) {
    if (!s->start.load(snx_relaxed) || s->loops.load(snx_relaxed) < 1) return;
    s->loops.store(0, snx_relaxed);
    s->end_pending.store(1, snx_relaxed);
    s->serial.fetch_add(1, snx_relaxed);
    // A fade stops where it has got to.
    const float reached = snx_current_volume(s);
    snx_settings_begin(s);
    s->volume.store(reached, snx_relaxed);
    s->fade_frames.store(0, snx_relaxed);
    s->volume_serial.fetch_add(1, snx_relaxed);
    snx_settings_end(s);
    snx_update_live(index, s);
}

// The API's handle check; it also starts the call's error report afresh.
Sound* valid_slot(int32_t sound) {
    if (!snx_sound_valid(sound)) {
        if (snx_engine.initialised.load() != 1)
            snx_error_uninitialised();
        else
            snx_error("invalid sound handle %d", sound);
        return nullptr;
    }
    snx_error_clear();
    return snx_sound_slot(sound);
}

// One setting changed: a pass that starts after this returned sees it.
template <typename T, typename V>
void store_setting(Sound* s, std::atomic<T> Sound::*field, V value) {
    snx_settings_begin(s);
    (s->*field).store(static_cast<T>(value), snx_relaxed);
    snx_settings_end(s);
}

// The form of every call that changes one sound: under the API lock, the
// handle checked, then `change` made to the slot between `open` and `close`.
template <void (*open)(Sound*), void (*close)(Sound*), typename Change>
int32_t change_slot(int32_t sound, Change change) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    open(s);
    change(s);
    close(s);
    return 1;
}

// A change of the slot's place or state, under the slot's lock.
template <typename Change>
int32_t change_sound(int32_t sound, Change change) {
    return change_slot<snx_slot_lock, snx_slot_unlock>(sound, change);
}

// A change of the sound's settings, in one settings section.
template <typename Change>
int32_t change_settings(int32_t sound, Change change) {
    return change_slot<snx_settings_begin, snx_settings_end>(sound, change);
}

// SNX_ENABLE_SOUNDCALLBACK and SNX_DISABLE_SOUNDCALLBACK.
int32_t switch_callback(int32_t sound, int32_t on) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    if (!s->callback.load(snx_relaxed)) return snx_error("sound %d has no callback routine", sound);
    store_setting(s, &Sound::callbackon, on);
    // The routine switched off is not running once this returns, so its
    // data may go (from a callback: once the running pass is over).
    if (!on) snx_wait_for_mixer();
    return 1;
}

template <typename T, typename Field>
int32_t get_field(const char* function, int32_t sound, T* out, Field field) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    if (!out) return snx_error_null(function, "out");
    *out = (s->*field).load(snx_relaxed);
    return 1;
}

}  // namespace

void snx_restart_sound(int32_t index, Sound* s, int32_t loops, int64_t start_at) {
    s->position.store(s->start.load(snx_relaxed), snx_relaxed);
    s->loops.store(loops, snx_relaxed);
    s->serial.fetch_add(1, snx_relaxed);
    s->applied_epoch = 0;  // a restart does not ramp from where it stopped
    mark_start(s);
    s->start_at.store(start_at, snx_relaxed);
    snx_update_live(index, s);
}

int32_t snx_set_sound_setting(int32_t sound, std::atomic<int32_t> Sound::*field, int32_t value) {
    return change_settings(sound, [&](Sound* s) { (s->*field).store(value, snx_relaxed); });
}

bool snx_read_settings(Sound* s, SnxSoundSettings* out) {
    // A change on another core takes a few stores: worth a few looks.
    for (int32_t tries = 0; tries < 64; ++tries) {
        const uint32_t before = s->settings_seq.load(std::memory_order_acquire);
        if (before & 1) continue;
        SnxSoundSettings v;
        v.callback = s->callback.load(snx_relaxed);
        v.callbackon = s->callbackon.load(snx_relaxed);
        v.muted = s->muted.load(snx_relaxed);
        v.paused = s->paused.load(snx_relaxed);
        v.speed = s->speed.load(snx_relaxed);
        v.volume = s->volume.load(snx_relaxed);
        v.pan = s->pan.load(snx_relaxed);
        v.leftgain = s->leftgain.load(snx_relaxed);
        v.rightgain = s->rightgain.load(snx_relaxed);
        v.fade_frames = s->fade_frames.load(snx_relaxed);
        v.fade_target = s->fade_target.load(snx_relaxed);
        v.fade_stop = s->fade_stop.load(snx_relaxed);
        v.fade_curve = s->fade_curve.load(snx_relaxed);
        v.fade_begin = s->fade_begin.load(snx_relaxed);
        v.volume_serial = s->volume_serial.load(snx_relaxed);
        v.bus = s->bus.load(snx_relaxed);
        v.priority = s->priority.load(snx_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s->settings_seq.load(snx_relaxed) == before) {
            *out = v;
            return true;
        }
    }
    return false;
}

float snx_current_volume(Sound* s) {
    if (s->fade_frames.load(snx_relaxed) > 0 &&
        s->fade_serial.load(std::memory_order_acquire) == s->volume_serial.load(snx_relaxed))
        return s->fade_volume.load(snx_relaxed);
    return s->volume.load(snx_relaxed);
}

void snx_release_slot_locks() {
    const int32_t count = snx_engine.soundcount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i) snx_slot_unlock(slot_at(i));
}

void snx_update_live(int32_t index, Sound* s) {
    if (s->start.load(snx_relaxed) && (s->loops.load(snx_relaxed) > 0 || s->keep.load(snx_relaxed) == 0 ||
                                       s->end_pending.load(snx_relaxed) != 0)) {
        if (!snx_engine.live_sounds.contains(index)) snx_engine.live_sounds.insert(index);
    } else if (snx_engine.live_sounds.contains(index)) {
        snx_engine.live_sounds.erase(index);
    }
}

void snx_mark_free(int32_t index, Sound* s) {
    s->start.store(nullptr, snx_relaxed);
    s->end_pending.store(0, snx_relaxed);
    snx_engine.live_sounds.erase(index);
    snx_engine.free_sounds.insert(index);
}

uint8_t* snx_wrap_position(uint8_t* start, uint8_t* position, uint8_t* end, int32_t frame) {
    // Byte offsets, so that a position past either end never forms an
    // out-of-range pointer.
    const auto base = reinterpret_cast<uintptr_t>(start);
    const int64_t length = ((reinterpret_cast<uintptr_t>(end) - base) / static_cast<uint32_t>(frame)) * frame;
    int64_t offset = static_cast<int64_t>(reinterpret_cast<uintptr_t>(position) - base);
    if (length <= 0 || (offset >= 0 && offset < length)) return position;
    if (offset >= length)
        offset = (offset - length) % length;
    else
        offset = length - ((-offset - 1) % length + 1);
    return reinterpret_cast<uint8_t*>(base + static_cast<uintptr_t>(offset));
}

Sound* snx_sound_slot(int32_t index) {
    if (index < 0 || index >= snx_engine.soundcount.load(std::memory_order_acquire)) return nullptr;
    return slot_at(index);
}

Sound* snx_valid_sound_slot(int32_t sound) { return valid_slot(sound); }

int32_t snx_start_stream_sound(uint8_t* start, uint8_t* end, SnxSoundStream* stream) {
    return start_sound_at(start, end, stream, SoundStart{0, 1.0f, 1.0f, 0.0f, 1});
}

bool snx_sound_valid(int32_t sound) {
    const SoundEngine& e = snx_engine;
    // A streamed sound plays no wave.
    if (e.initialised.load() != 1 || (e.wave_count.load() < 1 && snx_streams_open() < 1)) return false;
    Sound* s = snx_sound_slot(sound);
    return s && s->start.load(snx_relaxed) && s->mixbuffer.load(snx_relaxed);
}

void snx_release_mixbuffer(Sound* s) {
    uint8_t* buffer = s->mixbuffer.load(snx_relaxed);
    if (!buffer) return;
    // From a callback the running pass may still use the buffer: it stays
    // with the slot, for the slot's next sound.
    if (snx_in_pass()) return;
    snx_slot_lock(s);
    s->mixbuffer.store(nullptr, snx_relaxed);
    s->serial.fetch_add(1, snx_relaxed);
    snx_slot_unlock(s);
    // The slot is let go of before the wait, which lets go of the API lock:
    // another call may set the slot up again meanwhile.
    const int32_t pooled = s->pooled;
    const auto bytes = static_cast<size_t>(s->mixbuffer_size);
    s->guard = nullptr;
    s->mixbuffer_size = 0;
    s->pooled = 0;
    snx_wait_for_mixer();
    if (!pooled) {
        std::free(buffer);
    } else if (s->mixbuffer.load(snx_relaxed) != buffer) {
        // Back to zero pages, so the stretch is zero-filled when next made
        // (unless the slot took it again meanwhile: then it is in use).
        if (madvise(buffer, bytes, MADV_DONTNEED) != 0) std::memset(buffer, 0, bytes);
    }
}

void snx_resize_mixbuffers(int32_t buffersize) {
    const int32_t need = buffersize + 512;
    const int32_t count = snx_engine.soundcount.load(std::memory_order_acquire);
    for (int32_t first = 0; first < count; first += SNX_SOUND_CHUNK) {
        SoundChunk* c = snx_engine.sound_chunks[first / SNX_SOUND_CHUNK].load(std::memory_order_acquire);
        const int32_t last = std::min(count, first + SNX_SOUND_CHUNK);
        // A pool too small for the new size: its buffers move to a larger one.
        if (c->pool && c->pool_stride < static_cast<size_t>(need)) {
            bool moved[SNX_SOUND_CHUNK] = {};
            for (int32_t i = first; i < last; ++i) {
                Sound* s = &c->slot[i - first];
                if (!s->mixbuffer.load(snx_relaxed) || !s->pooled) continue;
                snx_slot_lock(s);
                s->mixbuffer.store(nullptr, snx_relaxed);
                s->serial.fetch_add(1, snx_relaxed);
                snx_slot_unlock(s);
                moved[i - first] = true;
            }
            snx_wait_for_mixer();
            munmap(c->pool, c->pool_stride * SNX_SOUND_CHUNK);
            c->pool = map_pool(pool_stride_for(need));
            c->pool_stride = c->pool ? pool_stride_for(need) : 0;
            for (int32_t i = first; i < last; ++i) {
                if (!moved[i - first]) continue;
                Sound* s = &c->slot[i - first];
                s->guard = nullptr;
                s->mixbuffer_size = 0;
                s->pooled = 0;
                int32_t pooled = 0, size = 0;
                uint8_t* buffer = make_buffer(i, need, &pooled, &size);
                if (buffer) attach_buffer(s, buffer, pooled, size);  // else silent until set up again
            }
        }
        for (int32_t i = first; i < last; ++i) {
            Sound* s = &c->slot[i - first];
            if (!s->mixbuffer.load(snx_relaxed) || s->mixbuffer_size >= need) continue;
            snx_release_mixbuffer(s);
            int32_t pooled = 0, size = 0;
            uint8_t* buffer = make_buffer(i, need, &pooled, &size);
            if (buffer) attach_buffer(s, buffer, pooled, size);
        }
    }
}

void snx_free_sound_chunk(SoundChunk* c) {
    for (Sound& s : c->slot)
        if (!s.pooled) std::free(s.mixbuffer.load());
    if (c->pool) munmap(c->pool, c->pool_stride * SNX_SOUND_CHUNK);
    delete c;
}

void snx_clear_sounds() {
    const int32_t count = snx_engine.soundcount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i) {
        Sound* s = slot_at(i);
        snx_slot_lock(s);
        if (s->loops.load(snx_relaxed) != 0) store_setting(s, &Sound::paused, 1);
        s->loops.store(0, snx_relaxed);
        snx_mark_free(i, s);
        s->position.store(nullptr, snx_relaxed);
        s->end.store(nullptr, snx_relaxed);
        s->serial.fetch_add(1, snx_relaxed);
        snx_slot_unlock(s);
        if (s->stream.load(snx_relaxed)) close_stream(s);
        if (s->mixbuffer.load(snx_relaxed) && s->mixbuffer.load(snx_relaxed) == s->guard) snx_release_mixbuffer(s);
    }
    snx_streams_stop();
}

float snx_clamp_volume(float volume) {
    if (!(volume >= 0.0001f)) return 0.0f;  // also NaN
    return volume > 2.0f ? 2.0f : volume;
}

int32_t snx_play_sound_at(int32_t sound, int32_t loops, int64_t frame) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    // A stream starts again from its file's first frame.
    SnxSoundStream* st = s->stream.load(snx_relaxed);
    snx_slot_lock(s);
    const bool rewind = st && !snx_stream_at_start(st);
    snx_slot_unlock(s);
    const bool rewound = !rewind || snx_stream_request_seek(st, 0);
    snx_slot_lock(s);
    if (rewind) snx_stream_apply_seek(st);
    if (!rewound) {
        // Refused: the sound goes on as it was.
        snx_slot_unlock(s);
        return snx_error("the stream cannot be read from its start");
    }
    const bool set_up = s->start.load(snx_relaxed) != nullptr;
    if (set_up) snx_restart_sound(sound, s, loops < 1 ? 1 : loops, snx_start_frame(sound, frame));
    snx_slot_unlock(s);
    return set_up ? 1 : 0;
}

extern "C" {

SNX_API int32_t SNX_PLAY_WAVE(int32_t wave, int32_t loops, float speed, float volume, float pan, int32_t* out) {
    SnxApiLock lock;
    if (!snx_wave_handle_ok(wave)) return 0;
    const SoundStart how{loops < 1 ? 1 : loops, normalise_speed(speed), playable_volume(volume), pan, out ? 1 : 0};
    const int32_t index = start_sound(wave, how);
    if (index < 0) return snx_error("no sound slot free: out of memory or %d sounds", SNX_SOUND_CHUNK * SNX_SOUND_CHUNKS);
    if (out) *out = index;
    return 1;
}

SNX_API int32_t SNX_CREATE_SOUND(int32_t wave, int32_t* out) {
    SnxApiLock lock;
    if (!snx_wave_handle_ok(wave)) return 0;
    if (!out) return snx_error("SNX_CREATE_SOUND: out is NULL");
    const int32_t index = start_sound(wave, SoundStart{0, 1.0f, 1.0f, 0.0f, 1});
    if (index < 0) return snx_error("no sound slot free: out of memory or %d sounds", SNX_SOUND_CHUNK * SNX_SOUND_CHUNKS);
    *out = index;
    return 1;
}

SNX_API int32_t SNX_PLAY_SOUND(int32_t sound, int32_t loops) { return snx_play_sound_at(sound, loops, 0); }

SNX_API int32_t SNX_DESTROY_SOUND(int32_t* sound) {
    SnxApiLock lock;
    snx_error_clear();
    if (!sound) return snx_error_null("SNX_DESTROY_SOUND", "sound");
    Sound* s = valid_slot(*sound);
    if (!s) return 0;
    snx_slot_lock(s);
    // Smoothed: a sound the last pass played aloud fades out over the next
    // pass's first 5 ms, unkept and unreported, and that pass frees it.
    const SoundEngine& e = snx_engine;
    if (e.smoothing.load(snx_relaxed) != 0 && !s->stream.load(snx_relaxed) && s->loops.load(snx_relaxed) > 0 &&
        s->paused.load(snx_relaxed) == 0 && s->muted.load(snx_relaxed) == 0 &&
        s->applied_epoch == e.smoothing_epoch.load(snx_relaxed) && !s->applied_silent) {
        const bool had_report = s->end_callback.exchange(nullptr, snx_relaxed) != nullptr;
        s->keep.store(0, snx_relaxed);
        s->queued.store(0, snx_relaxed);
        stop_locked(*sound, s);
        snx_slot_unlock(s);
        if (had_report) snx_wait_for_mixer();
        *sound = -1;
        return 1;
    }
    if (s->loops.load(snx_relaxed) > 0) {
        store_setting(s, &Sound::paused, 1);
        s->loops.store(0, snx_relaxed);
    }
    snx_mark_free(*sound, s);
    s->serial.fetch_add(1, snx_relaxed);
    const bool reported = s->end_callback.exchange(nullptr, snx_relaxed) != nullptr;
    snx_slot_unlock(s);
    snx_uncount_wave_sound(s);
    if (s->stream.load(snx_relaxed)) close_stream(s);
    // Either wait makes sure no end report of this sound is still running.
    if (s->mixbuffer.load(snx_relaxed) && s->mixbuffer.load(snx_relaxed) == s->guard)
        snx_release_mixbuffer(s);
    else if (reported)
        snx_wait_for_mixer();
    *sound = -1;
    return 1;
}

SNX_API int32_t SNX_SET_SOUNDSPEED(int32_t sound, float speed) {
    return change_settings(sound, [&](Sound* s) { s->speed.store(normalise_speed(speed), snx_relaxed); });
}

SNX_API int32_t SNX_SET_SOUNDVOLUME(int32_t sound, float volume) {
    return change_settings(sound, [&](Sound* s) { set_volume(s, snx_clamp_volume(volume)); });
}

SNX_API int32_t SNX_SET_SOUNDPAN(int32_t sound, float pan) {
    return change_settings(sound, [&](Sound* s) { store_pan(s, pan); });
}

SNX_API int32_t SNX_SET_SOUNDLOOPS(int32_t sound, int32_t loops) {
    return change_sound(sound, [&](Sound* s) {
        const int32_t stored = loops < 0 ? 1 : loops;
        if (stored == 0 && s->loops.load(snx_relaxed) > 0) s->end_pending.store(1, snx_relaxed);
        s->loops.store(stored, snx_relaxed);
        // A sound that had ended plays again from where the copy routines'
        // wrap rule puts its position back into the wave.
        if (stored > 0)
            s->position.store(snx_wrap_position(s->start.load(snx_relaxed), s->position.load(snx_relaxed),
                                                s->end.load(snx_relaxed), frame_bytes()),
                              snx_relaxed);
        s->loops_serial.fetch_add(1, snx_relaxed);
        snx_update_live(sound, s);
    });
}

SNX_API int32_t SNX_SET_SOUNDMUTED(int32_t sound, int32_t flag) {
    return change_settings(sound, [&](Sound* s) { s->muted.store(flag, snx_relaxed); });
}

SNX_API int32_t SNX_SET_SOUNDPAUSED(int32_t sound, int32_t flag) {
    return change_settings(sound, [&](Sound* s) { s->paused.store(flag, snx_relaxed); });
}

SNX_API int32_t SNX_GET_SOUNDSPEED(int32_t sound, float* out) {
    return get_field("SNX_GET_SOUNDSPEED", sound, out, &Sound::speed);
}
SNX_API int32_t SNX_GET_SOUNDVOLUME(int32_t sound, float* out) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    if (!out) return snx_error_null("SNX_GET_SOUNDVOLUME", "out");
    *out = snx_current_volume(s);
    return 1;
}
SNX_API int32_t SNX_GET_SOUNDPAN(int32_t sound, float* out) {
    return get_field("SNX_GET_SOUNDPAN", sound, out, &Sound::pan);
}
SNX_API int32_t SNX_GET_SOUNDLOOPS(int32_t sound, int32_t* out) {
    return get_field("SNX_GET_SOUNDLOOPS", sound, out, &Sound::loops);
}
SNX_API int32_t SNX_GET_SOUNDMUTED(int32_t sound, int32_t* out) {
    return get_field("SNX_GET_SOUNDMUTED", sound, out, &Sound::muted);
}
SNX_API int32_t SNX_GET_SOUNDPAUSED(int32_t sound, int32_t* out) {
    return get_field("SNX_GET_SOUNDPAUSED", sound, out, &Sound::paused);
}

SNX_API int32_t SNX_GET_SOUNDPOINTERS(int32_t sound, uint8_t** start, uint8_t** position, uint8_t** end,
                                      int32_t* channels, int32_t* frames) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    Plugin* p = snx_selected_plugin();
    if (!s || !p) return 0;
    if (start) *start = s->start.load(snx_relaxed);
    if (position) *position = s->position.load(snx_relaxed);
    if (end) *end = s->end.load(snx_relaxed);
    if (channels) *channels = p->channels;
    if (frames) *frames = snx_frames_per_buffer(p->buffersize, p->channels);
    return 1;
}

SNX_API int32_t SNX_SET_SOUNDCALLBACK(int32_t sound, BufferCallback callback) {
    const int32_t done = change_settings(sound, [&](Sound* s) {
        s->callbackon.store(0, snx_relaxed);
        s->callback.store(callback, snx_relaxed);
    });
    if (done) snx_wait_for_mixer();  // as for a disable
    return done;
}

SNX_API int32_t SNX_ENABLE_SOUNDCALLBACK(int32_t sound) { return switch_callback(sound, 1); }

SNX_API int32_t SNX_DISABLE_SOUNDCALLBACK(int32_t sound) { return switch_callback(sound, 0); }

// ---- our extensions: control of each sound

SNX_API int32_t SNX_IS_SOUNDPLAYING(int32_t sound, int32_t* out) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    if (!out) return snx_error_null("SNX_IS_SOUNDPLAYING", "out");
    *out = s->loops.load(snx_relaxed) > 0 ? 1 : 0;
    return 1;
}

SNX_API int32_t SNX_SET_SOUNDENDCALLBACK(int32_t sound, SNX_EndCallback callback, void* user) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    snx_slot_lock(s);
    const SNX_EndCallback before = s->end_callback.exchange(callback, snx_relaxed);
    const void* before_user = s->end_user.exchange(user, snx_relaxed);
    snx_slot_unlock(s);
    // The routine that was replaced may be running in this very pass.
    if (before && (before != callback || before_user != user)) snx_wait_for_mixer();
    return 1;
}

SNX_API int32_t SNX_PLAY_SOUNDAT(int32_t sound, int32_t loops, int64_t frame) {
    if (frame < 1) frame = 1;  // the clock's past: at the next pass
    return snx_play_sound_at(sound, loops, frame);
}

SNX_API int32_t SNX_QUEUE_SOUND(int32_t sound, int32_t next) {
    SnxApiLock lock;
    Sound* s = valid_slot(sound);
    if (!s) return 0;
    if (next != -1 && (next == sound || !snx_sound_valid(next)))
        return snx_error(next == sound ? "sound %d cannot follow itself" : "invalid sound handle %d", next);
    if (next != -1 && snx_sound_slot(next)->keep.load(snx_relaxed) == 0)
        return snx_error("sound %d is freed when it ends: queue a sound whose handle is kept", next);
    snx_slot_lock(s);
    s->queued.store(next + 1, snx_relaxed);
    snx_slot_unlock(s);
    return 1;
}

SNX_API int32_t SNX_SET_SOUNDPRIORITY(int32_t sound, int32_t priority) {
    return snx_set_sound_setting(sound, &Sound::priority, priority);
}

SNX_API int32_t SNX_GET_SOUNDPRIORITY(int32_t sound, int32_t* priority) {
    return get_field("SNX_GET_SOUNDPRIORITY", sound, priority, &Sound::priority);
}

SNX_API int32_t SNX_STOP_SOUND(int32_t sound) {
    return change_sound(sound, [&](Sound* s) { stop_locked(sound, s); });
}

}  // extern "C"
