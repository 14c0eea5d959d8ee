// SPDX-License-Identifier: Zlib
// Internal state and routines of the sound engine, shared by its source files.
//
// Threads: any number of application threads call the API; the plug-in's
// thread runs snx_fill_buffer; the stream's decoder thread feeds the ring.
// The API's own bookkeeping (the wave table, the slots' buffers, the plug-in
// list, the stream's set-up) is serialised by `api_mutex`, which the mixer
// never takes. Every field that the mixer or the decoder also touches is a
// std::atomic (relaxed unless noted): on x86-64 these are plain aligned loads
// and stores, and ThreadSanitizer can check the protocol.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <mad.h>

#include "plugin.h"
#include "primitives.h"
#include "snx.h"
#include "snx_slot_bits.h"

constexpr std::memory_order snx_relaxed = std::memory_order_relaxed;

// ---------------------------------------------------------------- routines

using SnxCopyFn = void (*)(void* dst, const void* src, int32_t n);
using SnxMixFn = void (*)(void* dst, const void* a, const void* b, int32_t n);
using SnxScaleFn = void (*)(void* dst, const void* src, float volume, int32_t n);
using SnxPanFn = void (*)(void* dst, const void* src, float left, float right, int32_t n);
using SnxCopyRightFn = void (*)(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
using SnxMoveRightFn = void (*)(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
using SnxCopySliceFn = void (*)(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                                float speed, int32_t n);
using SnxMoveSliceFn = void (*)(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                                int32_t n);
using SnxCopySliceMp3Fn = void (*)(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed,
                                   int32_t n);
using SnxScaleMp3StereoFn = void (*)(void* dst, const int32_t* left, const int32_t* right, int32_t count);
using SnxScaleMp3MonoFn = void (*)(void* dst, const int32_t* src, int32_t count);

struct SnxFilter;
using SnxFilterRunFn = void (*)(int16_t* dst, const int16_t* src, SnxFilter* slot, int32_t n);
using SnxPitchFn = void (*)(int16_t* dst, const int16_t* src, float factor, float rate, int32_t count);

// The per-device routine selection made by SNX_INIT from the opened channel
// count (mono column for exactly 1 channel, stereo otherwise). `pan` is null
// on a mono device: panning is skipped there.
struct SnxRoutines {
    SnxMixFn mix;
    SnxScaleFn scale;
    SnxPanFn pan;
    SnxCopyRightFn copy_right;
    SnxMoveRightFn move_right;
    SnxCopySliceFn copy_slice_right;
    SnxMoveSliceFn move_slice_right;
    SnxCopySliceFn copy_slice_left;
    SnxMoveSliceFn move_slice_left;
    SnxCopySliceMp3Fn copy_slice_mp3;
    SnxScaleMp3StereoFn scale_mp3_stereo;  // stereo-decoded frame -> device format
    SnxScaleMp3MonoFn scale_mp3_mono;      // mono-decoded frame -> device format
    SnxPitchFn pitch;
    SnxFilterRunFn filter;
};

// ------------------------------------------------------------ processor

struct SnxCpuFeatures {
    int32_t fpu, tsc, cmov, mmx, mmx2, sse, sse2, _3dnow, _3dnow2;
    int32_t avx2;  // beyond the exported set: picks the widest vector workers
};

// Detected once when the library loads (snx_cpu.cpp).
const SnxCpuFeatures& snx_cpu();

// Worker signatures of the primitives that have vector workers. The scale
// workers take the 16.16 factor the exported primitive derived from its
// volume; the pan worker scales the samples at odd (right) or even (left)
// positions and copies the others.
using SnxScaleWorker = void (*)(void* dst, const void* src, int64_t factor, int32_t n);
using SnxPanWorker = void (*)(void* dst, const void* src, int64_t factor, int32_t scaled_right, int32_t n);
// Writes `count` units (2-byte samples or 4-byte frames) to dst in reverse
// order, the unit at `last` first: a sound played backwards at unit speed.
using SnxReverseWorker = void (*)(uint8_t* dst, const uint8_t* last, int64_t count);
// Writes `count` 4-byte frames to dst, frame k read at `at` plus (forward) or
// minus (backward) ((acc + k * step) >> 16) frames: a stereo sound at a speed
// other than 1, within a stretch the caller knows lies inside the wave.
using SnxSliceWorker = void (*)(uint8_t* dst, const uint8_t* at, int64_t acc, int64_t step, int64_t count,
                                int32_t forward);
// Adds n bytes of 16-bit samples from src into acc with saturation, each
// sample first scaled by the 16.16 factor `volume` and then, when `pan_lane`
// is 0 (left) or 1 (right), the samples of that channel scaled again by
// `pan`: the staged path's SCALE16, PAN16 and MIX16 in one pass over the
// data, with the same rounding and limits at each step.
using SnxVoiceAddWorker = void (*)(uint8_t* acc, const uint8_t* src, int64_t volume, int64_t pan, int32_t pan_lane,
                                   int32_t n);

// The workers in use, chosen once at load from the features.
struct SnxPrimitiveTable {
    SnxCopyFn copy;
    SnxMixFn mix16;
    SnxScaleWorker scale16;
    SnxPanWorker pan16;
    SnxReverseWorker reverse16;
    SnxReverseWorker reverse32;
    SnxSliceWorker slice32;
    SnxVoiceAddWorker voice_add;
    int64_t (*counter)();
    const char* vector_name;  // "plain", "sse2", "avx2" or "neon"
};
extern SnxPrimitiveTable snx_primitive_table;

// Every worker variant beside its plain twin, for the comparison tests and
// the benchmarks; a variant this processor cannot run has null pointers, and
// a slot a variant has no worker for is null too (the narrower one is used).
struct SnxWorker {
    const char* name;
    SnxCopyFn copy;
    SnxMixFn mix16;
    SnxScaleWorker scale16;
    SnxPanWorker pan16;
    SnxReverseWorker reverse16;
    SnxReverseWorker reverse32;
    SnxSliceWorker slice32;
    SnxVoiceAddWorker voice_add;
};
// The plain workers first, then the vector ones in ascending width.
const std::vector<SnxWorker>& snx_workers();

// Monotonic seconds for the clock measurement.
double snx_now_seconds();

// ------------------------------------------------------------------ waves

struct Wave {
    int16_t* data;  // null = free slot
    int32_t size;   // bytes
    // under the API lock only: a number unique to this wave's lifetime, and how many
    // sound slots were set up on it and not yet let go by the API (at least
    // those that still play it), so that destroying a wave nothing plays
    // skips the walk over the sound table.
    uint32_t serial = 0;
    int32_t sounds = 0;
};

struct SnxWavHeader {
    char riff_id[4];
    int32_t riff_size;
    char wave_id[4];
    char fmt_id[4];
    int32_t fmt_size;
    int16_t format;
    int16_t channels;
    int32_t sample_rate;
    int32_t byte_rate;
    int16_t block_align;
    int16_t bits;
    char data_id[4];
    int32_t data_size;
};

bool snx_wave_valid(int32_t wave);
// A sound slot set up on wave `index`, or let go by the API (API thread).
struct Sound;
void snx_count_wave_sound(Sound* s, int32_t index);
void snx_uncount_wave_sound(Sound* s);
// snx_wave_valid for the API: clears the last error, or says what is wrong.
bool snx_wave_handle_ok(int32_t wave);
int32_t snx_add_wave(int16_t* data, int32_t size);  // -1 when the table cannot grow
// A loader's result into the table, under the API lock (loaders read and
// convert without it): *wave receives the new handle (1), or -1 (0) when
// `block` is null (the loader's refusal text stays), the engine was closed
// meanwhile or the table cannot grow (the block is freed).
int32_t snx_store_loaded_wave(int16_t* block, int32_t size, int32_t* wave);
// For loaders: the device's rate and channels; false when not initialised.
bool snx_device_format(int32_t* rate, int32_t* channels);

// Parses an open file from its start; *data_pos receives the 1-based file
// position of the first data byte. Only reads; refuses what the loader
// cannot convert safely (see snx_wav_reader.cpp).
bool snx_read_wav_header_file(std::FILE* file, SnxWavHeader* header, int32_t* data_pos);
bool snx_read_wav_header(const char* filename, SnxWavHeader* header, int32_t* data_pos);
int16_t* snx_load_wav(const char* filename, int32_t rate, int32_t bits, int32_t channels, int32_t* size);
// True on a thread while SNX_LOAD_MP3FILE loads the temporary file it has
// just written: such a file, which nothing else changes meanwhile, is mapped
// instead of read. Any other file is read, so that one cut short while it
// loads cannot fault the process.
extern thread_local bool snx_wav_own_file;
// Loads that mapped their file so far (the tests check which ones do).
extern std::atomic<int32_t> snx_wav_mapped_loads;
// The largest wave a load converts to, SNX_MAX_WAVEBYTES; tests lower it.
extern std::atomic<int64_t> snx_max_wave_bytes;
// Output frames `frames` source frames at `file_rate` become at `rate`.
double snx_converted_frames(int64_t frames, int32_t file_rate, int32_t rate);
// Whether they fit in snx_max_wave_bytes at `bits` and `channels`; when not,
// the "larger than the limit" error is set. A load refuses what does not fit,
// and the MP3 decoder stops as soon as its output would not.
bool snx_converted_size_fits(int64_t frames, int32_t file_rate, int32_t rate, int32_t bits, int32_t channels);
// The conversion on an open file, for the fuzzer; the file is not closed.
int16_t* snx_load_wav_file(std::FILE* file, int32_t rate, int32_t bits, int32_t channels, int32_t* size);
// The same on `bytes` bytes in memory, read in place: a WAV file's contents
// give the wave the file gives.
int16_t* snx_load_wav_memory(const uint8_t* data, size_t bytes, int32_t rate, int32_t bits, int32_t channels,
                             int32_t* size);

// ----------------------------------------------------------------- sounds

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

    // Both threads change start/position/loops only while holding `lock`,
    // for a few instructions. The API bumps `serial` with every such change,
    // so the mixer, which renders outside the lock from a snapshot, drops its
    // write-back when the API moved the sound in the meantime.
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
    // A fade: `volume` moves linearly to `fade_target` over `fade_frames`
    // more frames, moved on by each pass; 0 = none. `volume_serial` is bumped
    // by every API change of the volume or the fade, so a pass drops its
    // write-back of the volume when the API set one meanwhile.
    std::atomic<int32_t> fade_frames;
    std::atomic<float> fade_target;
    std::atomic<int32_t> fade_stop;
    std::atomic<uint32_t> volume_serial;
    // Smoothing, under the lock: the gains the last pass ended on, valid
    // while `applied_epoch` equals the engine's smoothing epoch.
    float applied_volume;
    float applied_left;
    float applied_right;
    uint32_t applied_epoch;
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

inline void snx_slot_lock(Sound* s) {
    while (s->lock.exchange(1, std::memory_order_acquire) != 0) {
        while (s->lock.load(snx_relaxed) != 0) {
        }
    }
}
inline void snx_slot_unlock(Sound* s) { s->lock.store(0, std::memory_order_release); }

bool snx_sound_valid(int32_t sound);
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

// Frees the slot's buffer once no mixing pass can still be using it.
void snx_release_mixbuffer(Sound* s);
// Re-sizes every existing slot buffer for the device's buffer size; only
// while the plug-in is not calling the mixer.
void snx_resize_mixbuffers(int32_t buffersize);
// Empties every slot (SNX_EXIT).
void snx_clear_sounds();

// ----------------------------------------------------------------- stream

// What the decoder thread needs of the device, copied when the thread is
// started: SNX_INIT changes the engine's own copies only while no decoder runs.
struct SnxStreamDevice {
    int32_t rate;
    int32_t channels;    // 1 or 2: the format the ring holds
    int32_t buffersize;  // the engine's work size, which the end fill pads to
    SnxScaleMp3StereoFn scale_mp3_stereo;
    SnxScaleMp3MonoFn scale_mp3_mono;
    SnxCopySliceMp3Fn copy_slice_mp3;
};

struct SnxStream {
    std::atomic<int32_t> active;
    std::atomic<int32_t> decoding;
    std::thread thread;
    std::FILE* file;
    int32_t file_remaining;
    uint8_t* input_buffer;   // 8192 + 8 guard bytes
    uint8_t* frame_buffer;   // one converted MP3 frame
    uint8_t* ring_start;
    uint8_t* ring_end;
    int32_t ring_size;
    uint8_t* write_position;              // decoder thread only
    std::atomic<uint8_t*> read_position;  // moved by the mixer
    std::atomic<int32_t> ready_bytes;     // += by the decoder, -= by the mixer
    uint8_t* streambuffer;                // buffersize + 512 bytes
    int32_t streambuffer_size;
    std::atomic<float> volume;
    std::atomic<float> pan;
    std::atomic<float> leftgain;
    std::atomic<float> rightgain;
    std::atomic<BufferCallback> callback;
    std::atomic<int32_t> callbackon;
    std::atomic<int32_t> decoder_ran;     // set by the decoder thread as it starts
    std::atomic<int32_t> buffers_taken;   // device buffers the mixer took from this stream
    // Bumped (and waited on by the decoder) whenever room may have appeared in
    // the ring or the decoder is asked to stop: the mixer took bytes, or
    // `decoding` was cleared.
    std::atomic<uint32_t> room_serial;
    // Set by the API with `decoding` cleared: the decoder leaves its loop
    // without finishing, keeping the file and libmad's records for a new
    // decoder (SNX_INIT moving the stream to a new device).
    std::atomic<int32_t> suspend;
    std::atomic<int32_t> finished;        // the decoder ran to its end (file closed)
    SnxStreamDevice device;               // written only while no decoder runs
    mad_stream mstream;
    mad_frame mframe;
    mad_synth msynth;
};

// ---------------------------------------------------------------- filters

// A master filter band is redesigned by the API while the mixer runs it; every
// field is an atomic word so that a pass sees old or new values, never a torn
// one. The runner loads them once per buffer.
struct SnxFilterState {
    std::atomic<float> x1, x2, y1, y2;
};

struct SnxFilter {
    std::atomic<int32_t> enabled;
    std::atomic<float> gain_db;
    std::atomic<float> frequency;
    std::atomic<float> design_rate;
    std::atomic<float> octave;
    std::atomic<float> amplitude;
    std::atomic<float> c1, c2;
    std::atomic<float> b0, b1, b2;
    SnxFilterState left;
    SnxFilterState right;
};

constexpr int32_t SNX_MASTER_FILTERS = 10;

// ----------------------------------------------------------------- engine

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
    std::atomic<int32_t> playedbytes{0};
    // The same count in 64 bits, for the play time: it does not wrap.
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

    // Serialises API calls from any number of threads. Held for the API's
    // bookkeeping only: never while a file is read or decoded, and never by
    // the mixer. Recursive, as API functions call each other.
    std::recursive_mutex api_mutex;

    std::vector<Wave> waves;  // under the API lock only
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

// Held by every API function for its bookkeeping (see `api_mutex`).
struct SnxApiLock {
    SnxApiLock() { snx_engine.api_mutex.lock(); }
    ~SnxApiLock() { snx_engine.api_mutex.unlock(); }
    SnxApiLock(const SnxApiLock&) = delete;
    SnxApiLock& operator=(const SnxApiLock&) = delete;
};

// The selected plug-in's record, null when none is selected.
Plugin* snx_selected_plugin();
void snx_select_routines(int32_t channels);
// Returns once no mixing pass that was running at the call is still running.
void snx_wait_for_mixer();
// Makes every later fill call return untouched, then waits out a running pass.
void snx_close_mixer();

// Plug-in host.
#ifdef __EMSCRIPTEN__
constexpr const char* SNX_PLUGIN_FILE = "plug-web";  // linked in (see dynlib_add_builtin)
#else
constexpr const char* SNX_PLUGIN_FILE = "plug-mm.so";
#endif
void snx_scan_plugins();
int32_t snx_load_plugin(const char* filename, Plugin* record);
void* snx_plugin_symbol(void* lib, const char* name);  // plain, then name@0 ... name@252
// The folder tried when `plugpath` holds no usable plug-in: "snx/" beside the
// library (or program) the engine is part of, with a trailing "/". Tests may
// point it elsewhere; an empty text turns the fallback off.
const std::string& snx_library_plugdir();
void snx_set_library_plugdir(const std::string& dir);
// Largest device buffer the engine takes from a plug-in, in bytes.
constexpr int32_t SNX_MAX_BUFFERSIZE = 1 << 26;
// Loads a library again for an entry whose library SNX_EXIT released: the
// six entry points, without asking PLUG_ISANY again. 1 = loaded.
int32_t snx_reload_plugin(const char* filename, Plugin* record);
// Makes sure plug-in entry `index` has its library loaded (SNX_EXIT releases
// it); true when it has.
bool snx_plugin_loaded(size_t index);
// The selected plug-in's pending notice (PLUG_NOTICE), taken once; empty
// when there is none.
std::string snx_take_device_notice();

// The frame count the callbacks and the buffer queries report for a buffer
// of `bytes`: bytes >> channels, exact for mono and stereo.
int32_t snx_frames_per_buffer(int32_t bytes, int32_t channels);

// Mixer: the fill routine handed to plug-ins, and the chain combiner.
void snx_fill_buffer(Plugin* plugin);

// One mixing pass as its stages see it. Stages append work buffers to `list`
// (never more than SNX_MIX_LIST entries); the combined result goes to `out`.
constexpr int32_t SNX_MIX_LIST = 257;
struct SnxMixPass {
    uint8_t* out;       // the device buffer
    int32_t size;       // bytes to fill
    int32_t channels;   // the record's channel count
    int32_t frames;     // size in frames, for the callbacks
    int32_t frame;      // bytes per frame of the playing routines: 2 mono, 4 otherwise
    int32_t resampler;  // how voices at speeds other than 1 are read (SNX_RESAMPLE_...)
    void* list[SNX_MIX_LIST];
    int32_t entries;
    int32_t streams;    // 1 when the stream held ready bytes at this pass
};
void snx_mix_down(void* destination, void* const* list, int32_t n, int32_t size);

// The fused voice path: plays a sound from its position as the copy routines
// do (speed 1, above 0 or below 0; `frame` 2 or 4 bytes) and adds it, scaled
// and panned by `gains`, into the n bytes at `acc` instead of writing it out.
// n is a whole number of frames. `mode` is the resampler for speeds other
// than 1 (SNX_RESAMPLE_...). The interpolating ones start at and leave in
// *fraction the position's fraction of a frame (16 bits), so a sound moves
// at exactly its speed across passes; nearest ignores it and starts every
// pass at a whole frame, as the copy primitives do.
struct SnxVoiceGains {
    int64_t volume;    // 16.16 factor
    int64_t pan;       // 16.16 factor for the panned channel
    int32_t pan_lane;  // -1 no pan stage, 0 left scaled, 1 right scaled
};
void snx_voice_add(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                   int32_t frame, const SnxVoiceGains& gains, int32_t mode, int32_t* fraction, int32_t n);
// The staged path's copy of a sound at a speed other than 1 read by `mode`,
// with the fraction as snx_voice_add keeps it.
void snx_copy_resampled(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                        int32_t frame, int32_t mode, int32_t* fraction, int32_t n);

// Puts the engine back to its start-up state, unloading every plug-in
// library (the plug-in list is scanned again by the next SNX_INIT). For
// tests and for the module's shutdown.
void snx_engine_reset();

// The calling thread's last failure (SNX_GET_LASTERROR). snx_error sets it
// with printf formatting and returns 0, so a failure site can return it;
// calls that can fail clear it when they start.
void snx_error_clear();
int32_t snx_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* snx_last_error();
// The refusals many functions share, as snx_error: the engine is not
// initialised; an out or in pointer `argument` of `function` is NULL.
int32_t snx_error_uninitialised();
int32_t snx_error_null(const char* function, const char* argument);
// A path as an error text shows it: very long ones cut in the middle.
std::string snx_shown_path(const std::string& path);

// An engine-owned, thread-local copy of a text, valid until the next call of
// the same accessor on this thread.
const char* snx_text_copy(int slot, const char* text, size_t max_len);
