// SPDX-License-Identifier: Zlib
// plug-web: the engine's output plug-in in a web page, on Web Audio.
//
// PLUG_INIT opens (or reuses) the page's AudioContext at the requested rate
// (web/page.js). The engine mixes on the page's main thread, the thread the
// program runs on, in device buffers of CHUNK_FRAMES: the page asks for one
// (plug_web_render) whenever the AudioWorklet that plays them on the audio
// thread holds less than its short queue, and posts it there as a message.
// So no shared memory is needed, and no special headers on the web host.
// The browser starts the context only after the player's first key or tap;
// until then no fill call happens.
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dynlib.h"
#include "plugin.h"

namespace {

constexpr int32_t kLowestRate = 8000;
constexpr int32_t kHighestRate = 96000;

Plugin own{};
int32_t engine_bytes = 0;
uint8_t* staging = nullptr;  // one engine buffer, handed on across callbacks
int32_t staged = 0;          // bytes at the end of `staging` not yet handed on
int16_t* out = nullptr;      // what one audio callback gets
int32_t out_frames = 0;
bool opened = false;
std::string error_text;

void copy_text(char (&field)[64], const char* text) {
    std::memset(field, 0, sizeof field);
    if (text) std::strncpy(field, text, sizeof field - 1);
}

int32_t fail(const std::string& text) {
    error_text = "plug-web: " + text;
    return 0;
}

// The page's side (web/page.js).
extern "C" {
int sky_audio_available();
int sky_audio_open(int rate, int channels);  // the context's rate; 0 when refused
void sky_audio_start();
void sky_audio_stop();
void sky_audio_close();
}

// Small device buffers: a sound started now is mixed into the next one,
// which the worklet plays after the few it holds.
constexpr int32_t CHUNK_FRAMES = 128;

void fill_engine(uint8_t* at) {
    own.buffer = at;
    own.buffersize = engine_bytes;
    own.fill(&own);
}

}  // namespace

// Called by the page: `frames` frames of 16-bit samples, whole engine
// buffers joined or split as it asks.
extern "C" EMSCRIPTEN_KEEPALIVE int16_t* plug_web_render(int32_t frames) {
    const int32_t len = frames * own.framesize;
    if (frames != out_frames) {
        std::free(out);
        out = static_cast<int16_t*>(std::calloc(static_cast<size_t>(len), 1));
        out_frames = out ? frames : 0;
    }
    if (!out) return nullptr;
    auto* stream = reinterpret_cast<uint8_t*>(out);
    if (!opened || !own.fill || engine_bytes < 4) {
        std::memset(stream, 0, static_cast<size_t>(len));
        return out;
    }
    int32_t done = 0;
    while (done < len) {
        if (staged > 0) {
            const int32_t n = std::min(staged, len - done);
            std::memcpy(stream + done, staging + (engine_bytes - staged), static_cast<size_t>(n));
            staged -= n;
            done += n;
        } else if (len - done >= engine_bytes) {
            fill_engine(stream + done);
            done += engine_bytes;
        } else {
            fill_engine(staging);
            staged = engine_bytes;
        }
    }
    return out;
}

extern "C" {

PLUG_API int32_t PLUG_ISANY(Plugin*) {
    if (sky_audio_available()) return 1;
    return fail("this browser has no Web Audio");
}

PLUG_API int32_t PLUG_INIT(Plugin* record) {
    if (!record || record->channels < 1 || record->channels > 2 || record->frames < 1) return fail("invalid request");
    if (record->rate < kLowestRate || record->rate > kHighestRate)
        return fail("sample rate " + std::to_string(record->rate) + " Hz is outside " + std::to_string(kLowestRate) +
                    " ... " + std::to_string(kHighestRate) + " Hz");
    const int64_t bytes = int64_t{std::min(record->frames, CHUNK_FRAMES)} * 2 * record->channels;
    const int rate = sky_audio_open(record->rate, record->channels);
    if (rate == 0) return fail("the browser refused an audio context");
    std::free(staging);
    staging = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!staging) return fail("no memory for a buffer");
    staged = 0;
    copy_text(record->name, "Web Audio output");
    copy_text(record->device, "AudioContext");
    record->rate = rate;
    record->framesize = 2 * record->channels;
    record->buffersize = static_cast<int32_t>(bytes);
    record->issigned = 1;
    engine_bytes = record->buffersize;
    own = *record;
    opened = true;
    return 1;
}

PLUG_API int32_t PLUG_START(void) {
    if (!opened) return fail("no device is open");
    sky_audio_start();
    return 1;
}

// The page mixes on this same thread, so no fill runs while this does.
PLUG_API int32_t PLUG_STOP(void) {
    sky_audio_stop();
    return 1;
}

PLUG_API int32_t PLUG_EXIT(void) {
    sky_audio_close();
    opened = false;
    std::free(staging);
    staging = nullptr;
    staged = 0;
    return 1;
}

PLUG_API const char* PLUG_ERROR(void) { return error_text.c_str(); }

}  // extern "C"

namespace {

const DynlibSymbol symbols[] = {
    {"PLUG_ISANY", reinterpret_cast<void*>(&PLUG_ISANY)}, {"PLUG_INIT", reinterpret_cast<void*>(&PLUG_INIT)},
    {"PLUG_START", reinterpret_cast<void*>(&PLUG_START)}, {"PLUG_STOP", reinterpret_cast<void*>(&PLUG_STOP)},
    {"PLUG_EXIT", reinterpret_cast<void*>(&PLUG_EXIT)},   {"PLUG_ERROR", reinterpret_cast<void*>(&PLUG_ERROR)},
    {nullptr, nullptr},
};

// Listed before main runs, so the engine finds it as it would a file.
struct Registration {
    Registration() { dynlib_add_builtin("plug-web", symbols); }
} registration;

}  // namespace

