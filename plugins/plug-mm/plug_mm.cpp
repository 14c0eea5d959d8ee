// SPDX-License-Identifier: Zlib
// plug-mm.so: the engine's output plug-in on SDL2 audio.
//
// PLUG_INIT opens an SDL audio device for the request (16-bit signed, the
// requested rate, channels and frames per buffer; SDL may choose another
// rate or buffer length) and describes what it opened in the record. SDL's
// audio thread then calls the engine's fill routine once per device buffer,
// between PLUG_START and PLUG_STOP, never re-entered.
#include <SDL.h>

#include <algorithm>
#include <cstring>

#include "plugin.h"

namespace {

SDL_AudioDeviceID device = 0;
bool audio_initialised = false;
// The plug-in's own copy of the record it was opened with: the audio thread
// sets `buffer` and `buffersize` here, never in the engine's entry.
Plugin own{};
int32_t opened_buffersize = 0;

void copy_text(char (&field)[64], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, sizeof field - 1);
}

void SDLCALL audio_callback(void*, Uint8* stream, int len) {
    // Requests are split so that no fill asks for more than the size the
    // engine's work buffers were made for.
    int done = 0;
    while (done < len) {
        const int chunk = std::min(len - done, opened_buffersize);
        if (chunk < 4 || !own.fill) {
            std::memset(stream + done, 0, static_cast<size_t>(len - done));
            return;
        }
        own.buffer = stream + done;
        own.buffersize = chunk;
        own.fill(&own);
        done += chunk;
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
    if (!audio_initialised && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) audio_initialised = true;
    return audio_initialised;
}

void close_device() {
    if (device) SDL_CloseAudioDevice(device);
    device = 0;
}

}  // namespace

extern "C" {

PLUG_API int32_t PLUG_ISANY(Plugin*) {
    const bool was_initialised = audio_initialised;
    if (!init_audio()) return 0;
    const int devices = SDL_GetNumAudioDevices(0);
    if (!was_initialised) quit_audio();
    // -1: the driver cannot list its devices, but a default one may exist.
    return devices != 0 ? 1 : 0;
}

PLUG_API int32_t PLUG_INIT(Plugin* record) {
    if (!record || record->channels < 1 || record->rate < 1 || record->frames < 1) {
        SDL_SetError("plug-mm: invalid request");
        return 0;
    }
    close_device();
    if (!init_audio()) return 0;
    SDL_AudioSpec want{}, have{};
    want.freq = record->rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(std::min(record->channels, 255));
    want.samples = static_cast<Uint16>(std::min(record->frames, 32768));
    want.callback = audio_callback;
    const char* name = record->deviceindex >= 0 ? SDL_GetAudioDeviceName(record->deviceindex, 0) : nullptr;
    if (record->deviceindex >= 0 && !name) return 0;
    device = SDL_OpenAudioDevice(name, 0, &want, &have,
                                 SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!device) return 0;
    copy_text(record->name, "SDL2 audio output");
    copy_text(record->device, name ? name : SDL_GetCurrentAudioDriver());
    record->rate = have.freq;
    record->channels = have.channels;
    record->framesize = 2 * have.channels;
    record->frames = have.samples;
    record->buffersize = static_cast<int32_t>(have.size);
    record->issigned = 1;
    opened_buffersize = record->buffersize;
    own = *record;
    return 1;
}

PLUG_API int32_t PLUG_START(void) {
    if (!device) {
        SDL_SetError("plug-mm: no device is open");
        return 0;
    }
    SDL_PauseAudioDevice(device, 0);
    return 1;
}

// Pausing takes the device lock the audio thread holds around each callback,
// so once it returns no fill call is running and none follows.
PLUG_API int32_t PLUG_STOP(void) {
    if (device) SDL_PauseAudioDevice(device, 1);
    return 1;
}

PLUG_API int32_t PLUG_EXIT(void) {
    close_device();
    quit_audio();
    return 1;
}

PLUG_API const char* PLUG_ERROR(void) { return SDL_GetError(); }

}  // extern "C"
