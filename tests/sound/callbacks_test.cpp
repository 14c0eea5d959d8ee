// SPDX-License-Identifier: Zlib
// Callbacks that act: every exported function called from an end callback,
// a sound callback and the master callback while the loop plug-in's thread
// mixes back to back, each call under a time limit, also while this thread
// makes the calls that wait for the mixer. A hang fails the test by name
// instead of hanging it. SNX_INIT, SNX_EXIT and SNX_SET_PLUGPATH are refused
// there with a reason. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_last_error.h"
#include "sound/snx_sounds.h"
#include "support/build_folder.h"
#include "support/exports.h"
#include "support/exports.h"
#include "support/test_plugins.h"

namespace {

using Clock = std::chrono::steady_clock;

// The engine's objects the calls work on, set up before each round.
int32_t g_wave = -1;       // a short wave
// The handle goes back to -1 when a row destroys the sound, or the wave it plays; arrange() then
// builds a new pair before the next round.
int32_t g_sound = -1;      // a kept sound on it, stopped
// Set by run_if() on the callback's thread just before the call. Rows that act on the calling
// sound itself give 1 without calling anything when it is -1, as it is for the master and the bus
// callback.
int32_t g_caller = -1;     // the sound whose callback runs the call (-1: master)
// The SNX_DESTROY_BUS row sets this back to -1, which makes arrange() create another bus for the
// next round.
int32_t g_bus = -1;        // a bus with the bus callback
std::vector<uint8_t> g_wav_bytes;
std::string g_wav_file;

// Do-nothing routines for rows that have to install a callback: they never reach run_if(), so they
// cannot take an armed call.
void quiet(int16_t*, int32_t, int32_t) {}
void quiet_end(int32_t, void*) {}

// Targets for the getters' out parameters. The rows judge a getter by its return value and never
// look at what lands here.
int32_t i_out;
float f_out;
// Declared ahead of its definition because the table's SNX_SET_MASTERCALLBACK row installs it
// again.
void on_master(int16_t*, int32_t, int32_t);

// One row of the table. `run` makes the call, plus whatever it needs to leave the engine usable
// for later rows, and folds the outcome into one integer that can be compared with `expect`.
struct Call {
    const char* function;
    std::function<int32_t()> run;
    // A row that keeps the default must still return within the time limit; only its result goes
    // unchecked.
    int32_t expect = -1;  // -1: any result; else the result the call must give
};

// One valid call of every exported function, in header order.
const std::vector<Call>& calls() {
    // Built once and never changed, so pointers to its rows stay valid. Rows that switch something
    // off switch it on again: without the SNX_START after SNX_STOP, or the enable after
    // SNX_DISABLE_MASTERCALLBACK, later rounds would wait for a callback that never comes. The
    // expected sizes belong together: 2 channels of 16 bits make a frame of 4 bytes, and 256
    // frames make 1024 bytes. Two functions have a second row that works on the sound whose
    // callback is running.
    static const std::vector<Call> table = {
        {"SNX_INIT", [] { return SNX_INIT(44100, 2, 3, 256, -1); }, 0},
        {"SNX_START", [] { SNX_STOP(); return SNX_START(); }, 1},
        {"SNX_STOP", [] { const int32_t r = SNX_STOP(); SNX_START(); return r; }, 1},
        {"SNX_EXIT", [] { return SNX_EXIT(); }, 0},
        {"SNX_SET_PLUGPATH", [] { SNX_SET_PLUGPATH("elsewhere/"); return *SNX_GET_LASTERROR() ? 0 : 1; }, 0},
        {"SNX_GET_PLUGPATH", [] { return SNX_GET_PLUGPATH() ? 1 : 0; }, 1},
        {"SNX_SET_MAXCHANNELS", [] { return SNX_SET_MAXCHANNELS(128); }, 1},
        {"SNX_GET_MAXCHANNELS", [] { return SNX_GET_MAXCHANNELS(&i_out); }, 1},
        {"SNX_SET_MASTERVOLUME", [] { return SNX_SET_MASTERVOLUME(1.0f); }, 1},
        {"SNX_GET_MASTERVOLUME", [] { return SNX_GET_MASTERVOLUME(&f_out); }, 1},
        {"SNX_GET_NUMOFPLUGOUTS", [] { return SNX_GET_NUMOFPLUGOUTS(); }, 1},
        {"SNX_GET_PLUGERROR", [] { return SNX_GET_PLUGERROR() ? 1 : 0; }, 1},
        {"SNX_GET_PLUGNAME", [] { return SNX_GET_PLUGNAME() ? 1 : 0; }, 1},
        {"SNX_GET_PLUGDEVICE", [] { return SNX_GET_PLUGDEVICE() ? 1 : 0; }, 1},
        {"SNX_GET_PLUGBUFFERSIZE", [] { return SNX_GET_PLUGBUFFERSIZE(); }, 1024},
        {"SNX_GET_PLUGBUFFERS", [] { return SNX_GET_PLUGBUFFERS(); }},
        {"SNX_GET_PLUGFRAMESIZE", [] { return SNX_GET_PLUGFRAMESIZE(); }, 4},
        {"SNX_GET_PLUGFRAMES", [] { return SNX_GET_PLUGFRAMES(); }, 256},
        {"SNX_GET_PLUGRATE", [] { return SNX_GET_PLUGRATE(); }, 44100},
        {"SNX_GET_PLUGBITS", [] { return SNX_GET_PLUGBITS(); }, 16},
        {"SNX_GET_PLUGCHANNELS", [] { return SNX_GET_PLUGCHANNELS(); }, 2},
        {"SNX_GET_PLUGSIGNED", [] { return SNX_GET_PLUGSIGNED(); }, 1},
        {"SNX_GET_PLUGRUNNING", [] { return SNX_GET_PLUGRUNNING(); }, 1},
        {"SNX_GET_PLAYINGSOUNDS", [] { return SNX_GET_PLAYINGSOUNDS() >= 0 ? 1 : 0; }, 1},
        {"SNX_GET_PLAYINGSTREAMS", [] { return SNX_GET_PLAYINGSTREAMS() >= 0 ? 1 : 0; }, 1},
        {"SNX_GET_PLAYEDBYTES", [] { return SNX_GET_PLAYEDBYTES() > 0 ? 1 : 0; }, 1},
        {"SNX_GET_PLAYEDSAMPLES", [] { return SNX_GET_PLAYEDSAMPLES() > 0 ? 1 : 0; }, 1},
        {"SNX_GET_PLAYTIME", [] { return SNX_GET_PLAYTIME() > 0.0 ? 1 : 0; }, 1},
        {"SNX_GET_DEVICECOUNT", [] { return SNX_GET_DEVICECOUNT(&i_out); }, 1},
        {"SNX_GET_DEVICENAME", [] { char name[32]; return SNX_GET_DEVICENAME(0, name, sizeof name); }, 1},
        {"SNX_GET_VERSION", [] { return SNX_GET_VERSION() == SNX_VERSION ? 1 : 0; }, 1},
        {"SNX_GET_LASTERROR", [] { return SNX_GET_LASTERROR() ? 1 : 0; }, 1},
        {"SNX_CREATE_WAVE", [] { int32_t w; int16_t* s; return SNX_CREATE_WAVE(64, &w, &s) == 1 ? SNX_DESTROY_WAVE(&w) : 0; }, 1},
        {"SNX_LOAD_WAVFILE", [] { int32_t w; return SNX_LOAD_WAVFILE(g_wav_file.c_str(), &w) == 1 ? SNX_DESTROY_WAVE(&w) : 0; }, 1},
        {"SNX_DESTROY_WAVE", [] { int32_t w = g_wave; const int32_t r = SNX_DESTROY_WAVE(&w); g_wave = g_sound = -1; return r; }, 1},
        {"SNX_LOAD_MP3FILE", [] { int32_t w; return SNX_LOAD_MP3FILE("callbacks-missing.mp3", &w, nullptr); }, 0},
        {"SNX_LOAD_WAVMEMORY", [] { int32_t w; return SNX_LOAD_WAVMEMORY(g_wav_bytes.data(), static_cast<int32_t>(g_wav_bytes.size()), &w) == 1 ? SNX_DESTROY_WAVE(&w) : 0; }, 1},
        {"SNX_LOAD_MP3MEMORY", [] { int32_t w; const char junk[64] = {}; return SNX_LOAD_MP3MEMORY(junk, sizeof junk, &w); }, 0},
        {"SNX_LOAD_FILE", [] { int32_t w; return SNX_LOAD_FILE(g_wav_file.c_str(), &w) == 1 ? SNX_DESTROY_WAVE(&w) : 0; }, 1},
        {"SNX_LOAD_MEMORY", [] { int32_t w; return SNX_LOAD_MEMORY(g_wav_bytes.data(), static_cast<int32_t>(g_wav_bytes.size()), &w) == 1 ? SNX_DESTROY_WAVE(&w) : 0; }, 1},
        {"SNX_PLAY_WAVE", [] { return SNX_PLAY_WAVE(g_wave, 1, 1.0f, 0.5f, 0.0f, nullptr); }, 1},
        {"SNX_CREATE_SOUND", [] { int32_t s; return SNX_CREATE_SOUND(g_wave, &s) == 1 ? SNX_DESTROY_SOUND(&s) : 0; }, 1},
        {"SNX_PLAY_SOUND", [] { return SNX_PLAY_SOUND(g_sound, 1); }, 1},
        {"SNX_DESTROY_SOUND", [] { int32_t s = g_sound; g_sound = -1; return SNX_DESTROY_SOUND(&s); }, 1},
        {"SNX_DESTROY_SOUND", [] { int32_t s = g_caller; return g_caller < 0 ? 1 : SNX_DESTROY_SOUND(&s); }, 1},
        {"SNX_SET_SOUNDSPEED", [] { return SNX_SET_SOUNDSPEED(g_sound, 1.5f); }, 1},
        {"SNX_SET_SOUNDVOLUME", [] { return SNX_SET_SOUNDVOLUME(g_sound, 0.5f); }, 1},
        {"SNX_SET_SOUNDPAN", [] { return SNX_SET_SOUNDPAN(g_sound, 0.5f); }, 1},
        {"SNX_SET_SOUNDLOOPS", [] { return SNX_SET_SOUNDLOOPS(g_sound, 2); }, 1},
        {"SNX_SET_SOUNDMUTED", [] { return SNX_SET_SOUNDMUTED(g_sound, 1); }, 1},
        {"SNX_SET_SOUNDPAUSED", [] { return SNX_SET_SOUNDPAUSED(g_sound, 1); }, 1},
        {"SNX_GET_SOUNDSPEED", [] { return SNX_GET_SOUNDSPEED(g_sound, &f_out); }, 1},
        {"SNX_GET_SOUNDVOLUME", [] { return SNX_GET_SOUNDVOLUME(g_sound, &f_out); }, 1},
        {"SNX_GET_SOUNDPAN", [] { return SNX_GET_SOUNDPAN(g_sound, &f_out); }, 1},
        {"SNX_GET_SOUNDLOOPS", [] { return SNX_GET_SOUNDLOOPS(g_sound, &i_out); }, 1},
        {"SNX_GET_SOUNDMUTED", [] { return SNX_GET_SOUNDMUTED(g_sound, &i_out); }, 1},
        {"SNX_GET_SOUNDPAUSED", [] { return SNX_GET_SOUNDPAUSED(g_sound, &i_out); }, 1},
        {"SNX_GET_SOUNDPOINTERS", [] { uint8_t* p; return SNX_GET_SOUNDPOINTERS(g_sound, &p, &p, &p, &i_out, &i_out); }, 1},
        {"SNX_SET_SOUNDCALLBACK", [] { return SNX_SET_SOUNDCALLBACK(g_sound, quiet); }, 1},
        {"SNX_ENABLE_SOUNDCALLBACK", [] { SNX_SET_SOUNDCALLBACK(g_sound, quiet); return SNX_ENABLE_SOUNDCALLBACK(g_sound); }, 1},
        {"SNX_DISABLE_SOUNDCALLBACK", [] { SNX_SET_SOUNDCALLBACK(g_sound, quiet); return SNX_DISABLE_SOUNDCALLBACK(g_sound); }, 1},
        {"SNX_SET_MASTERCALLBACK", [] { const int32_t r = SNX_SET_MASTERCALLBACK(on_master); SNX_ENABLE_MASTERCALLBACK(); return r; }, 1},
        {"SNX_ENABLE_MASTERCALLBACK", [] { return SNX_ENABLE_MASTERCALLBACK(); }, 1},
        {"SNX_DISABLE_MASTERCALLBACK", [] { const int32_t r = SNX_DISABLE_MASTERCALLBACK(); SNX_ENABLE_MASTERCALLBACK(); return r; }, 1},
        {"SNX_IS_SOUNDPLAYING", [] { return SNX_IS_SOUNDPLAYING(g_sound, &i_out); }, 1},
        {"SNX_SET_SOUNDENDCALLBACK", [] { return SNX_SET_SOUNDENDCALLBACK(g_sound, quiet_end, nullptr); }, 1},
        {"SNX_SET_SOUNDENDCALLBACK", [] { return g_caller < 0 ? 1 : SNX_SET_SOUNDENDCALLBACK(g_caller, quiet_end, nullptr); }, 1},
        {"SNX_STOP_SOUND", [] { return SNX_STOP_SOUND(g_sound); }, 1},
        {"SNX_FADE_SOUND", [] { return SNX_FADE_SOUND(g_sound, 0.0f, 10.0f, 1); }, 1},
        {"SNX_FADE_SOUNDCURVE", [] { return SNX_FADE_SOUNDCURVE(g_sound, 0.5f, 10.0f, 0, SNX_FADE_EQUALPOWER); }, 1},
        {"SNX_CROSSFADE_SOUNDS", [] {
             // A crossfade needs a second sound, so the row makes one on the same wave and
             // destroys it at the end.
             int32_t s;
             if (SNX_CREATE_SOUND(g_wave, &s) != 1) return 0;
             const int32_t r = SNX_CROSSFADE_SOUNDS(g_sound, s, 1, 1.0f, 10.0f, SNX_FADE_EQUALPOWER);
             // Fades back again, so both sounds serve once as the one fading out and once as the
             // one fading in. The second fade runs only if the first gave 1, and the destroy's own
             // result becomes the row's.
             return r == 1 && SNX_CROSSFADE_SOUNDS(s, g_sound, 1, 1.0f, 10.0f, SNX_FADE_LINEAR) == 1 ? SNX_DESTROY_SOUND(&s) : 0;
         }, 1},
        {"SNX_OPEN_STREAM", [] { int32_t s; return SNX_OPEN_STREAM(g_wav_file.c_str(), &s) == 1 ? SNX_DESTROY_SOUND(&s) : 0; }, 1},
        {"SNX_OPEN_STREAMMEMORY", [] {
             // `at` only receives the underrun count; its value is not used.
             int32_t s, at = 0;
             if (SNX_OPEN_STREAMMEMORY(g_wav_bytes.data(), static_cast<int32_t>(g_wav_bytes.size()), &s) != 1) return 0;
             // Play, seek and underrun count in one chain that stops at the first failure. The
             // underrun query succeeds here because this sound is a stream; the
             // SNX_GET_STREAMUNDERRUNS row asks the same of g_sound, which plays a wave, and
             // expects 0.
             const int32_t ok = SNX_PLAY_SOUND(s, 2) == 1 && SNX_SEEK_SOUND(s, 0.0) == 1 &&
                                SNX_GET_STREAMUNDERRUNS(s, &at) == 1;
             return ok && SNX_DESTROY_SOUND(&s) == 1 ? 1 : 0;
         }, 1},
        {"SNX_SEEK_SOUND", [] { return SNX_SEEK_SOUND(g_sound, 0.0); }, 1},
        {"SNX_GET_SOUNDLENGTH", [] { double d; return SNX_GET_SOUNDLENGTH(g_sound, &d); }, 1},
        {"SNX_GET_STREAMUNDERRUNS", [] { return SNX_GET_STREAMUNDERRUNS(g_sound, &i_out); }, 0},
        {"SNX_GET_STREAMERROR", [] { char t[8]; return SNX_GET_STREAMERROR(g_sound, t, sizeof t); }, 0},
        {"SNX_CREATE_BUS", [] { int32_t b; return SNX_CREATE_BUS(&b) == 1 ? SNX_DESTROY_BUS(b) : 0; }, 1},
        {"SNX_DESTROY_BUS", [] { const int32_t r = SNX_DESTROY_BUS(g_bus); g_bus = -1; return r; }, 1},
        {"SNX_SET_SOUNDBUS", [] { return SNX_SET_SOUNDBUS(g_sound, g_bus); }, 1},
        {"SNX_SET_BUSPARENT", [] { int32_t b; SNX_CREATE_BUS(&b); const int32_t r = SNX_SET_BUSPARENT(b, g_bus); SNX_DESTROY_BUS(b); return r; }, 1},
        {"SNX_SET_BUSVOLUME", [] { return SNX_SET_BUSVOLUME(g_bus, 0.5f); }, 1},
        {"SNX_GET_BUSVOLUME", [] { return SNX_GET_BUSVOLUME(g_bus, &f_out); }, 1},
        {"SNX_FADE_BUS", [] { return SNX_FADE_BUS(g_bus, 0.0f, 10.0f, 1); }, 1},
        {"SNX_SET_BUSPAUSED", [] { return SNX_SET_BUSPAUSED(g_bus, 1); }, 1},
        {"SNX_SET_BUSMUTED", [] { return SNX_SET_BUSMUTED(g_bus, 1); }, 1},
        {"SNX_SET_BUSCALLBACK", [] { return SNX_SET_BUSCALLBACK(g_bus, nullptr, nullptr); }, 1},
        {"SNX_PLAY_SOUNDAT", [] { return SNX_PLAY_SOUNDAT(g_sound, 1, SNX_GET_PLAYEDSAMPLES() + 100); }, 1},
        {"SNX_QUEUE_SOUND", [] { int32_t s; SNX_CREATE_SOUND(g_wave, &s); return SNX_QUEUE_SOUND(g_sound, s); }, 1},
        {"SNX_SET_SOUNDPRIORITY", [] { return SNX_SET_SOUNDPRIORITY(g_sound, 3); }, 1},
        {"SNX_GET_SOUNDPRIORITY", [] { return SNX_GET_SOUNDPRIORITY(g_sound, &i_out); }, 1},
        {"SNX_SET_SMOOTHING", [] { return SNX_SET_SMOOTHING(0); }, 1},
        {"SNX_GET_SMOOTHING", [] { return SNX_GET_SMOOTHING(&i_out); }, 1},
        {"SNX_CREATE_MP3STREAM", [] { return SNX_CREATE_MP3STREAM("callbacks-missing.mp3"); }, 0},
        {"SNX_PLAY_MP3STREAM", [] { return SNX_PLAY_MP3STREAM(1.0f, 0.0f); }, 0},
        {"SNX_END_MP3STREAM", [] { return SNX_END_MP3STREAM(); }, 1},
        {"SNX_GET_STREAMBUFFER", [] { int16_t* b; return SNX_GET_STREAMBUFFER(&b, &i_out, &i_out); }, 0},
        {"SNX_SET_STREAMVOLUME", [] { return SNX_SET_STREAMVOLUME(1.0f); }, 0},
        {"SNX_GET_STREAMVOLUME", [] { return SNX_GET_STREAMVOLUME(&f_out); }, 0},
        {"SNX_SET_STREAMPAN", [] { return SNX_SET_STREAMPAN(0.0f); }, 0},
        {"SNX_GET_STREAMPAN", [] { return SNX_GET_STREAMPAN(&f_out); }, 0},
        {"SNX_SET_STREAMCALLBACK", [] { return SNX_SET_STREAMCALLBACK(quiet); }, 0},
        {"SNX_ENABLE_STREAMCALLBACK", [] { return SNX_ENABLE_STREAMCALLBACK(); }, 0},
        {"SNX_DISABLE_STREAMCALLBACK", [] { return SNX_DISABLE_STREAMCALLBACK(); }, 0},
        {"SNX_SET_MASTERFILTER", [] { return SNX_SET_MASTERFILTER(0, 1000.0f, 0.0f, 1.0f, 1); }, 1},
        {"SNX_ENABLE_MASTERFILTER", [] { return SNX_ENABLE_MASTERFILTER(0); }, 1},
        {"SNX_DISABLE_MASTERFILTER", [] { return SNX_DISABLE_MASTERFILTER(0); }, 1},
        {"SNX_PITCHSHIFT", [] { int16_t b[64] = {}; SNX_PITCHSHIFT(b, b, 1.0f, 32); return 1; }, 1},
        {"SNX_VOLUME_2_DB", [] { return SNX_VOLUME_2_DB(1.0f) == 0.0f ? 1 : 0; }, 1},
        {"SNX_DB_2_VOLUME", [] { return SNX_DB_2_VOLUME(0.0f) == 1.0f ? 1 : 0; }, 1},
        {"SNX_POW", [] { return SNX_POW(2.0, 2.0) == 4.0 ? 1 : 0; }, 1},
        {"SNX_RAD2DEG", [] { return SNX_RAD2DEG(0.0) == 0.0 ? 1 : 0; }, 1},
        {"SNX_DEG2RAD", [] { return SNX_DEG2RAD(0.0) == 0.0 ? 1 : 0; }, 1},
        {"SNX_RANDOMIZE", [] { SNX_RANDOMIZE(); return 1; }, 1},
        {"SNX_RND", [] { return SNX_RND() < 1.0 ? 1 : 0; }, 1},
        {"SNX_GET_KEYCODE", [] { return SNX_GET_KEYCODE() == 0 ? 1 : 0; }, 1},
        {"SNX_SET_RESAMPLER", [] { return SNX_SET_RESAMPLER(SNX_RESAMPLE_NEAREST); }, 1},
        {"SNX_GET_RESAMPLER", [] { return SNX_GET_RESAMPLER(&i_out); }, 1},
        {"SNX_SET_LOADCONVERTER", [] { return SNX_SET_LOADCONVERTER(SNX_RESAMPLE_NEAREST); }, 1},
        {"SNX_GET_LOADCONVERTER", [] { return SNX_GET_LOADCONVERTER(&i_out); }, 1},
        {"SNX_SET_PANLAW", [] { return SNX_SET_PANLAW(SNX_PAN_LINEAR); }, 1},
        {"SNX_GET_PANLAW", [] { return SNX_GET_PANLAW(&i_out); }, 1},
    };
    return table;
}

// The callback kinds, and the one call each runs next.
enum Kind { kEnd, kSound, kMaster, kBus };
// Indexed by Kind, so the order has to match the enum.
const char* const kind_names[] = {"end callback", "sound callback", "master callback", "bus callback"};
// Hands one call from the test thread to a callback. Callbacks keep coming all the time, and the
// one that swaps this value back to -1 is the one that runs the call.
std::atomic<int32_t> armed{-1};     // the kind that runs the call next, -1 = none
// Hands the outcome back: set by the callback once the call has returned, polled by run().
std::atomic<bool> done{false};
// A plain pointer is enough: the callback reads it only after its exchange on `armed` has seen the
// value stored after this one.
const Call* current = nullptr;      // written before `armed`
int32_t result = 0;                 // read after `done`
// The error text as it stood right after the call, copied before `done` is set so the test thread
// reads a finished string.
std::string reason;

// Shared by the four callbacks. It returns at once unless a call is armed for this kind; otherwise
// it runs the call inside the callback and records the result and the error text.
void run_if(Kind kind, int32_t caller) {
    // A local copy, because a failed exchange overwrites it with the value found. With `armed` at
    // 2 (kMaster), a sound callback comes with 1, the exchange fails and the function returns.
    int32_t expected = kind;
    // Disarms before the call is made, so another callback of the same kind, during the call or
    // after it, does not run it a second time.
    if (!armed.compare_exchange_strong(expected, -1)) return;
    g_caller = caller;
    // Without this, `reason` could hold the message of an earlier call, and the check for a
    // refusal could pass on stale text.
    snx_error_clear();
    result = current->run();
    reason = SNX_GET_LASTERROR();
    // Has to come last: once the test thread sees it, it reads `result` and `reason` without any
    // lock.
    done.store(true);
}

// A sound routine is not told which sound it runs for, unlike an end callback, so arrange() leaves
// the handle here before it enables the routine.
int32_t sound_callback_caller = -1;
void on_end(int32_t sound, void*) { run_if(kEnd, sound); }
void on_sound(int16_t*, int32_t, int32_t) { run_if(kSound, sound_callback_caller); }
// No sound belongs to a master or bus callback, hence the -1 as the caller.
void on_master(int16_t*, int32_t, int32_t) { run_if(kMaster, -1); }
void on_bus(int16_t*, int32_t, int32_t, void*) { run_if(kBus, -1); }

// A little WAV file of 64 frames, in memory and on disk.
void make_wav() {
    std::vector<uint8_t> b;
    // Least significant byte first, as RIFF stores its numbers: 44100 (0xAC44) becomes 44 AC 00
    // 00.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
    const char* riff = "RIFF";
    b.insert(b.end(), riff, riff + 4);
    // The RIFF size leaves out the first 8 bytes: 36 bytes of remaining header and 256 of samples
    // make 292, in a file of 300.
    put32(36 + 256);
    const char* tags = "WAVEfmt ";
    b.insert(b.end(), tags, tags + 8);
    // The format chunk: 16 bytes long, PCM, 2 channels, 44100 frames a second, 176400 bytes a
    // second, 4 bytes a frame, 16 bits a sample.
    put32(16), put16(1), put16(2), put32(44100), put32(44100 * 4), put16(4), put16(16);
    const char* data = "data";
    b.insert(b.end(), data, data + 4);
    // 64 frames of 4 bytes each.
    put32(256);
    b.resize(b.size() + 256, 0);
    g_wav_bytes = b;
    g_wav_file = support::build_dir() + "/callbacks_test.wav";
    // The temporary stream closes at the end of this statement, so the file is complete before any
    // row opens it.
    std::ofstream(g_wav_file, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                       static_cast<std::streamsize>(b.size()));
}

// Each round goes arrange(), run(), tidy(): the first prepares the objects and the source of the
// callback, the second arms the call and waits for it, the third destroys the sound that made it.
class Callbacks : public ::testing::Test {
protected:
    void SetUp() override {
        snx_engine_reset();
        // Handles left by the previous test mean nothing after the reset; -1 makes arrange()
        // create everything anew.
        g_wave = g_sound = g_bus = -1;
        make_wav();
        int32_t keeper = -1;
        ASSERT_TRUE(support::start_on_loop_plugin(&keeper));
        // Installed once for all rounds. It runs on every pass but does nothing until a call is
        // armed for kMaster.
        ASSERT_EQ(SNX_SET_MASTERCALLBACK(on_master), 1);
        ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
    }
    void TearDown() override {
        snx_engine_reset();
        std::remove(g_wav_file.c_str());
    }

