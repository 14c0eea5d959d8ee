// SPDX-License-Identifier: Zlib
// plug-mm.so: the engine's output plug-in on SDL2 audio.
//
// PLUG_INIT opens an SDL audio device for the request (16-bit signed, the
// requested rate and channels; SDL may choose another rate) and describes
// what it opened in the record. The engine keeps the buffer size it asked
// for: every fill call is exactly `frames` frames. SDL itself is opened with
// a power-of-two sample count of at least 64 frames, a size its drivers
// handle safely, and SDL's requests are joined from or split into the
// engine's buffers. SDL's audio thread calls the engine's fill routine
// between PLUG_START and PLUG_STOP, never re-entered.
//
// SDL is kept out of the process's signals: an engine inside a program must
// not stop SIGINT and SIGTERM from ending it.
//
// While started, a watchdog thread looks at the device every 50 ms. When SDL
// has lost it (unplugged, or the sound server went away), the watchdog opens
// the default device again with the same format, retrying every 100 ms, so
// the sound comes back once a device is there; PLUG_NOTICE then tells the
// engine once. A reopen can take seconds (a sound server that has just come
// back): PLUG_START and PLUG_STOP do not wait for it.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "plugin.h"

namespace {

constexpr int32_t kLowestRate = 8000;
constexpr int32_t kHighestRate = 192000;
// SDL's buffer: a power of two in this range, at most a quarter of the
// engine's buffer when that is large enough. Closing an SDL device waits
// out about three of SDL's buffer periods; this keeps it within one of the
// engine's.
constexpr int32_t kSdlFewestFrames = 64;
constexpr int32_t kSdlMostFrames = 4096;

SDL_AudioDeviceID device = 0;
bool audio_initialised = false;
// The plug-in's own copy of the record it was opened with: the audio thread
// sets `buffer` and `buffersize` here, never in the engine's entry.
Plugin own{};
int32_t engine_bytes = 0;      // every fill call asks for exactly this
// One engine buffer, handed to SDL across its requests. A plain pointer: the
// engine may close the plug-in from its own exit code, after this library's
// static destructors have run.
uint8_t* staging = nullptr;
int32_t staged = 0;            // bytes at the end of `staging` not yet handed on
SDL_AudioSpec opened{};        // what the device was opened with, for a reopen

// Two locks, taken in this order when both are held. `audio_mutex` is
// SDL's audio subsystem: bringing it up or down and opening, closing or
// listing devices (PLUG_ISANY, PLUG_DEVICE, PLUG_INIT, PLUG_EXIT, the
// watchdog's reopen). `device_mutex` is the state below, held only for a
// few stores. SDL's own primitives, made on first use and freed when the
// library is unloaded with no device running (free_primitives), as
// `staging` is plain: the engine may close the plug-in after this library's
// static destructors have run.
SDL_mutex* audio_mutex = nullptr;
SDL_mutex* device_mutex = nullptr;
SDL_cond* watchdog_wake = nullptr;  // also told when `pausing` drops
SDL_Thread* watchdog = nullptr;
bool watchdog_quit = false;
bool started = false;
int pausing = 0;  // PLUG_START and PLUG_STOP calls pausing or resuming `device`
thread_local bool in_fill = false;  // this thread is SDL's, inside a fill call
// A notice for the engine (PLUG_NOTICE): written before `notice_ready` is set.
char notice[160];
std::atomic<int> notice_ready{0};

// Holds one of the two locks for a scope.
class Lock {
public:
    explicit Lock(SDL_mutex* const& mutex) {
        // First from the API thread, never concurrently: both are made then.
        if (!audio_mutex) audio_mutex = SDL_CreateMutex();
        if (!device_mutex) device_mutex = SDL_CreateMutex();
        mutex_ = mutex;
        SDL_LockMutex(mutex_);
    }
    ~Lock() { SDL_UnlockMutex(mutex_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    SDL_mutex* mutex_;
};

void copy_text(char (&field)[64], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, sizeof field - 1);
}

int32_t sdl_frames_for(int32_t frames) {
    int32_t n = kSdlFewestFrames;
    while (n * 2 <= frames / 4 && n * 2 <= kSdlMostFrames) n *= 2;
    return n;
}

void fill(uint8_t* at) {
    own.buffer = at;
    own.buffersize = engine_bytes;
    in_fill = true;
    own.fill(&own);
    in_fill = false;
}

void SDLCALL audio_callback(void*, Uint8* stream, int len) {
    if (len <= 0) return;
    if (!own.fill || engine_bytes < 4) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    // SDL's request joined from or split into whole engine buffers: what an
    // engine buffer leaves over goes at the start of the next request.
    int done = 0;
    while (done < len) {
        if (staged > 0) {
            const int n = std::min(staged, len - done);
            std::memcpy(stream + done, staging + (engine_bytes - staged), static_cast<size_t>(n));
            staged -= n;
            done += n;
        } else if (len - done >= engine_bytes) {
            fill(stream + done);
            done += engine_bytes;
        } else {
            fill(staging);
            staged = engine_bytes;
        }
    }
}

// Leaves SDL as it found it: when audio was all that was running, SDL_Quit
// also frees what SDL keeps beyond its subsystems.
void quit_audio() {
    if (!audio_initialised) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_initialised = false;
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

bool init_audio() {
    if (audio_initialised) return true;
    // Audio brings up SDL's events, which would otherwise catch SIGINT and SIGTERM.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_initialised = true;
    return audio_initialised;
}

void close_device() {
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
}

void post_notice(const char* text) {
    if (notice_ready.load(std::memory_order_acquire) != 0) return;  // the first one is still unread
    std::strncpy(notice, text, sizeof notice - 1);
    notice[sizeof notice - 1] = '\0';
    notice_ready.store(1, std::memory_order_release);
}

// Caller holds audio_mutex; `gone` is the device SDL lost (0 after a failed
// try), no longer `device`. SDL's audio subsystem starts afresh (a sound
// server that restarted needs new connections), then the default device
// opens with the same format, paused. 0 when it cannot.
SDL_AudioDeviceID reopen_default(SDL_AudioDeviceID gone) {
    if (gone) SDL_CloseAudioDevice(gone);
    quit_audio();
    if (!init_audio()) return 0;
    SDL_AudioSpec want = opened, have{};
    want.callback = audio_callback;
    const SDL_AudioDeviceID fresh = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (fresh) staged = 0;
    return fresh;
}

// The watchdog takes a lost device out of `device` under device_mutex (when
// no PLUG_START or PLUG_STOP is pausing it), reopens under audio_mutex alone,
// and puts the new one in, playing if the engine has started it meanwhile.
int SDLCALL watch(void*) {
    bool lost = false;
    for (;;) {
        SDL_AudioDeviceID gone = 0;
        {
            const Lock lock(device_mutex);
            SDL_CondWaitTimeout(watchdog_wake, device_mutex, lost ? 100 : 50);
            if (watchdog_quit) return 0;
            if (!started || (!lost && device && SDL_GetAudioDeviceStatus(device) != SDL_AUDIO_STOPPED)) continue;
            if (pausing > 0) continue;  // taken once that call is done (it wakes the watchdog)
            gone = device;
            device = 0;
        }
        SDL_AudioDeviceID fresh = 0;
        {
            const Lock audio(audio_mutex);
            fresh = reopen_default(gone);
        }
        const Lock lock(device_mutex);
        lost = fresh == 0;
        if (lost) continue;
        device = fresh;
        if (started) SDL_PauseAudioDevice(device, 0);
        post_notice("plug-mm: the output device went away; the default device was opened again");
    }
}

// Caller holds device_mutex.
void start_watchdog() {
    if (watchdog) return;
    if (!watchdog_wake) watchdog_wake = SDL_CreateCond();
    watchdog_quit = false;
    watchdog = SDL_CreateThread(watch, "plug-mm watchdog", nullptr);
}

// Called without either lock; a reopen under way ends first.
void stop_watchdog() {
    if (!watchdog) return;
    {
        const Lock lock(device_mutex);
        watchdog_quit = true;
        SDL_CondBroadcast(watchdog_wake);
    }
    SDL_WaitThread(watchdog, nullptr);
    watchdog = nullptr;
}

// PLUG_START and PLUG_STOP: `started` set, then the device resumed or
// paused outside device_mutex (SDL takes the device's own lock for it, which
// the fill call holds while the engine's callbacks run); the watchdog does
// not take the device away meanwhile. 0 when no device is open or coming.
int32_t set_started(bool start) {
    SDL_AudioDeviceID id = 0;
    {
        const Lock lock(device_mutex);
        if (start && !device && !watchdog) {
            SDL_SetError("plug-mm: no device is open");
            return 0;
        }
        started = start;
        id = device;
        if (id) ++pausing;
    }
    if (!id) return 1;  // being reopened: the watchdog resumes it when started
    SDL_PauseAudioDevice(id, start ? 0 : 1);
    const Lock lock(device_mutex);
    if (--pausing == 0) SDL_CondBroadcast(watchdog_wake);
    return 1;
}

// Runs when the engine unloads the plug-in (and at process exit). With no
// watchdog left nothing can hold the primitives, so they go with the
// library; while a device still runs they stay, for the engine's own exit
// code may still stop it.
__attribute__((destructor)) void free_primitives() {
    if (watchdog) return;
    if (watchdog_wake) SDL_DestroyCond(watchdog_wake);
    if (device_mutex) SDL_DestroyMutex(device_mutex);
    if (audio_mutex) SDL_DestroyMutex(audio_mutex);
    watchdog_wake = nullptr;
    device_mutex = nullptr;
    audio_mutex = nullptr;
}

}  // namespace

extern "C" {

PLUG_API int32_t PLUG_ISANY(Plugin*) {
    const Lock audio(audio_mutex);
    const bool was_initialised = audio_initialised;
    if (!init_audio()) return 0;
    const int devices = SDL_GetNumAudioDevices(0);
    if (!was_initialised) quit_audio();
    // -1: the driver cannot list its devices, but a default one may exist.
    return devices != 0 ? 1 : 0;
}

// SDL's output devices, in its order (the index PLUG_INIT takes); a driver
// that cannot list them offers one, the default.
// SDL's list, with its audio up (brought up for the call when it is not).
static int32_t list_devices(int32_t index, char* name, int32_t size) {
    const bool was_initialised = audio_initialised;
    if (!init_audio()) return 0;
    int count = SDL_GetNumAudioDevices(0);
    const char* text = nullptr;
    if (count < 1) {
        count = 1;
        text = "default";
    } else if (index >= 0 && index < count) {
        text = SDL_GetAudioDeviceName(index, 0);
    }
    if (name && size > 0 && index >= 0 && index < count) {
        std::strncpy(name, text ? text : "", static_cast<size_t>(size) - 1);
        name[size - 1] = '\0';
    }
    if (!was_initialised) quit_audio();
    return count;
}

// From inside a fill call it takes no lock: a thread closing the device
// holds audio_mutex while it waits for that call, and SDL's audio stays up
// until the device is closed.
PLUG_API int32_t PLUG_DEVICE(int32_t index, char* name, int32_t size) {
    if (in_fill) return list_devices(index, name, size);
    const Lock audio(audio_mutex);
    return list_devices(index, name, size);
}

PLUG_API const char* PLUG_NOTICE(void) {
    if (notice_ready.load(std::memory_order_acquire) == 0) return nullptr;
    static thread_local char copy[sizeof notice];
    std::memcpy(copy, notice, sizeof copy);
    notice_ready.store(0, std::memory_order_release);
    return copy;
}

PLUG_API int32_t PLUG_INIT(Plugin* record) {
    if (!record || record->frames < 1) {
        SDL_SetError("plug-mm: invalid request");
        return 0;
    }
    // The engine mixes mono or interleaved stereo; more channels would be
    // played as stereo frames, faster and garbled.
    if (record->channels != 1 && record->channels != 2) {
        SDL_SetError("plug-mm: %d channels: only 1 (mono) or 2 (stereo)", static_cast<int>(record->channels));
        return 0;
    }
    if (record->rate < kLowestRate || record->rate > kHighestRate) {
        SDL_SetError("plug-mm: sample rate %d Hz is outside %d ... %d Hz", static_cast<int>(record->rate),
                     static_cast<int>(kLowestRate), static_cast<int>(kHighestRate));
        return 0;
    }
    const int64_t bytes = int64_t{record->frames} * 2 * record->channels;
    if (bytes > INT32_MAX) {
        SDL_SetError("plug-mm: %d frames of %d channels do not fit one buffer", static_cast<int>(record->frames),
                     static_cast<int>(record->channels));
        return 0;
    }
    stop_watchdog();
    const Lock audio(audio_mutex);
    const Lock lock(device_mutex);
    started = false;
    close_device();
    if (!init_audio()) return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = record->rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(record->channels);
    want.samples = static_cast<Uint16>(sdl_frames_for(record->frames));
    want.callback = audio_callback;
    const char* name = record->deviceindex >= 0 ? SDL_GetAudioDeviceName(record->deviceindex, 0) : nullptr;
    if (record->deviceindex >= 0 && !name) return 0;
    // SDL converts to whatever the device needs behind these sizes, so only
    // the rate may differ from the request.
    device = SDL_OpenAudioDevice(name, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (!device) return 0;
    if (have.format != want.format || have.channels != want.channels || have.samples != want.samples ||
        have.size != static_cast<Uint32>(want.samples) * 2 * want.channels || have.freq < kLowestRate ||
        have.freq > kHighestRate) {
        close_device();
        SDL_SetError("plug-mm: SDL opened another format than asked for");
        return 0;
    }
    std::free(staging);
    staging = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!staging) {
        close_device();
        SDL_SetError("plug-mm: no memory for a buffer of %d bytes", static_cast<int>(bytes));
        return 0;
    }
    staged = 0;
    opened = want;
    copy_text(record->name, "SDL2 audio output");
    copy_text(record->device, name ? name : SDL_GetCurrentAudioDriver());
    record->rate = have.freq;
    record->framesize = 2 * record->channels;
    record->buffersize = static_cast<int32_t>(bytes);
    record->issigned = 1;
    engine_bytes = record->buffersize;
    own = *record;
    return 1;
}

PLUG_API int32_t PLUG_START(void) {
    if (set_started(true) != 1) return 0;
    const Lock lock(device_mutex);
    start_watchdog();
    return 1;
}

// Pausing takes the device lock the audio thread holds around each callback,
// so once it returns no fill call is running and none follows. Called from
// inside a fill call (the engine's callbacks may stop it), it only pauses:
// SDL's device lock is recursive, and the watchdog goes by `started`.
PLUG_API int32_t PLUG_STOP(void) { return set_started(false); }

PLUG_API int32_t PLUG_EXIT(void) {
    stop_watchdog();
    const Lock audio(audio_mutex);
    const Lock lock(device_mutex);
    started = false;
    close_device();
    quit_audio();
    std::free(staging);
    staging = nullptr;
    staged = 0;
    return 1;
}

PLUG_API const char* PLUG_ERROR(void) { return SDL_GetError(); }

}  // extern "C"
