// SPDX-License-Identifier: Zlib
// Every refusal of every exported function gives its own reason through
// SNX_GET_LASTERROR, replacing whatever an earlier call left there. The
// table below has a row per refusal; a function that never refuses is named
// in kNeverRefuses. A new SNX_ function must appear in one of the two, or
// the coverage test fails.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "fake_plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_last_error.h"
#include "sound/snx_sounds.h"
#include "support/build_folder.h"
#include "support/exports.h"

namespace {

using fake::device;

// What the engine holds when a row's call is made.
enum class State {
    // enter() has already set the plug-in path to the fake one, so an SNX_INIT row gets as far as
    // the fake device unless it changes the path itself, as the "nowhere/" row does.
    Uninitialised,  // nothing: SNX_INIT not called
    // The device starts with its default answers. A row that needs the plug-in to fail changes a
    // field of `device` itself, such as device.stop = 0, just before the refused call.
    Initialised,    // SNX_INIT on the fake plug-in
    // Only one wave and one sound exist, so rows use numbers such as 5, 7 and 99 as invalid
    // handles. The SNX_QUEUE_SOUND row about a kept handle passes a literal 1 for the sound its
    // SNX_PLAY_WAVE has just started, so it depends on the handles a fresh engine gives out.
    Sound,          // initialised, with a wave (g_wave) and a stopped sound (g_sound)
    // The stream has no callback routine and has not been started. The row for "already started"
    // therefore plays it once itself, and the second SNX_PLAY_MP3STREAM is the call under test.
    Stream,         // initialised, with a created, unplayed stream
};

// These are globals because the rows are lambdas without captures, which is what lets them convert
// to the plain function pointer in Refusal. enter() sets both handles back to -1 before each row
// and fills them only for State::Sound.
int32_t g_wave = -1;
int32_t g_sound = -1;
// The path of the file the fixture's SetUp writes. Rows read it when they are called, not when the
// table is built, so it may still be empty at that point.
std::string g_stream_file;

// A marker that must be gone after the refused call. It must not contain the reason of any row, or
// a function that left no text of its own would pass the search for that reason.
constexpr const char* kStale = "stale text of an earlier call";
// The test calls this before each row. A row calls it again when steps of its own come first, as
// in the SNX_START row that stops the engine beforehand, so that text from those steps cannot be
// taken for the refusal's.
void stale() { snx_error("%s", kStale); }

// A real, non-null routine for the rows that set a callback. With nothing wrong in this argument,
// the refusal has to come from the handle, the missing stream or the missing initialisation.
void quiet(int16_t*, int32_t, int32_t) {}
// The bus form of the same routine; its extra pointer is the user argument that
// SNX_SET_BUSCALLBACK takes after the routine.
void quiet_bus(int16_t*, int32_t, int32_t, void*) {}

// One row of the table. The rows do not depend on each other, since enter() rebuilds the engine
// and the fake device before each one, so a row can be added at any place.
struct Refusal {
    // Used for the failure trace and as the key of the coverage test, so it must be spelled
    // exactly like the exported symbol. It should name the function whose refusal is checked, not
    // one called in a preparing step.
    const char* function;
    State state;
    // A plain function pointer, so the lambda cannot capture and reaches its data through the
    // globals above. Its last call is the refused one, and its result must be 0. Results of
    // preparing steps, such as SNX_CREATE_BUS(&b), are not checked here, so a failing step shows
    // up only as a wrong reason.
    int32_t (*call)();  // makes the refused call (after any steps of its own, then stale())
    // Compared by substring, so a row may give just the part that matters, such as "band -1 does
    // not exist". An empty string would match any text and check nothing. When a call has two
    // faults, this names the one that must be reported first.
    const char* reason; // part of the text SNX_GET_LASTERROR must give
};

// Expected from functions that need the engine before anything else. Some functions check their
// pointer first, even without an engine: SNX_GET_MAXCHANNELS(nullptr) must complain of the NULL in
// State::Uninitialised.
const char* const kUninitialised = "not initialised: SNX_INIT has not succeeded";
// Also the expected answer without any engine: the SNX_GET_STREAMPAN row runs in
// State::Uninitialised and wants this text, not the one above.
const char* const kNoStream = "no stream: SNX_CREATE_MP3STREAM has not succeeded";

// Valid places for results, so that a row testing a bad handle has no second fault in its out
// pointer.
float f_out;
double d_out;
// Serves as input too: the SNX_DESTROY_WAVE and SNX_DESTROY_SOUND rows store a handle here first.
// It is not reset between rows, so a row that reads it must set it itself.
int32_t i_out;
// Receives the sample pointer in the SNX_CREATE_WAVE rows and in enter(), which does not use the
// samples and so leaves them unwritten.
int16_t* samples_out;

// Some rows hold two faults to fix the order of the checks. SNX_CROSSFADE_SOUNDS with handle 99
// and a NAN duration must name the handle; with one sound twice and NAN it must name the duration,
// before the complaint about fading into itself. Other rows rest on arithmetic: 4097 bytes leave 1
// over after whole 4-byte frames, one mono 16-bit frame is 2 bytes and so below 4, and a 30000 Hz
// band is reported at 22049 Hz, which is 44100 / 2 - 1.
const Refusal kRefusals[] = {
    // ------------------------------------------------ lifecycle, settings
    {"SNX_INIT", State::Uninitialised, [] { SNX_SET_PLUGPATH("nowhere/"); stale(); return SNX_INIT(44100, 2, 3, 512, -1); },
     "no output plug-in found: nowhere/plug-mm.so"},
    {"SNX_INIT", State::Uninitialised, [] { device.init = 0; return SNX_INIT(44100, 2, 3, 512, -1); },
     "fake/plug-mm.so: could not open the device: fake error"},
    {"SNX_INIT", State::Uninitialised, [] { device.force_buffersize = 4097; return SNX_INIT(44100, 2, 3, 512, -1); },
     "device buffer of 4097 bytes is not a whole number of 4-byte frames"},
    {"SNX_INIT", State::Uninitialised, [] { return SNX_INIT(44100, 1, 3, 1, -1); },
     "device buffer of 2 bytes: at least 4 are needed"},
    {"SNX_INIT", State::Uninitialised, [] { device.start = 0; return SNX_INIT(44100, 2, 3, 512, -1); },
     "fake/plug-mm.so: the plug-in did not start: fake error"},
    {"SNX_START", State::Uninitialised, [] { return SNX_START(); }, kUninitialised},
    {"SNX_START", State::Initialised, [] { SNX_STOP(); device.start = 0; stale(); return SNX_START(); },
     "the plug-in did not start: fake error"},
    {"SNX_STOP", State::Initialised, [] { device.stop = 0; return SNX_STOP(); }, "the plug-in did not stop: fake error"},
    {"SNX_GET_MAXCHANNELS", State::Uninitialised, [] { return SNX_GET_MAXCHANNELS(nullptr); },
     "SNX_GET_MAXCHANNELS: out is NULL"},
    {"SNX_SET_MASTERVOLUME", State::Uninitialised, [] { return SNX_SET_MASTERVOLUME(1.0f); }, kUninitialised},
    {"SNX_GET_MASTERVOLUME", State::Uninitialised, [] { return SNX_GET_MASTERVOLUME(&f_out); }, kUninitialised},
    {"SNX_GET_MASTERVOLUME", State::Initialised, [] { return SNX_GET_MASTERVOLUME(nullptr); },
     "SNX_GET_MASTERVOLUME: out is NULL"},

    // ------------------------------------------------------------ waves
    {"SNX_CREATE_WAVE", State::Initialised, [] { return SNX_CREATE_WAVE(10, nullptr, &samples_out); },
     "SNX_CREATE_WAVE: wave or samples is NULL"},
    {"SNX_CREATE_WAVE", State::Uninitialised, [] { return SNX_CREATE_WAVE(10, &i_out, &samples_out); }, kUninitialised},
    {"SNX_CREATE_WAVE", State::Initialised, [] { return SNX_CREATE_WAVE(0, &i_out, &samples_out); },
     "wave length 0 frames: at least 1 needed"},
    {"SNX_LOAD_WAVFILE", State::Initialised, [] { return SNX_LOAD_WAVFILE("any.wav", nullptr); },
     "SNX_LOAD_WAVFILE: wave is NULL"},
    {"SNX_LOAD_WAVFILE", State::Uninitialised, [] { return SNX_LOAD_WAVFILE("any.wav", &i_out); }, kUninitialised},
    {"SNX_LOAD_WAVFILE", State::Initialised, [] { return SNX_LOAD_WAVFILE("refusals-missing.wav", &i_out); },
     "refusals-missing.wav"},
    {"SNX_DESTROY_WAVE", State::Sound, [] { return SNX_DESTROY_WAVE(nullptr); }, "SNX_DESTROY_WAVE: wave is NULL"},
    {"SNX_DESTROY_WAVE", State::Sound, [] { i_out = 7; return SNX_DESTROY_WAVE(&i_out); }, "invalid wave handle 7"},
    {"SNX_DESTROY_WAVE", State::Uninitialised, [] { i_out = 0; return SNX_DESTROY_WAVE(&i_out); }, kUninitialised},
    {"SNX_LOAD_MP3FILE", State::Initialised, [] { return SNX_LOAD_MP3FILE("any.mp3", nullptr, nullptr); },
     "SNX_LOAD_MP3FILE: wave is NULL"},
    {"SNX_LOAD_MP3FILE", State::Uninitialised, [] { return SNX_LOAD_MP3FILE("any.mp3", &i_out, nullptr); },
     kUninitialised},
    {"SNX_LOAD_MP3FILE", State::Initialised, [] { return SNX_LOAD_MP3FILE("refusals-missing.mp3", &i_out, nullptr); },
     "refusals-missing.mp3"},
    {"SNX_LOAD_WAVMEMORY", State::Initialised, [] { return SNX_LOAD_WAVMEMORY("RIFF", 4, nullptr); },
     "SNX_LOAD_WAVMEMORY: wave is NULL"},
    {"SNX_LOAD_WAVMEMORY", State::Uninitialised, [] { return SNX_LOAD_WAVMEMORY("RIFF", 4, &i_out); }, kUninitialised},
    {"SNX_LOAD_WAVMEMORY", State::Initialised, [] { return SNX_LOAD_WAVMEMORY("RIFF", -4, &i_out); },
     "SNX_LOAD_WAVMEMORY: size -4 is negative"},
    {"SNX_LOAD_WAVMEMORY", State::Initialised, [] { return SNX_LOAD_WAVMEMORY(nullptr, 4, &i_out); },
     "SNX_LOAD_WAVMEMORY: data is NULL"},
    {"SNX_LOAD_WAVMEMORY", State::Initialised, [] { return SNX_LOAD_WAVMEMORY("RIFF", 4, &i_out); },
     "WAV in memory: too short for a WAV file"},
    {"SNX_LOAD_MP3MEMORY", State::Initialised, [] { return SNX_LOAD_MP3MEMORY("ID3", 3, nullptr); },
     "SNX_LOAD_MP3MEMORY: wave is NULL"},
    {"SNX_LOAD_MP3MEMORY", State::Uninitialised, [] { return SNX_LOAD_MP3MEMORY("ID3", 3, &i_out); }, kUninitialised},
    {"SNX_LOAD_MP3MEMORY", State::Initialised, [] { return SNX_LOAD_MP3MEMORY("ID3", 0, &i_out); },
     "MP3 in memory: empty (size 0)"},
    {"SNX_LOAD_MP3MEMORY", State::Initialised, [] { return SNX_LOAD_MP3MEMORY("no audio here", 13, &i_out); },
     "MP3 in memory: no MP3 audio found"},
    {"SNX_LOAD_FILE", State::Initialised, [] { return SNX_LOAD_FILE("x.ogg", nullptr); }, "SNX_LOAD_FILE: wave is NULL"},
    {"SNX_LOAD_FILE", State::Uninitialised, [] { return SNX_LOAD_FILE("x.ogg", &i_out); }, kUninitialised},
    {"SNX_LOAD_FILE", State::Initialised, [] { return SNX_LOAD_FILE(nullptr, &i_out); }, "SNX_LOAD_FILE: no file name"},
    {"SNX_LOAD_FILE", State::Initialised, [] { return SNX_LOAD_FILE("no/such/file.ogg", &i_out); },
     "no/such/file.ogg: No such file or directory"},
    {"SNX_LOAD_MEMORY", State::Initialised, [] { return SNX_LOAD_MEMORY("OggS", 4, nullptr); },
     "SNX_LOAD_MEMORY: wave is NULL"},
    {"SNX_LOAD_MEMORY", State::Uninitialised, [] { return SNX_LOAD_MEMORY("OggS", 4, &i_out); }, kUninitialised},
    {"SNX_LOAD_MEMORY", State::Initialised, [] { return SNX_LOAD_MEMORY("OggS", -4, &i_out); },
     "SNX_LOAD_MEMORY: size -4 is negative"},
    {"SNX_LOAD_MEMORY", State::Initialised, [] { return SNX_LOAD_MEMORY(nullptr, 4, &i_out); },
     "SNX_LOAD_MEMORY: data is NULL"},
    {"SNX_LOAD_MEMORY", State::Initialised, [] { return SNX_LOAD_MEMORY("no sound here", 13, &i_out); },
     "data in memory: not a format this build reads"},
    {"SNX_LOAD_MEMORY", State::Initialised, [] { return SNX_LOAD_MEMORY("fLaC\0\0\0\0", 8, &i_out); },
     "data in memory: not a readable FLAC stream"},

    // ------------------------------------------------------------ sounds
    {"SNX_PLAY_WAVE", State::Uninitialised, [] { return SNX_PLAY_WAVE(0, 1, 1, 1, 0, nullptr); }, kUninitialised},
    {"SNX_PLAY_WAVE", State::Sound, [] { return SNX_PLAY_WAVE(5, 1, 1, 1, 0, nullptr); }, "invalid wave handle 5"},
    {"SNX_CREATE_SOUND", State::Sound, [] { return SNX_CREATE_SOUND(5, &i_out); }, "invalid wave handle 5"},
    {"SNX_CREATE_SOUND", State::Sound, [] { return SNX_CREATE_SOUND(g_wave, nullptr); }, "SNX_CREATE_SOUND: out is NULL"},
    {"SNX_PLAY_SOUND", State::Uninitialised, [] { return SNX_PLAY_SOUND(0, 1); }, kUninitialised},
    {"SNX_PLAY_SOUND", State::Sound, [] { return SNX_PLAY_SOUND(99, 1); }, "invalid sound handle 99"},
    {"SNX_DESTROY_SOUND", State::Sound, [] { return SNX_DESTROY_SOUND(nullptr); }, "SNX_DESTROY_SOUND: sound is NULL"},
    {"SNX_DESTROY_SOUND", State::Sound, [] { i_out = -1; return SNX_DESTROY_SOUND(&i_out); }, "invalid sound handle -1"},
    {"SNX_SET_SOUNDSPEED", State::Sound, [] { return SNX_SET_SOUNDSPEED(99, 1); }, "invalid sound handle 99"},
    {"SNX_SET_SOUNDVOLUME", State::Sound, [] { return SNX_SET_SOUNDVOLUME(99, 1); }, "invalid sound handle 99"},
    {"SNX_SET_SOUNDPAN", State::Sound, [] { return SNX_SET_SOUNDPAN(99, 0); }, "invalid sound handle 99"},
    {"SNX_SET_SOUNDLOOPS", State::Sound, [] { return SNX_SET_SOUNDLOOPS(99, 1); }, "invalid sound handle 99"},
    {"SNX_SET_SOUNDMUTED", State::Sound, [] { return SNX_SET_SOUNDMUTED(99, 1); }, "invalid sound handle 99"},
    {"SNX_SET_SOUNDPAUSED", State::Uninitialised, [] { return SNX_SET_SOUNDPAUSED(0, 1); }, kUninitialised},
    {"SNX_GET_SOUNDSPEED", State::Sound, [] { return SNX_GET_SOUNDSPEED(99, &f_out); }, "invalid sound handle 99"},
    {"SNX_GET_SOUNDSPEED", State::Sound, [] { return SNX_GET_SOUNDSPEED(g_sound, nullptr); },
     "SNX_GET_SOUNDSPEED: out is NULL"},
    {"SNX_GET_SOUNDVOLUME", State::Sound, [] { return SNX_GET_SOUNDVOLUME(g_sound, nullptr); },
     "SNX_GET_SOUNDVOLUME: out is NULL"},
    {"SNX_GET_SOUNDPAN", State::Sound, [] { return SNX_GET_SOUNDPAN(g_sound, nullptr); }, "SNX_GET_SOUNDPAN: out is NULL"},
    {"SNX_GET_SOUNDLOOPS", State::Sound, [] { return SNX_GET_SOUNDLOOPS(99, &i_out); }, "invalid sound handle 99"},
    {"SNX_GET_SOUNDLOOPS", State::Sound, [] { return SNX_GET_SOUNDLOOPS(g_sound, nullptr); },
     "SNX_GET_SOUNDLOOPS: out is NULL"},
    {"SNX_GET_SOUNDMUTED", State::Sound, [] { return SNX_GET_SOUNDMUTED(g_sound, nullptr); },
     "SNX_GET_SOUNDMUTED: out is NULL"},
    {"SNX_GET_SOUNDPAUSED", State::Sound, [] { return SNX_GET_SOUNDPAUSED(g_sound, nullptr); },
     "SNX_GET_SOUNDPAUSED: out is NULL"},
    {"SNX_GET_SOUNDPOINTERS", State::Sound,
     [] { return SNX_GET_SOUNDPOINTERS(99, nullptr, nullptr, nullptr, nullptr, nullptr); }, "invalid sound handle 99"},
    {"SNX_SET_SOUNDCALLBACK", State::Sound, [] { return SNX_SET_SOUNDCALLBACK(99, quiet); }, "invalid sound handle 99"},
    {"SNX_ENABLE_SOUNDCALLBACK", State::Sound, [] { return SNX_ENABLE_SOUNDCALLBACK(99); }, "invalid sound handle 99"},
    {"SNX_ENABLE_SOUNDCALLBACK", State::Sound, [] { return SNX_ENABLE_SOUNDCALLBACK(g_sound); },
     "has no callback routine"},
    {"SNX_DISABLE_SOUNDCALLBACK", State::Sound, [] { return SNX_DISABLE_SOUNDCALLBACK(g_sound); },
     "has no callback routine"},
    {"SNX_SET_MASTERCALLBACK", State::Uninitialised, [] { return SNX_SET_MASTERCALLBACK(quiet); }, kUninitialised},
    {"SNX_ENABLE_MASTERCALLBACK", State::Uninitialised, [] { return SNX_ENABLE_MASTERCALLBACK(); }, kUninitialised},
    {"SNX_DISABLE_MASTERCALLBACK", State::Uninitialised, [] { return SNX_DISABLE_MASTERCALLBACK(); }, kUninitialised},
    {"SNX_DISABLE_MASTERCALLBACK", State::Initialised, [] { return SNX_DISABLE_MASTERCALLBACK(); },
     "no master callback routine is set"},

    // ------------------------------------------ control of each sound (ours)
    {"SNX_IS_SOUNDPLAYING", State::Sound, [] { return SNX_IS_SOUNDPLAYING(99, &i_out); }, "invalid sound handle 99"},
    {"SNX_IS_SOUNDPLAYING", State::Uninitialised, [] { return SNX_IS_SOUNDPLAYING(0, &i_out); }, kUninitialised},
    {"SNX_IS_SOUNDPLAYING", State::Sound, [] { return SNX_IS_SOUNDPLAYING(g_sound, nullptr); },
     "SNX_IS_SOUNDPLAYING: out is NULL"},
    {"SNX_SET_SOUNDENDCALLBACK", State::Sound, [] { return SNX_SET_SOUNDENDCALLBACK(99, nullptr, nullptr); },
     "invalid sound handle 99"},
    {"SNX_STOP_SOUND", State::Sound, [] { return SNX_STOP_SOUND(99); }, "invalid sound handle 99"},
    {"SNX_STOP_SOUND", State::Uninitialised, [] { return SNX_STOP_SOUND(0); }, kUninitialised},
    {"SNX_FADE_SOUND", State::Sound, [] { return SNX_FADE_SOUND(99, 0.0f, 10.0f, 1); }, "invalid sound handle 99"},
    {"SNX_OPEN_STREAM", State::Uninitialised, [] { return SNX_OPEN_STREAM("any.ogg", &i_out); }, kUninitialised},
    {"SNX_OPEN_STREAM", State::Initialised, [] { return SNX_OPEN_STREAM("any.ogg", nullptr); },
     "SNX_OPEN_STREAM: sound is NULL"},
    {"SNX_OPEN_STREAM", State::Initialised, [] { return SNX_OPEN_STREAM(nullptr, &i_out); },
     "SNX_OPEN_STREAM: filename is NULL"},
    {"SNX_OPEN_STREAM", State::Initialised, [] { return SNX_OPEN_STREAM("refusals-missing.ogg", &i_out); },
     "refusals-missing.ogg"},
    {"SNX_OPEN_STREAMMEMORY", State::Uninitialised, [] { return SNX_OPEN_STREAMMEMORY("OggS", 4, &i_out); },
     kUninitialised},
    {"SNX_OPEN_STREAMMEMORY", State::Initialised, [] { return SNX_OPEN_STREAMMEMORY(nullptr, 4, &i_out); },
     "SNX_OPEN_STREAMMEMORY: data is NULL"},
    {"SNX_OPEN_STREAMMEMORY", State::Initialised, [] { return SNX_OPEN_STREAMMEMORY("OggS", 0, &i_out); },
     "SNX_OPEN_STREAMMEMORY: size 0 is below 1"},
    {"SNX_OPEN_STREAMMEMORY", State::Initialised, [] { return SNX_OPEN_STREAMMEMORY("OggS", 4, nullptr); },
     "SNX_OPEN_STREAMMEMORY: sound is NULL"},
    {"SNX_SEEK_SOUND", State::Sound, [] { return SNX_SEEK_SOUND(99, 0.0); }, "invalid sound handle 99"},
    {"SNX_SEEK_SOUND", State::Sound, [] { return SNX_SEEK_SOUND(g_sound, -1.0); }, "seconds must be 0 or more"},
    {"SNX_SEEK_SOUND", State::Sound, [] { return SNX_SEEK_SOUND(g_sound, 5.0); }, "the sound is "},
    {"SNX_GET_SOUNDLENGTH", State::Sound, [] { return SNX_GET_SOUNDLENGTH(99, &d_out); }, "invalid sound handle 99"},
    {"SNX_GET_SOUNDLENGTH", State::Sound, [] { return SNX_GET_SOUNDLENGTH(g_sound, nullptr); },
     "SNX_GET_SOUNDLENGTH: seconds is NULL"},
    {"SNX_GET_STREAMUNDERRUNS", State::Sound, [] { return SNX_GET_STREAMUNDERRUNS(g_sound, &i_out); },
     "is not a stream"},
    {"SNX_GET_STREAMUNDERRUNS", State::Sound, [] { return SNX_GET_STREAMUNDERRUNS(g_sound, nullptr); },
     "SNX_GET_STREAMUNDERRUNS: frames is NULL"},
    {"SNX_GET_STREAMERROR", State::Sound, [] { char t[8]; return SNX_GET_STREAMERROR(g_sound, t, sizeof t); },
     "is not a stream"},
    {"SNX_GET_STREAMERROR", State::Sound, [] { return SNX_GET_STREAMERROR(g_sound, nullptr, 8); },
     "no room for the text"},
    {"SNX_FADE_SOUND", State::Sound, [] { return SNX_FADE_SOUND(g_sound, 0.0f, NAN, 1); },
     "fade of nan ms: the duration must be 0 ... 3600000 ms (one hour)"},
    {"SNX_FADE_SOUND", State::Sound, [] { return SNX_FADE_SOUND(g_sound, 0.0f, -1.0f, 0); }, "fade of -1 ms"},
    {"SNX_FADE_SOUND", State::Sound, [] { return SNX_FADE_SOUND(g_sound, 0.0f, 4e6f, 0); }, "fade of 4e+06 ms"},
    {"SNX_FADE_SOUNDCURVE", State::Sound, [] { return SNX_FADE_SOUNDCURVE(99, 0.0f, 10.0f, 1, 0); },
     "invalid sound handle 99"},
    {"SNX_FADE_SOUNDCURVE", State::Sound, [] { return SNX_FADE_SOUNDCURVE(g_sound, 0.0f, 10.0f, 1, 3); },
     "SNX_FADE_SOUNDCURVE: curve 3 is not SNX_FADE_LINEAR, SNX_FADE_EQUALPOWER or SNX_FADE_EXPONENTIAL"},
    {"SNX_FADE_SOUNDCURVE", State::Sound, [] { return SNX_FADE_SOUNDCURVE(g_sound, 0.0f, -1.0f, 1, 1); },
     "fade of -1 ms"},
    {"SNX_CROSSFADE_SOUNDS", State::Sound, [] { return SNX_CROSSFADE_SOUNDS(g_sound, 99, 1, 1.0f, 10.0f, 1); },
     "invalid sound handle 99"},
    {"SNX_CROSSFADE_SOUNDS", State::Sound, [] { return SNX_CROSSFADE_SOUNDS(99, g_sound, 1, 1.0f, 10.0f, 1); },
     "invalid sound handle 99"},
    {"SNX_CROSSFADE_SOUNDS", State::Sound, [] { return SNX_CROSSFADE_SOUNDS(g_sound, g_sound, 1, 1.0f, 10.0f, 1); },
     "SNX_CROSSFADE_SOUNDS: a sound cannot cross-fade into itself"},
    {"SNX_CROSSFADE_SOUNDS", State::Sound, [] { return SNX_CROSSFADE_SOUNDS(g_sound, 99, 1, 1.0f, NAN, 1); },
     "invalid sound handle 99"},
    {"SNX_CROSSFADE_SOUNDS", State::Sound, [] { return SNX_CROSSFADE_SOUNDS(g_sound, g_sound, 1, 1.0f, NAN, 1); },
     "fade of nan ms"},
    {"SNX_CROSSFADE_SOUNDS", State::Sound, [] { return SNX_CROSSFADE_SOUNDS(g_sound, g_sound, 1, 1.0f, 9.0f, -1); },
     "SNX_CROSSFADE_SOUNDS: curve -1 is not"},
    {"SNX_GET_SMOOTHING", State::Uninitialised, [] { return SNX_GET_SMOOTHING(nullptr); },
     "SNX_GET_SMOOTHING: out is NULL"},

    // ----------------------------------------------------------- devices (ours)
    {"SNX_GET_DEVICECOUNT", State::Uninitialised, [] { return SNX_GET_DEVICECOUNT(nullptr); },
     "SNX_GET_DEVICECOUNT: count is NULL"},
    {"SNX_GET_DEVICENAME", State::Uninitialised, [] { return SNX_GET_DEVICENAME(0, nullptr, 8); },
     "SNX_GET_DEVICENAME: name is NULL"},
    {"SNX_GET_DEVICENAME", State::Initialised, [] { char n[8]; return SNX_GET_DEVICENAME(0, n, 0); },
     "size 0: at least 1 byte is needed"},
    {"SNX_GET_DEVICENAME", State::Initialised, [] { char n[8]; return SNX_GET_DEVICENAME(1, n, 8); },
     "device 1: the plug-in offers devices 0 ... 0"},

    // ------------------------------------------------------------ buses (ours)
    {"SNX_CREATE_BUS", State::Uninitialised, [] { return SNX_CREATE_BUS(nullptr); }, "SNX_CREATE_BUS: bus is NULL"},
    {"SNX_DESTROY_BUS", State::Initialised, [] { return SNX_DESTROY_BUS(7); }, "invalid bus handle 7"},
    {"SNX_DESTROY_BUS", State::Initialised, [] { return SNX_DESTROY_BUS(0); }, "bus 0 is the master"},
    {"SNX_SET_SOUNDBUS", State::Sound, [] { return SNX_SET_SOUNDBUS(g_sound, 7); }, "invalid bus handle 7"},
    {"SNX_SET_SOUNDBUS", State::Sound, [] { return SNX_SET_SOUNDBUS(99, 0); }, "invalid sound handle 99"},
    {"SNX_SET_BUSPARENT", State::Initialised, [] { return SNX_SET_BUSPARENT(7, 0); }, "invalid bus handle 7"},
    {"SNX_SET_BUSPARENT", State::Initialised, [] { int32_t b; SNX_CREATE_BUS(&b); return SNX_SET_BUSPARENT(b, 9); },
     "invalid parent bus handle 9"},
    {"SNX_SET_BUSPARENT", State::Initialised, [] { int32_t b; SNX_CREATE_BUS(&b); return SNX_SET_BUSPARENT(b, b); },
     "a bus cannot be its own ancestor"},
    {"SNX_SET_BUSVOLUME", State::Initialised, [] { return SNX_SET_BUSVOLUME(7, 1.0f); }, "invalid bus handle 7"},
    {"SNX_GET_BUSVOLUME", State::Initialised, [] { return SNX_GET_BUSVOLUME(7, &f_out); }, "invalid bus handle 7"},
    {"SNX_GET_BUSVOLUME", State::Initialised, [] { int32_t b; SNX_CREATE_BUS(&b); return SNX_GET_BUSVOLUME(b, nullptr); },
     "SNX_GET_BUSVOLUME: volume is NULL"},
    {"SNX_FADE_BUS", State::Initialised, [] { return SNX_FADE_BUS(7, 0.0f, 10.0f, 0); }, "invalid bus handle 7"},
    {"SNX_FADE_BUS", State::Initialised, [] { int32_t b; SNX_CREATE_BUS(&b); return SNX_FADE_BUS(b, 0.0f, -1.0f, 0); },
     "fade of -1 ms"},
    {"SNX_SET_BUSPAUSED", State::Initialised, [] { return SNX_SET_BUSPAUSED(7, 1); }, "invalid bus handle 7"},
    {"SNX_SET_BUSMUTED", State::Initialised, [] { return SNX_SET_BUSMUTED(7, 1); }, "invalid bus handle 7"},
    {"SNX_SET_BUSCALLBACK", State::Initialised, [] { return SNX_SET_BUSCALLBACK(7, nullptr, nullptr); },
     "invalid bus handle 7"},
    {"SNX_SET_BUSCALLBACK", State::Uninitialised,
     [] { int32_t b; SNX_CREATE_BUS(&b); return SNX_SET_BUSCALLBACK(b, quiet_bus, nullptr); }, kUninitialised},
    {"SNX_PLAY_SOUNDAT", State::Sound, [] { return SNX_PLAY_SOUNDAT(99, 1, 1000); }, "invalid sound handle 99"},
    {"SNX_QUEUE_SOUND", State::Sound, [] { return SNX_QUEUE_SOUND(99, -1); }, "invalid sound handle 99"},
    {"SNX_QUEUE_SOUND", State::Sound, [] { return SNX_QUEUE_SOUND(g_sound, g_sound); }, "cannot follow itself"},
    {"SNX_QUEUE_SOUND", State::Sound, [] { return SNX_QUEUE_SOUND(g_sound, 99); }, "invalid sound handle 99"},
    {"SNX_QUEUE_SOUND", State::Sound,
     [] { SNX_PLAY_WAVE(g_wave, 1, 1.0f, 1.0f, 0.0f, nullptr); return SNX_QUEUE_SOUND(g_sound, 1); },
     "queue a sound whose handle is kept"},
    {"SNX_SET_SOUNDPRIORITY", State::Sound, [] { return SNX_SET_SOUNDPRIORITY(99, 1); }, "invalid sound handle 99"},
    {"SNX_GET_SOUNDPRIORITY", State::Sound, [] { return SNX_GET_SOUNDPRIORITY(99, &i_out); }, "invalid sound handle 99"},
    {"SNX_GET_SOUNDPRIORITY", State::Sound, [] { return SNX_GET_SOUNDPRIORITY(g_sound, nullptr); },
     "SNX_GET_SOUNDPRIORITY: out is NULL"},

    // ------------------------------------------------------------ stream
    {"SNX_CREATE_MP3STREAM", State::Uninitialised, [] { return SNX_CREATE_MP3STREAM("any.mp3"); }, kUninitialised},
    {"SNX_CREATE_MP3STREAM", State::Initialised, [] { return SNX_CREATE_MP3STREAM(nullptr); },
     "SNX_CREATE_MP3STREAM: filename is NULL"},
    {"SNX_CREATE_MP3STREAM", State::Initialised, [] { return SNX_CREATE_MP3STREAM("refusals-missing.mp3"); },
     "refusals-missing.mp3"},
    {"SNX_CREATE_MP3STREAM", State::Stream, [] { return SNX_CREATE_MP3STREAM(g_stream_file.c_str()); },
     "a stream is already open"},
    {"SNX_PLAY_MP3STREAM", State::Initialised, [] { return SNX_PLAY_MP3STREAM(1, 0); }, kNoStream},
    {"SNX_PLAY_MP3STREAM", State::Stream, [] { SNX_PLAY_MP3STREAM(1, 0); stale(); return SNX_PLAY_MP3STREAM(1, 0); },
     "the stream was already started"},
    {"SNX_GET_STREAMBUFFER", State::Initialised,
     [] { int16_t* b; int32_t c, f; return SNX_GET_STREAMBUFFER(&b, &c, &f); }, kNoStream},
    {"SNX_GET_STREAMBUFFER", State::Stream, [] { int32_t c, f; return SNX_GET_STREAMBUFFER(nullptr, &c, &f); },
     "SNX_GET_STREAMBUFFER: buffer is NULL"},
    {"SNX_GET_STREAMBUFFER", State::Stream, [] { int16_t* b; int32_t c; return SNX_GET_STREAMBUFFER(&b, &c, nullptr); },
     "SNX_GET_STREAMBUFFER: frames is NULL"},
    {"SNX_SET_STREAMVOLUME", State::Initialised, [] { return SNX_SET_STREAMVOLUME(1); }, kNoStream},
    {"SNX_GET_STREAMVOLUME", State::Initialised, [] { return SNX_GET_STREAMVOLUME(&f_out); }, kNoStream},
    {"SNX_GET_STREAMVOLUME", State::Stream, [] { return SNX_GET_STREAMVOLUME(nullptr); },
     "SNX_GET_STREAMVOLUME: out is NULL"},
    {"SNX_SET_STREAMPAN", State::Initialised, [] { return SNX_SET_STREAMPAN(0); }, kNoStream},
    {"SNX_GET_STREAMPAN", State::Uninitialised, [] { return SNX_GET_STREAMPAN(&f_out); }, kNoStream},
    {"SNX_GET_STREAMPAN", State::Stream, [] { return SNX_GET_STREAMPAN(nullptr); }, "SNX_GET_STREAMPAN: out is NULL"},
    {"SNX_SET_STREAMCALLBACK", State::Initialised, [] { return SNX_SET_STREAMCALLBACK(quiet); }, kNoStream},
    {"SNX_ENABLE_STREAMCALLBACK", State::Initialised, [] { return SNX_ENABLE_STREAMCALLBACK(); }, kNoStream},
    {"SNX_ENABLE_STREAMCALLBACK", State::Stream, [] { return SNX_ENABLE_STREAMCALLBACK(); },
     "the stream has no callback routine"},
    {"SNX_DISABLE_STREAMCALLBACK", State::Initialised, [] { return SNX_DISABLE_STREAMCALLBACK(); }, kNoStream},
    {"SNX_DISABLE_STREAMCALLBACK", State::Stream, [] { return SNX_DISABLE_STREAMCALLBACK(); },
     "the stream has no callback routine"},

    // ------------------------------------------------ master equaliser
    {"SNX_SET_MASTERFILTER", State::Uninitialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 6, 1, 1); },
     kUninitialised},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(10, 1000, 6, 1, 1); },
     "SNX_SET_MASTERFILTER: band 10 does not exist (0 ... 9)"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(-1, 1000, 6, 1, 1); },
     "band -1 does not exist"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, NAN, 1, 1); },
     "SNX_SET_MASTERFILTER: gain nan dB is outside -120 ... 120 dB"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, -INFINITY, 1, 1); },
     "gain -inf dB is outside"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 1e30f, 1, 1); },
     "gain 1e+30 dB is outside"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 120.5f, 1, 1); },
     "gain 120.5 dB is outside"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 6, NAN, 1); },
     "SNX_SET_MASTERFILTER: bandwidth nan octaves is not a finite number above 0"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 6, 0, 1); },
     "bandwidth 0 octaves"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 6, -1, 1); },
     "bandwidth -1 octaves"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 1000, 6, INFINITY, 1); },
     "bandwidth inf octaves"},
    {"SNX_SET_MASTERFILTER", State::Initialised, [] { return SNX_SET_MASTERFILTER(0, 30000, 6, 3, 1); },
     "a band of 3 octaves around 22049 Hz cannot be designed at 44100 Hz"},
    {"SNX_ENABLE_MASTERFILTER", State::Uninitialised, [] { return SNX_ENABLE_MASTERFILTER(0); }, kUninitialised},
    {"SNX_ENABLE_MASTERFILTER", State::Initialised, [] { return SNX_ENABLE_MASTERFILTER(10); },
     "SNX_ENABLE_MASTERFILTER: band 10 does not exist"},
    {"SNX_DISABLE_MASTERFILTER", State::Initialised, [] { return SNX_DISABLE_MASTERFILTER(-3); },
     "SNX_DISABLE_MASTERFILTER: band -3 does not exist"},

    // --------------------------------------------------------- quality
    {"SNX_SET_RESAMPLER", State::Uninitialised, [] { return SNX_SET_RESAMPLER(3); },
     "SNX_SET_RESAMPLER: mode 3 is not SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR or SNX_RESAMPLE_CUBIC"},
    {"SNX_SET_RESAMPLER", State::Initialised, [] { return SNX_SET_RESAMPLER(-1); },
     "SNX_SET_RESAMPLER: mode -1 is not"},
    {"SNX_GET_RESAMPLER", State::Uninitialised, [] { return SNX_GET_RESAMPLER(nullptr); },
     "SNX_GET_RESAMPLER: out is NULL"},
    {"SNX_SET_LOADCONVERTER", State::Initialised, [] { return SNX_SET_LOADCONVERTER(1000); },
     "SNX_SET_LOADCONVERTER: mode 1000 is not SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR or SNX_RESAMPLE_CUBIC"},
    {"SNX_GET_LOADCONVERTER", State::Initialised, [] { return SNX_GET_LOADCONVERTER(nullptr); },
     "SNX_GET_LOADCONVERTER: out is NULL"},
    {"SNX_SET_PANLAW", State::Uninitialised, [] { return SNX_SET_PANLAW(2); },
     "SNX_SET_PANLAW: law 2 is not SNX_PAN_LINEAR or SNX_PAN_CONSTANT_POWER"},
    {"SNX_GET_PANLAW", State::Initialised, [] { return SNX_GET_PANLAW(nullptr); }, "SNX_GET_PANLAW: out is NULL"},
};