    // The objects for one round: a wave, a kept stopped sound on it, and the
    // sound whose callback makes the call.
    void arrange(Kind kind) {
        int16_t* samples = nullptr;
        // Rebuilt only when an earlier row destroyed the wave or the sound. If just the sound is
        // gone, the old wave is destroyed too, so the two are always made as a pair.
        if (g_wave < 0 || !snx_sound_valid(g_sound)) {
            if (g_wave >= 0) SNX_DESTROY_WAVE(&g_wave);
            ASSERT_EQ(SNX_CREATE_WAVE(64, &g_wave, &samples), 1);
            // 64 frames in two channels are 128 samples, rising from 0 to 12700, well inside 16
            // bits.
            for (int i = 0; i < 128; ++i) samples[i] = static_cast<int16_t>(100 * i);
            ASSERT_EQ(SNX_CREATE_SOUND(g_wave, &g_sound), 1);
        }
        // Undoes what the pause and mute rows left behind, so the rows after them start from the
        // same state.
        SNX_SET_SOUNDPAUSED(g_sound, 0);
        SNX_SET_SOUNDMUTED(g_sound, 0);
        // A bus for the bus calls, with the bus callback (heard or not, it runs).
        if (g_bus < 0) {
            ASSERT_EQ(SNX_CREATE_BUS(&g_bus), 1);
        }
        // The bus may still be paused from the SNX_SET_BUSPAUSED row or from the fade that pauses
        // at its end.
        SNX_SET_BUSPAUSED(g_bus, 0);
        // Set again in every round because the SNX_SET_BUSCALLBACK row removes it; a later kBus
        // round would otherwise wait for nothing.
        ASSERT_EQ(SNX_SET_BUSCALLBACK(g_bus, on_bus, nullptr), 1);
        int32_t caller = -1;
        trigger_ = -1;
        if (kind == kEnd) {
            // Played once the call is armed (run).
            ASSERT_EQ(SNX_CREATE_SOUND(g_wave, &caller), 1);
            // The sound is created but not started here. Its 64 frames last about 1.5 ms at 44100
            // Hz, so it could end before the call is armed, and its single end callback would be
            // lost.
            ASSERT_EQ(SNX_SET_SOUNDENDCALLBACK(caller, on_end, nullptr), 1);
            trigger_ = caller;
        } else if (kind == kSound) {
            // A million loops of 64 frames are 64 million frames, so that the sound is still
            // calling its routine when the call gets armed. tidy() ends it.
            ASSERT_EQ(SNX_PLAY_WAVE(g_wave, 1000000, 1.0f, 1.0f, 0.0f, &caller), 1);
            ASSERT_EQ(SNX_SET_SOUNDCALLBACK(caller, on_sound), 1);
            sound_callback_caller = caller;
            ASSERT_EQ(SNX_ENABLE_SOUNDCALLBACK(caller), 1);
        }
        // May be -1, for the master and bus kinds; tidy() skips handles that are not valid.
        callers_.push_back(caller);
    }

