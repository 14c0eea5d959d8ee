// SPDX-License-Identifier: Zlib
// The wave table: sample blocks in the device format, addressed by handle.
// Changed under the API lock only; the mixer reaches wave data only
// through the sound slots, so a block is freed only after every sound playing
// it has been detached and the running mixing pass has finished.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "plugin.h"
#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_mixer.h"
#include "snx_sounds.h"
#include "snx_wav_reader.h"
#include "snx_waves.h"

bool snx_wave_valid(int32_t wave) {
    const SoundEngine& e = snx_engine;
    if (e.initialised.load() != 1 || e.wave_count.load() < 1) return false;
    if (wave < 0 || wave >= e.wave_count.load()) return false;
    const Wave& w = e.waves[static_cast<size_t>(wave)];
    return w.data != nullptr && w.size >= 1;
}

bool snx_wave_handle_ok(int32_t wave) {
    if (snx_wave_valid(wave)) {
        snx_error_clear();
        return true;
    }
    if (snx_engine.initialised.load() != 1) return snx_error_uninitialised();
    return snx_error("invalid wave handle %d", wave);
}

namespace {
uint32_t last_wave_serial = 0;
uint32_t next_wave_serial() {
    if (++last_wave_serial == 0) ++last_wave_serial;  // 0 stays "none"
    return last_wave_serial;
}
}  // namespace

void snx_count_wave_sound(Sound* s, int32_t index) {
    snx_uncount_wave_sound(s);
    Wave& w = snx_engine.waves[static_cast<size_t>(index)];
    ++w.sounds;
    s->wave_index = index;
    s->wave_serial = w.serial;
}

void snx_uncount_wave_sound(Sound* s) {
    const auto index = static_cast<size_t>(s->wave_index);
    if (s->wave_serial != 0 && index < snx_engine.waves.size()) {
        Wave& w = snx_engine.waves[index];
        if (w.serial == s->wave_serial && w.sounds > 0) --w.sounds;
    }
    s->wave_serial = 0;
}

bool snx_device_format(int32_t* rate, int32_t* channels) {
    SnxApiLock lock;
    const Plugin* p = snx_selected_plugin();
    if (snx_engine.initialised.load() != 1 || !p) return false;
    *rate = p->rate;
    *channels = p->channels;
    return true;
}

int32_t snx_add_wave(int16_t* data, int32_t size) {
    SoundEngine& e = snx_engine;
    for (size_t i = 0; i < e.waves.size(); ++i) {
        if (!e.waves[i].data) {
            e.waves[i] = {data, size, next_wave_serial(), 0};
            return static_cast<int32_t>(i);
        }
    }
    if (e.waves.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max())) return -1;
    e.waves.push_back({data, size, next_wave_serial(), 0});
    e.wave_count = static_cast<int32_t>(e.waves.size());
    return e.wave_count.load() - 1;
}

int32_t snx_store_loaded_wave(int16_t* block, int32_t size, int32_t* wave) {
    SnxApiLock lock;
    const int32_t handle = block && snx_engine.initialised.load() == 1 ? snx_add_wave(block, size) : -1;
    if (handle < 0) {
        if (block) snx_error("out of memory: the wave table is full");
        std::free(block);
        *wave = -1;
        return 0;
    }
    *wave = handle;
    return 1;
}

extern "C" {

SNX_API int32_t SNX_CREATE_WAVE(int32_t length, int32_t* wave, int16_t** samples) {
    SnxApiLock lock;
    snx_error_clear();
    if (!wave || !samples) return snx_error("SNX_CREATE_WAVE: wave or samples is NULL");
    Plugin* p = snx_selected_plugin();
    if (snx_engine.initialised.load() != 1 || !p || length < 1) {
        *wave = -1;
        return length < 1 ? snx_error("wave length %d frames: at least 1 needed", length)
                          : snx_error_uninitialised();
    }
    const int64_t size = int64_t{2} * length * p->channels;  // 16-bit samples
    if (size < 1 || size > std::numeric_limits<int32_t>::max()) {
        *wave = -1;
        return snx_error("wave of %d frames is larger than 2 GiB", length);
    }
    auto* block = static_cast<int16_t*>(std::calloc(static_cast<size_t>(size), 1));
    const int32_t handle = block ? snx_add_wave(block, static_cast<int32_t>(size)) : -1;
    if (handle < 0) {
        std::free(block);
        *wave = -1;
        return snx_error("out of memory for a wave of %lld bytes", static_cast<long long>(size));
    }
    *samples = block;
    *wave = handle;
    return 1;
}

SNX_API int32_t SNX_LOAD_WAVFILE(const char* filename, int32_t* wave) {
    snx_error_clear();
    if (!wave) return snx_error("SNX_LOAD_WAVFILE: wave is NULL");
    int32_t rate = 0, channels = 0;
    if (!snx_device_format(&rate, &channels)) {
        *wave = -1;
        return snx_error_uninitialised();
    }
    // The file is read and converted without the API lock: other threads
    // play and change sounds meanwhile.
    int32_t size = 0;
    int16_t* block = snx_load_wav(filename, rate, 16, channels, &size);
    return snx_store_loaded_wave(block, size, wave);
}

SNX_API int32_t SNX_DESTROY_WAVE(int32_t* wave) {
    SnxApiLock lock;
    if (!wave) return snx_error("SNX_DESTROY_WAVE: wave is NULL");
    if (!snx_wave_handle_ok(*wave)) return 0;
    Wave& w = snx_engine.waves[static_cast<size_t>(*wave)];
    auto* data = reinterpret_cast<uint8_t*>(w.data);
    // Only slots in use can hold this wave, and a slot's `start` is set only
    // under the API lock held here, so a slot that does not show it now will not.
    const int32_t count = w.sounds > 0 ? snx_engine.soundcount.load(std::memory_order_acquire) : 0;
    std::vector<Sound*> buffers;  // slots whose buffers go once the walk is done
    snx_engine.free_sounds.walk_absent(count, [&](int32_t i) {
        Sound* s = snx_sound_slot(i);
        if (!s || s->start.load(snx_relaxed) != data || !snx_sound_valid(i)) return;
        snx_slot_lock(s);
        const bool playing_this = s->start.load(snx_relaxed) == data;
        if (playing_this) {
            if (s->loops.load(snx_relaxed) > 0 && s->paused.load(snx_relaxed) == 0) {
                snx_settings_begin(s);
                s->paused.store(1, snx_relaxed);
                snx_settings_end(s);
                s->loops.store(0, snx_relaxed);
            }
            s->loops.store(0, snx_relaxed);
            snx_mark_free(i, s);
            s->serial.fetch_add(1, snx_relaxed);
        }
        snx_slot_unlock(s);
        if (!playing_this) return;
        snx_uncount_wave_sound(s);
        if (s->mixbuffer.load(snx_relaxed) && s->guard == s->mixbuffer.load(snx_relaxed))
            buffers.push_back(s);
        else if (s->mixbuffer.load(snx_relaxed))
            std::puts("!!! pointer value are corrupt !!!");
    });
    // The handle is let go of before any wait, which lets go of the API lock.
    w.data = nullptr;
    w.size = 0;
    w.sounds = 0;
    w.serial = 0;  // slots still counted for it are let go without effect
    *wave = -1;
    for (Sound* s : buffers)
        if (!s->start.load(snx_relaxed)) snx_release_mixbuffer(s);  // unless set up again meanwhile
    // The pass that may still read this block ends first; from a callback,
    // the block goes when the callback's own pass is over.
    snx_wait_for_mixer();
    snx_free_after_pass(data);
    return 1;
}

}  // extern "C"