// Exported functions whose result is a value, not a refusal.
const std::set<std::string> kNeverRefuses = {
    "SNX_EXIT", "SNX_SET_PLUGPATH", "SNX_GET_PLUGPATH", "SNX_SET_MAXCHANNELS", "SNX_GET_NUMOFPLUGOUTS",
    "SNX_GET_PLUGERROR", "SNX_GET_PLUGNAME", "SNX_GET_PLUGDEVICE", "SNX_GET_PLUGBUFFERSIZE", "SNX_GET_PLUGBUFFERS",
    "SNX_GET_PLUGFRAMESIZE", "SNX_GET_PLUGFRAMES", "SNX_GET_PLUGRATE", "SNX_GET_PLUGBITS", "SNX_GET_PLUGCHANNELS",
    "SNX_GET_PLUGSIGNED", "SNX_GET_PLUGRUNNING", "SNX_GET_PLAYINGSOUNDS", "SNX_GET_PLAYINGSTREAMS",
    "SNX_GET_PLAYEDBYTES", "SNX_GET_PLAYEDSAMPLES", "SNX_GET_PLAYTIME", "SNX_GET_VERSION", "SNX_GET_LASTERROR",
    "SNX_END_MP3STREAM", "SNX_PITCHSHIFT", "SNX_VOLUME_2_DB", "SNX_DB_2_VOLUME", "SNX_POW", "SNX_RAD2DEG",
    "SNX_DEG2RAD", "SNX_RANDOMIZE", "SNX_RND", "SNX_GET_KEYCODE", "SNX_SET_SMOOTHING",
};

