// SPDX-License-Identifier: Zlib
// plug-web: the engine's output plug-in in a web page, on Web Audio.
//
// PLUG_INIT opens (or reuses) the page's AudioContext at the requested rate
// and a ScriptProcessorNode with the requested channels. Its audio callback
// runs on the page's main thread, the thread the program and the engine run
// on, so the engine's fill routine is called there directly with the wasm
// memory it mixes in: no worker, no shared memory, and no special headers on
// the web host. An AudioWorklet would run on the audio thread, away from
// that memory, and need a SharedArrayBuffer (cross-origin isolation) to be
// fed without a copy through messages.
//
// The callback asks for a power-of-two number of frames; the engine's
// buffers are joined or split to that. The browser starts the context only
// after the player's first key or click; until then no fill call happens.
// The peak of the samples handed over is kept for the page's test hook.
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

EM_JS(int, web_audio_available, (), {
    return (typeof AudioContext !== 'undefined' || typeof webkitAudioContext !== 'undefined') ? 1 : 0;
});

// The page's one AudioContext (the music plays through it too), made at the
// engine's rate. 0 when the browser refuses one.
EM_JS(int, web_audio_open, (int rate, int channels, int frames), {
    try {
        var Ctx = typeof AudioContext !== 'undefined' ? AudioContext : webkitAudioContext;
        var ctx = Module.skyAudio;
        if (!ctx || ctx.sampleRate != rate) {
            if (ctx) ctx.close();
            ctx = Module.skyAudio = new Ctx({ sampleRate: rate });
            if (Module.skyAudioCreated) Module.skyAudioCreated(ctx);
        }
        if (Module.skyEffects) Module.skyEffects.node.disconnect();
        var node = ctx.createScriptProcessor(frames, 0, channels);
        Module.skyEffects = { node: node, channels: channels, running: false, peaks: [] };
        return ctx.sampleRate;
    } catch (e) {
        console.error('plug-web: no audio: ' + e);
        return 0;
    }
});

EM_JS(void, web_audio_start, (), {
    var fx = Module.skyEffects;
    if (!fx || fx.running) return;
    fx.node.onaudioprocess = function(ev) {
        var out = ev.outputBuffer;
        var frames = out.length;
        var channels = fx.channels;
        var at = Module._plug_web_render(frames) >> 1;
        var peak = 0;
        for (var c = 0; c < channels; ++c) {
            var dst = out.getChannelData(c);
            for (var i = 0, j = at + c; i < frames; ++i, j += channels) {
                var v = HEAP16[j];
                dst[i] = v / 32768;
                if (v < 0) v = -v;
                if (v > peak) peak = v;
            }
        }
        var now = performance.now();
        fx.peaks.push([now, peak / 32768]);
        while (fx.peaks.length && fx.peaks[0][0] < now - 1000) fx.peaks.shift();
    };
    fx.node.connect(Module.skyAudio.destination);
    fx.running = true;
});

EM_JS(void, web_audio_stop, (), {
    var fx = Module.skyEffects;
    if (!fx || !fx.running) return;
    fx.node.onaudioprocess = null;
    fx.node.disconnect();
    fx.running = false;
});

EM_JS(void, web_audio_close, (), {
    if (Module.skyEffects) {
        Module.skyEffects.node.onaudioprocess = null;
        Module.skyEffects.node.disconnect();
    }
    Module.skyEffects = null;
});

// ScriptProcessorNode takes 256 ... 16384 frames, powers of two.
int32_t callback_frames_for(int32_t frames) {
    int32_t n = 256;
    while (n < frames && n < 16384) n *= 2;
    return n;
}

void fill_engine(uint8_t* at) {
    own.buffer = at;
    own.buffersize = engine_bytes;
    own.fill(&own);
}

}  // namespace

// Called by the audio callback: `frames` frames of 16-bit samples, whole
// engine buffers joined or split as the callback's size asks.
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
    if (web_audio_available()) return 1;
    return fail("this browser has no Web Audio");
}

PLUG_API int32_t PLUG_INIT(Plugin* record) {
    if (!record || record->channels < 1 || record->channels > 2 || record->frames < 1) return fail("invalid request");
    if (record->rate < kLowestRate || record->rate > kHighestRate)
        return fail("sample rate " + std::to_string(record->rate) + " Hz is outside " + std::to_string(kLowestRate) +
                    " ... " + std::to_string(kHighestRate) + " Hz");
    const int64_t bytes = int64_t{record->frames} * 2 * record->channels;
    if (bytes > (int64_t{1} << 26)) return fail("the buffer asked for is too large");
    const int rate = web_audio_open(record->rate, record->channels, callback_frames_for(record->frames));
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
    web_audio_start();
    return 1;
}

// The callback runs on this same thread, so none runs while this does.
PLUG_API int32_t PLUG_STOP(void) {
    web_audio_stop();
    return 1;
}

PLUG_API int32_t PLUG_EXIT(void) {
    web_audio_close();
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

