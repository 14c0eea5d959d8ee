/* SPDX-License-Identifier: Zlib */
/* SNX: a sample mixer with loadable output plug-ins.
 *
 * Waves are sample blocks already in the device format, addressed by wave
 * handles; sounds are voices playing a wave, addressed by sound handles. One
 * MP3 file can stream from disk. An output plug-in (plug-mm.so, found in the
 * plug-in directory) owns the audio device and calls the mixer on its own
 * thread once per device buffer.
 *
 * Conventions
 * - Functions returning int32_t return 1 for done and 0 for refused; a
 *   refusal changes nothing. Values come back through out pointers; a
 *   destroyed or failed handle is written as -1 into the caller's variable.
 * - Settings (speed, volume, pan, gains) are clamped into range, not refused.
 * - Byte counts are bytes; samples are signed 16-bit, stereo interleaved
 *   left, right.
 * - Every function is called from the application's thread (one thread at a
 *   time). Callbacks run on the plug-in's output thread.
 * - Texts are returned as engine-owned copies, valid until the same function
 *   is called again on the same thread.
 */
#ifndef SNX_H
#define SNX_H

#include <stdint.h>

#include "snx_export.h"
#include "plugin.h"
#include "primitives.h"

/* The version of these headers. The library's ABI (SONAME libsnx.so.0)
 * stays compatible across every 0.x release. */
#define SNX_VERSION_MAJOR 0
#define SNX_VERSION_MINOR 1
#define SNX_VERSION_PATCH 0
/* The version as one number: major * 10000 + minor * 100 + patch. */
#define SNX_VERSION (SNX_VERSION_MAJOR * 10000 + SNX_VERSION_MINOR * 100 + SNX_VERSION_PATCH)

SNX_BEGIN_DECLS

/* User routine given a buffer of 16-bit samples, the device channel count and
 * the frame count (device buffersize >> channels). Called on the output
 * thread; it may change the samples in place and must not call the API. */
typedef void (*BufferCallback)(int16_t* samples, int32_t channels, int32_t frames);

/* ===================== lifecycle, settings, device ===================== */

/* Loads the output plug-in (the first time), opens the device for the request
 * (rate Hz, channels 1 or 2, buffers cycled, frames per buffer, device index,
 * -1 = default) and starts it. Returns SNX_START's result, 0 when no plug-in
 * accepts. The request is a wish: query SNX_GET_PLUG… for what was opened.
 * A repeated call closes the current device first; waves, sounds and
 * settings survive. */
SNX_API int32_t SNX_INIT(int32_t rate, int32_t channels, int32_t buffers, int32_t frames, int32_t device);

/* Starts the selected plug-in's fill calls; 0 when none is selected. */
SNX_API int32_t SNX_START(void);

/* Stops the fill calls; 1 also when nothing runs. When it returns 1 the mixer
 * is not running and will not run until SNX_START. */
SNX_API int32_t SNX_STOP(void);

/* Stops and closes the device, frees every wave and empties every sound
 * slot. Always 1. */
SNX_API int32_t SNX_EXIT(void);

/* The directory prefix put in front of the plug-in file name "plug-mm.so",
 * used as given (no separator is added). Default: the running program's
 * folder with a trailing "/". The text is copied. */
SNX_API void SNX_SET_PLUGPATH(const char* path);
SNX_API const char* SNX_GET_PLUGPATH(void);

/* Most buffers combined in one mixing pass, clamped to 1 ... 256 (default
 * 128). Works before SNX_INIT. */
SNX_API int32_t SNX_SET_MAXCHANNELS(int32_t n);
SNX_API int32_t SNX_GET_MAXCHANNELS(int32_t* out);

/* Master gain: below 0.001 (or NaN) becomes 0.0, above 2.0 becomes 2.0.
 * 0 before SNX_INIT. */
SNX_API int32_t SNX_SET_MASTERVOLUME(float volume);
SNX_API int32_t SNX_GET_MASTERVOLUME(float* out);