// The SNX_ functions of the library's list of exports.
std::set<std::string> exported_api() {
    // A set, so a name listed twice counts once in the size check and the missing names are
    // reported in alphabetical order.
    std::set<std::string> names;
    // rfind with position 0 can match only at the start, so this is a prefix test. Exports without
    // the prefix are left out and need no row.
    for (const std::string& name : support::library_exports())
        if (name.rfind("SNX_", 0) == 0) names.insert(name);
    return names;
}

// Adds two things to the fake engine: a folder of its own with a file for the stream rows, and
// enter(), which gives every row a fresh engine although all rows run inside a single test.
class Refusals : public fake::Engine {
protected:
    // The base fixture is set up first. The file made here outlives the single rows: enter()
    // resets the engine many times but leaves the folder alone, so every State::Stream row opens
    // the same file.
    void SetUp() override {
        fake::Engine::SetUp();
        // Must be a writable array and not a pointer to a literal, because mkdtemp replaces the
        // six X characters in place with the name it has chosen.
        char pattern[] = "/tmp/snx-refusals-XXXXXX";
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no row runs
        // with an empty stream path.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Kept in a global because the captureless lambdas of the table cannot reach the fixture's
        // dir_.
        g_stream_file = dir_ + "/stream.mp3";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before any row opens it.
        std::ofstream(g_stream_file) << "not really MP3, but a stream only opens its file when created";
    }
    // The reverse of SetUp: the base fixture is taken down first, and only then is the folder with
    // the stream file removed.
    void TearDown() override {
        fake::Engine::TearDown();
        std::filesystem::remove_all(dir_);
    }