    // Runs `call` once from a callback of `kind`; a call that does not come
    // back within the limit ends the process with its name.
    void run(const Call& call, Kind kind, const std::function<void()>& meanwhile = {}) {
        // The order matters: `done` is cleared and `current` set before `armed`, since a callback
        // on the mixer's thread may take the call the moment it is armed.
        done.store(false);
        current = &call;
        armed.store(kind);
        // Only the end callback needs a push. The other kinds come with the running mix.
        if (trigger_ >= 0) {
            ASSERT_EQ(SNX_PLAY_SOUND(trigger_, 1), 1);
        }
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        while (!done.load()) {
            // Extra work for this thread while the callback is pending or busy. It is repeated
            // until `done` is seen, and not run at all if the call has already finished.
            if (meanwhile) meanwhile();
            if (Clock::now() > give_up) {
                std::fprintf(stderr, "%s from the %s did not return: a deadlock\n", call.function, kind_names[kind]);
                std::fflush(stderr);
                // Leaves without destructors or TearDown(), which would reset the engine while its
                // callback is still stuck and could hang in turn. The message is flushed by hand
                // first because _Exit need not do it.
                std::_Exit(1);
            }
            std::this_thread::yield();
        }
    }

    // Destroys what the rounds left playing.
    void tidy() {
        // `s` is a copy, so the destroy can clear it without touching the list. The validity check
        // is needed because a row may have destroyed the caller itself, or the wave it was
        // playing.
        for (int32_t s : callers_)
            if (snx_sound_valid(s)) SNX_DESTROY_SOUND(&s);
        callers_.clear();
    }