/* Number of plug-ins found and accepted so far. */
SNX_API int32_t SNX_GET_NUMOFPLUGOUTS(void);

/* Texts of the selected plug-in: its last error, its name, its device name.
 * Empty when no plug-in is selected. */
SNX_API const char* SNX_GET_PLUGERROR(void);
SNX_API const char* SNX_GET_PLUGNAME(void);
SNX_API const char* SNX_GET_PLUGDEVICE(void);

/* The device as opened (0 when no plug-in is selected): bytes per buffer,
 * buffers, bytes per frame, frames per buffer, rate in Hz, bits per sample,
 * channels, 1 when signed. */
SNX_API int32_t SNX_GET_PLUGBUFFERSIZE(void);
SNX_API int32_t SNX_GET_PLUGBUFFERS(void);
SNX_API int32_t SNX_GET_PLUGFRAMESIZE(void);
SNX_API int32_t SNX_GET_PLUGFRAMES(void);
SNX_API int32_t SNX_GET_PLUGRATE(void);
SNX_API int32_t SNX_GET_PLUGBITS(void);
SNX_API int32_t SNX_GET_PLUGCHANNELS(void);
SNX_API int32_t SNX_GET_PLUGSIGNED(void);

/* The last PLUG_START result, 0 after a successful stop. */
SNX_API int32_t SNX_GET_PLUGRUNNING(void);

/* Sounds playing / 1 if the stream held data, at the last mixing pass; 0 when
 * the plug-in is not running. */
SNX_API int32_t SNX_GET_PLAYINGSOUNDS(void);
SNX_API int32_t SNX_GET_PLAYINGSTREAMS(void);

/* Bytes of all device buffers filled so far (signed 32-bit, wraps), 0 when
 * not initialised; the same in frames (0 while the byte count is not
 * positive); the same in seconds. */
SNX_API int32_t SNX_GET_PLAYEDBYTES(void);
SNX_API int32_t SNX_GET_PLAYEDSAMPLES(void);
SNX_API double SNX_GET_PLAYTIME(void);

/* ====================== our extensions: diagnostics ===================== */

/* SNX_GET_VERSION: the running library's version, as SNX_VERSION encodes it
 * (major * 10000 + minor * 100 + patch). Compare it with SNX_VERSION to see
 * which library a program met at run time.
 * Thread: any. */
SNX_API int32_t SNX_GET_VERSION(void);

/* SNX_GET_LASTERROR: why the last failed call on this thread failed, as a
 * short English text (which plug-in files were tried and why each was
 * refused, the plug-in's own PLUG_ERROR text, a refused file and the reason,
 * running out of memory, an invalid handle). Calls that can fail clear it
 * when they start, so it is empty after a success.
 * Returns: a zero-terminated copy owned by the engine, valid until the next
 * SNX_GET_LASTERROR on the same thread; never NULL.
 * Thread: any; each thread sees its own failures. */
SNX_API const char* SNX_GET_LASTERROR(void);

/* ================================ waves ================================ */

/* A silent wave of `length` frames in the device format. *wave receives the
 * handle, *samples the zero-filled block (owned by the engine, valid until
 * the wave is destroyed). 0 when either pointer is NULL (nothing written),
 * before SNX_INIT or for length < 1 (*wave = -1). */
SNX_API int32_t SNX_CREATE_WAVE(int32_t length, int32_t* wave, int16_t** samples);

/* Loads a RIFF/WAVE PCM file (8-bit unsigned or 16-bit signed, mono or
 * stereo), converted to the device rate and channels at half amplitude.
 * *wave receives the handle, or -1 on failure. */
SNX_API int32_t SNX_LOAD_WAVFILE(const char* filename, int32_t* wave);

/* Frees the wave; every sound playing it becomes free. *wave becomes -1. */
SNX_API int32_t SNX_DESTROY_WAVE(int32_t* wave);