    // A fresh engine in `state`; false when it could not be reached.
    bool enter(State state) {
        // Nothing of the previous row may remain: handles, buses, a stream or a changed setting
        // would alter what the next call is refused for. This also holds for State::Uninitialised,
        // which needs an engine that was never started.
        snx_engine_reset();
        // Puts every field back to its default, so a failure that one row switched on, such as
        // device.start = 0 or a forced buffer size, cannot break the SNX_INIT of the next.
        device = fake::Device{};
        // Needed for each row, since the first one points the path at "nowhere/" and a later
        // initialisation would otherwise look for its plug-in there.
        SNX_SET_PLUGPATH(plug_dir);
        g_wave = g_sound = -1;
        // Returns with the path and the device ready but SNX_INIT not called, which is what the
        // SNX_INIT rows need to make that call themselves.
        if (state == State::Uninitialised) return true;
        // Uses the default arguments of init_engine. The equaliser row that expects "22049 Hz" and
        // "44100 Hz" in its text depends on the rate they give.
        if (init_engine() != 1) return false;
        // The sound is created only if the wave was, since && stops at the first failure. It is
        // not played, so it stays stopped. Its 100 frames are far shorter than the 5 seconds that
        // one SNX_SEEK_SOUND row asks for, which is why that seek is refused.
        if (state == State::Sound)
            return SNX_CREATE_WAVE(100, &g_wave, &samples_out) == 1 && SNX_CREATE_SOUND(g_wave, &g_sound) == 1;
        // Creates the stream without starting it. A second SNX_CREATE_MP3STREAM on the same file
        // is then refused because a stream is open, not because the file is missing.
        if (state == State::Stream) return SNX_CREATE_MP3STREAM(g_stream_file.c_str()) == 1;
        return true;
    }