    // Every arrange() adds one entry, and tidy() empties the list.
    std::vector<int32_t> callers_;
    // The sound whose end is to fire the callback, or -1 when the callback comes without help.
    int32_t trigger_ = -1;
};

// Runs the whole table once for each kind. Rows share the engine and its objects, so each round
// also shows that the rows before it left the mixer running.
TEST_F(Callbacks, EveryCallReturnsFromEveryKindOfCallback) {
    for (const Kind kind : {kEnd, kSound, kMaster, kBus}) {
        for (const Call& call : calls()) {
            SCOPED_TRACE(std::string(call.function) + " from the " + kind_names[kind]);
            arrange(kind);
            run(call, kind);
            // run() has returned, so `done` was seen and both `result` and `reason` belong to this
            // call.
            if (call.expect >= 0) {
                EXPECT_EQ(result, call.expect) << reason;
            }
            const std::string name = call.function;
            // For these three a 0 is not enough: the text must say that the callback is the cause,
            // not some other failure.
            if (name == "SNX_INIT" || name == "SNX_EXIT" || name == "SNX_SET_PLUGPATH") {
                EXPECT_NE(reason.find("cannot be called from a callback"), std::string::npos) << reason;
            }
            tidy();
        }
    }
    // Still playing on the same device.
    const int32_t before = SNX_GET_PLAYEDBYTES();
    // Time for the mixer's thread to make more passes; the byte count has to have moved by then.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(SNX_GET_PLAYEDBYTES(), before);
    // The SNX_SET_PLUGPATH row tried to set another folder from every kind of callback; the path
    // must still be the one the engine was started with.
    EXPECT_EQ(SNX_GET_PLUGPATH(), support::test_plugin_dir("loop"));
}

// The calls that wait for the mixer, made here while a callback calls the
// API: neither side waits for the other.
TEST_F(Callbacks, CallsThatWaitForTheMixerWhileACallbackCallsTheApi) {
    // A plain getter on g_sound serves as the callback's side, so what is tested is the meeting of
    // the two threads and not the call itself.
    const Call* busy = nullptr;
    for (const Call& call : calls())
        if (std::strcmp(call.function, "SNX_GET_SOUNDVOLUME") == 0) busy = &call;
    ASSERT_NE(busy, nullptr);
    // A wave of this test's own, apart from g_wave, so the sounds made below do not depend on the
    // objects arrange() may replace.
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(64, &wave, &samples), 1);
    for (const Kind kind : {kEnd, kSound, kMaster, kBus}) {
        // Which thread gets there first differs from run to run, so each kind is tried 20 times,
        // 80 rounds in all.
        for (int round = 0; round < 20; ++round) {
            arrange(kind);
            run(*busy, kind, [&] {
                int32_t s = -1;
                if (SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, &s) == 1) {
                    SNX_SET_SOUNDENDCALLBACK(s, quiet_end, nullptr);
                    // Destroyed right after the end callback is set, while the mixer may be
                    // playing the sound or about to report its end.
                    SNX_DESTROY_SOUND(&s);
                }
                SNX_STOP();
                // The output must run again before the next look at `done`: with the mixer
                // stopped, the armed call would have no callback to run it.
                SNX_START();
            });
            tidy();
        }
    }
}

// Keeps the table complete: a newly exported function fails here until it gets a row, and with
// that row it is also called from every kind of callback.
TEST_F(Callbacks, TheTableHasEveryExportedFunction) {
    std::set<std::string> tabled;
    // The set merges the functions that have two rows.
    for (const Call& call : calls()) tabled.insert(call.function);
    int32_t listed = 0;
    for (const std::string& name : support::library_exports()) {
        // Searching backwards from position 0 can only match at the start, so this skips names
        // without the prefix.
        if (name.rfind("SNX_", 0) != 0) continue;
        ++listed;
        EXPECT_TRUE(tabled.count(name)) << name << " has no row in the table";
    }
    // Guards against an empty or cut-off export list, with which the loop would check little or
    // nothing and still pass.
    EXPECT_GT(listed, 100);
}

}  // namespace