/* Decodes an MP3 file through a temporary WAV file (wav_name, or an automatic
 * "tmpfile<n>.wav" in the current directory when NULL or empty) into a new
 * wave. *wave receives the handle, or -1 on failure. */
SNX_API int32_t SNX_LOAD_MP3FILE(const char* filename, int32_t* wave, const char* wav_name);

/* ================================ sounds ================================ */

/* Starts a new sound playing `wave`: loops < 1 plays once; speed 1.0 = as
 * recorded, negative = backwards, 0 = 1.0, magnitude 1.5258e-6 ... 16383;
 * volume as given; pan -1 (left) ... 1 (right). With `out` the handle is
 * written there and the slot is kept after the sound ends; without, the
 * mixer frees the slot when the sound ends. Heard from the next buffer on. */
SNX_API int32_t SNX_PLAY_WAVE(int32_t wave, int32_t loops, float speed, float volume, float pan, int32_t* out);

/* A stopped sound of `wave` (loops 0, speed 1, volume 1, pan 0) for
 * SNX_PLAY_SOUND; the handle goes to *out (not NULL). */
SNX_API int32_t SNX_CREATE_SOUND(int32_t wave, int32_t* out);

/* Restarts a sound from its wave's start with `loops` passes (below 1: 1). */
SNX_API int32_t SNX_PLAY_SOUND(int32_t sound, int32_t loops);

/* Frees the sound's slot; *sound becomes -1. */
SNX_API int32_t SNX_DESTROY_SOUND(int32_t* sound);

/* Per-sound controls. Speed as in SNX_PLAY_WAVE; volume clamped to 0 ... 2
 * (below 0.0001: 0); pan clamped to -1 ... 1; loops < 0 becomes 1, 0 ends the
 * sound at the next pass; muted sounds advance unheard; paused ones stand. */
SNX_API int32_t SNX_SET_SOUNDSPEED(int32_t sound, float speed);
SNX_API int32_t SNX_SET_SOUNDVOLUME(int32_t sound, float volume);
SNX_API int32_t SNX_SET_SOUNDPAN(int32_t sound, float pan);
SNX_API int32_t SNX_SET_SOUNDLOOPS(int32_t sound, int32_t loops);
SNX_API int32_t SNX_SET_SOUNDMUTED(int32_t sound, int32_t flag);
SNX_API int32_t SNX_SET_SOUNDPAUSED(int32_t sound, int32_t flag);

/* Read back the controls; 0 when out is NULL or the sound is invalid. */
SNX_API int32_t SNX_GET_SOUNDSPEED(int32_t sound, float* out);
SNX_API int32_t SNX_GET_SOUNDVOLUME(int32_t sound, float* out);
SNX_API int32_t SNX_GET_SOUNDPAN(int32_t sound, float* out);
SNX_API int32_t SNX_GET_SOUNDLOOPS(int32_t sound, int32_t* out);
SNX_API int32_t SNX_GET_SOUNDMUTED(int32_t sound, int32_t* out);
SNX_API int32_t SNX_GET_SOUNDPAUSED(int32_t sound, int32_t* out);

/* The sound's wave bounds and play position (byte addresses), the device
 * channel count and frames per buffer. Each pointer may be NULL. */
SNX_API int32_t SNX_GET_SOUNDPOINTERS(int32_t sound, uint8_t** start, uint8_t** position, uint8_t** end,
                                      int32_t* channels, int32_t* frames);

/* A routine given the sound's buffer (after volume and pan) on every pass
 * that sounds it. Setting it switches it off; enable/disable refuse when no
 * routine is set. */
SNX_API int32_t SNX_SET_SOUNDCALLBACK(int32_t sound, BufferCallback callback);
SNX_API int32_t SNX_ENABLE_SOUNDCALLBACK(int32_t sound);
SNX_API int32_t SNX_DISABLE_SOUNDCALLBACK(int32_t sound);

/* A routine given every finished device buffer. 0 before SNX_INIT. Enabling
 * succeeds once initialised, with or without a routine; disabling always
 * switches off and returns 1 only when initialised and a routine is set. */