    // Set once mkdtemp has succeeded; the folder and everything in it is deleted in TearDown.
    std::string dir_;
};

TEST_F(Refusals, EachRefusalSaysWhy) {
    for (const Refusal& r : kRefusals) {
        // Every row fails on the same source lines, so the trace adds the function and the
        // expected reason to each failure message of this pass.
        SCOPED_TRACE(std::string(r.function) + ": " + r.reason);
        // Fatal, unlike the checks below: without the wanted state the call could be refused for
        // another reason. The text printed is the one left by the step that failed.
        ASSERT_TRUE(enter(r.state)) << SNX_GET_LASTERROR();
        // Comes after enter(), so that nothing called while building the state can replace the
        // marker before the row runs.
        stale();
        // Not fatal, so one run reports every wrong row instead of stopping at the first.
        EXPECT_EQ(r.call(), 0);
        // Copied into a string at once, so both checks below look at the same text whatever is
        // called later.
        const std::string why = SNX_GET_LASTERROR();
        EXPECT_NE(why.find(r.reason), std::string::npos) << "SNX_GET_LASTERROR: \"" << why << "\"";
        // Catches text that was added to the old one instead of replacing it: the reason would be
        // found above, yet the marker would still be there. A function that returns 0 without
        // setting any text fails both checks.
        EXPECT_EQ(why.find(kStale), std::string::npos);
    }
}

// Compares the names in both directions between the exports and the two lists. One row is enough
// for a function to count as covered, so this cannot tell whether each of its refusals has a row;
// that remains up to whoever adds one.
TEST_F(Refusals, EveryExportedFunctionIsInTheTable) {
    const std::set<std::string> api = exported_api();
    // Guards against an export list that was read as empty or cut short, with which the loop over
    // the exports would pass after checking little or nothing.
    ASSERT_GT(api.size(), 70u);
    std::set<std::string> tabled;
    // A function with several rows is inserted several times but kept once, so it is reported at
    // most once below.
    for (const Refusal& r : kRefusals) tabled.insert(r.function);
    // A new export fails here until it has a row or is listed in kNeverRefuses. A name found in
    // both places passes, because either one is enough.
    for (const std::string& name : api)
        EXPECT_TRUE(tabled.count(name) || kNeverRefuses.count(name))
            << name << " is exported but has no row in the refusal table of " << __FILE__
            << ": add its refusals there, or name it in kNeverRefuses";
    // The opposite direction: a row whose name is misspelled, or whose function is no longer
    // exported, fails here. Without this a wrong name could stay in the table unnoticed.
    for (const std::string& name : tabled) EXPECT_TRUE(api.count(name)) << name << " is in the table, not exported";
    // The same check for the second list, so that an entry is removed or renamed together with its
    // function.
    for (const std::string& name : kNeverRefuses) EXPECT_TRUE(api.count(name)) << name << " is listed, not exported";
}

}  // namespace