SNX_API int32_t SNX_SET_MASTERCALLBACK(BufferCallback callback);
SNX_API int32_t SNX_ENABLE_MASTERCALLBACK(void);
SNX_API int32_t SNX_DISABLE_MASTERCALLBACK(void);

/* ================================ stream ================================ */

/* Opens an MP3 file for streaming; 0 before SNX_INIT or while a stream is
 * active. */
SNX_API int32_t SNX_CREATE_MP3STREAM(const char* filename);

/* Starts the decoder thread with the given volume and pan; returns once it
 * runs. A stream plays its file once: called again on a stream that was
 * started, it ends that stream and returns 0. */
SNX_API int32_t SNX_PLAY_MP3STREAM(float volume, float pan);

/* Stops the decoder thread and releases the stream; 1 also with no stream. */
SNX_API int32_t SNX_END_MP3STREAM(void);

/* The stream's next device buffer, the device channel count and frames per
 * buffer. All three pointers must be valid. */
SNX_API int32_t SNX_GET_STREAMBUFFER(int16_t** buffer, int32_t* channels, int32_t* frames);

/* Stream volume 0 ... 2 (below 0.0001: 0) and pan -1 ... 1. */
SNX_API int32_t SNX_SET_STREAMVOLUME(float volume);
SNX_API int32_t SNX_GET_STREAMVOLUME(float* out);
SNX_API int32_t SNX_SET_STREAMPAN(float pan);
SNX_API int32_t SNX_GET_STREAMPAN(float* out);

/* A routine given the stream's buffer on every pass; setting it switches it
 * off; enable/disable refuse when no routine is set. */
SNX_API int32_t SNX_SET_STREAMCALLBACK(BufferCallback callback);
SNX_API int32_t SNX_ENABLE_STREAMCALLBACK(void);
SNX_API int32_t SNX_DISABLE_STREAMCALLBACK(void);

/* ======================= signal processing, numbers ===================== */

/* Master equaliser band `index` 0 ... 9: a peaking filter at `frequency` Hz
 * (held inside 1 ... rate / 2 - 1) with `gain_db` at the centre and `octave`
 * bandwidth; the mixer runs it only when `enabled` is 1. 0 before SNX_INIT
 * or for an index outside 0 ... 9. */
SNX_API int32_t SNX_SET_MASTERFILTER(int32_t index, float frequency, float gain_db, float octave, int32_t enabled);
SNX_API int32_t SNX_ENABLE_MASTERFILTER(int32_t index);
SNX_API int32_t SNX_DISABLE_MASTERFILTER(int32_t index);

/* Shifts the pitch of `count` samples (mono device) or frames (stereo
 * device) from src into dst by `factor` (2.0 = an octave up) without
 * changing the length. The output lags the input by 1024 samples per
 * channel (the first 128 are silence) and a tone kept at its pitch comes out
 * at 1.5 times its level; results beyond 16 bits become -32768. Keeps state
 * between calls; one caller at a time. Does nothing before SNX_INIT. */
SNX_API void SNX_PITCHSHIFT(int16_t* dst, const int16_t* src, float factor, int32_t count);

/* 20 * log10(volume) and 10^(db / 20). */
SNX_API float SNX_VOLUME_2_DB(float volume);
SNX_API float SNX_DB_2_VOLUME(float db);

/* base ^ exponent; radians to degrees and back. */
SNX_API double SNX_POW(double base, double exponent);
SNX_API double SNX_RAD2DEG(double radians);
SNX_API double SNX_DEG2RAD(double degrees);

/* The engine's own random generator: reseed from the clock; next value in
 * [0, 1). */
SNX_API void SNX_RANDOMIZE(void);
SNX_API double SNX_RND(void);

/* Next key waiting in the program window: its character code, plus 256 for
 * extended keys; 0 when none. */
SNX_API int32_t SNX_GET_KEYCODE(void);

SNX_END_DECLS

#endif
