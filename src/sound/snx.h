/* SPDX-License-Identifier: Zlib */
/* SNX: a sample mixer with loadable output plug-ins.
 *
 * Waves are sample blocks already in the device format, addressed by wave
 * handles; sounds are voices playing a wave, addressed by sound handles.
 * Sound files can stream from disk or memory as sounds (SNX_OPEN_STREAM),
 * besides the one MP3 stream. An output plug-in (plug-mm.so) owns the
 * audio device and calls the mixer on its own thread once per device buffer.
 *
 * Conventions (each function's block below says where it differs)
 * - Functions returning int32_t return 1 for done and 0 for refused; a
 *   refusal changes nothing. SNX_GET_LASTERROR then tells why.
 * - Values come back through out pointers; a destroyed or failed handle is
 *   written as -1 into the caller's variable.
 * - Settings (speed, volume, pan, gains) are clamped into range, not refused;
 *   SNX_PLAY_WAVE takes its volume as given, and SNX_SET_MASTERFILTER
 *   refuses a gain or bandwidth outside its range.
 * - Byte counts are bytes; samples are signed 16-bit, stereo interleaved
 *   left, right; a frame is one sample per channel.
 * - Thread (our extension): every function may be called from any thread,
 *   also while other threads call it or any other function, except
 *   SNX_INIT, SNX_EXIT and SNX_SET_PLUGPATH, which need no other SNX_ call
 *   in flight. Calls are serialised by one engine lock, which a wave load
 *   holds only to add the finished wave: loading a file on one thread while
 *   another plays, changes and destroys sounds works and does not stall it.
 *   The output thread never takes that lock and never waits for a caller:
 *   it reads each sound's settings without waiting (a change being made
 *   shows from the next buffer on), and a sound whose play state a caller
 *   is changing at that instant (start, stop, restart, loops, destroy)
 *   waits for the next buffer rather than the output for the caller;
 *   memory it may be reading is freed only after its running pass has
 *   finished, which is why SNX_DESTROY_SOUND, SNX_DESTROY_WAVE and a few
 *   others can wait up to one device buffer; a caller waiting so lets go
 *   of the engine lock.
 * - Callbacks (our extension: they may act): the sound, stream, end and
 *   master callbacks run on the plug-in's output thread, inside a mixing
 *   pass, and must return quickly. They may call every SNX_ function but
 *   SNX_INIT, SNX_EXIT and SNX_SET_PLUGPATH, which are refused there (0,
 *   and SNX_GET_LASTERROR says why; they would close or move the device
 *   that runs the callback). Nothing waits there: a destroy takes effect
 *   after the pass, that is the buffer being made keeps what was mixed into
 *   it, the handle is invalid at once, and the memory goes once the pass is
 *   over. SNX_STOP stops the device after the running pass.
 * - fork() (our extension) may come at any time: the child of a process whose engine is
 *   open (SNX_INIT succeeded, no SNX_EXIT since) has no output thread, no
 *   decoder and no device, and refuses SNX_INIT and what needs it, with the
 *   reason in SNX_GET_LASTERROR; it never hangs. The child of a process
 *   whose engine is not open uses its own.
 * - Texts are returned as engine-owned, zero-terminated copies, valid until
 *   the same function is called again on the same thread. Never free them.
 */
#ifndef SNX_H
#define SNX_H

#include <stdint.h>

/* Only SNX_ names and BufferCallback are declared here. The output plug-in
 * interface (plugin.h) and the sample primitives (primitives.h) have
 * headers of their own, for the programs that use them. */
#include "snx_export.h"

/* The version of these headers. The library's ABI (SONAME libsnx.so.0)
 * stays compatible across every 0.x release. */
#define SNX_VERSION_MAJOR 0
#define SNX_VERSION_MINOR 1
#define SNX_VERSION_PATCH 0
/* The version as one number: major * 10000 + minor * 100 + patch. */
#define SNX_VERSION (SNX_VERSION_MAJOR * 10000 + SNX_VERSION_MINOR * 100 + SNX_VERSION_PATCH)

SNX_BEGIN_DECLS

/* BufferCallback: a user routine given a buffer of 16-bit samples.
 * samples: the buffer, changed in place if the routine wants.
 * channels: the device channel count (1 or 2).
 * frames: frames in the buffer: the bytes of this fill call (the device
 * buffer size, or less when the plug-in asks for less) >> channels.
 * Thread: called on the output thread, inside the mixing pass; it may call
 * the API (see Callbacks above). */
typedef void (*BufferCallback)(int16_t* samples, int32_t channels, int32_t frames);

/* ===================== lifecycle, settings, device ===================== */

/* SNX_INIT: loads the output plug-in (the first time), opens the device and
 * starts it. The plug-in is looked for as plugpath + "plug-mm.so", then in
 * the "snx/" folder beside the running libsnx.so (our extension: an
 * installed library works with no SNX_SET_PLUGPATH).
 * rate: frames per second, e.g. 44100. channels: 1 or 2.
 * buffers: device buffers cycled, e.g. 3: kept only for the record by
 * plug-mm (SNX_GET_PLUGBUFFERS gives it back), whose queue is SDL's own of
 * at most a quarter of one buffer; the latency is about `frames`. frames:
 * frames per buffer, e.g. 2048. device: device index, 0 ...
 * SNX_GET_DEVICECOUNT - 1, or -1 = the default device.
 * The request is a wish: the SNX_GET_PLUG... queries give what was opened.
 * When the device goes away while it plays (unplugged, or the sound server
 * restarts), plug-mm opens the default device again as soon as there is
 * one, checking every 100 ms, and SNX_GET_LASTERROR says so once.
 * A repeated call closes the current device first; waves, sounds and
 * settings survive, a playing MP3 stream keeps playing on the new device,
 * and a streamed sound plays on from where it was in its file.
 * Waves follow the device: at another rate or channel count every wave is
 * converted to the new format (with the SNX_SET_LOADCONVERTER
 * interpolation, at the same level; stereo to mono takes the mean), so it
 * keeps its pitch and length, and its sounds play on from the same place;
 * the block SNX_CREATE_WAVE handed out then moves (SNX_GET_SOUNDPOINTERS
 * gives where a sound's wave lies now). When
 * a repeated call is refused, the stream ends and the waves stay until the
 * next successful call or SNX_EXIT.
 * A plug-in whose device buffer is not a whole number of frames (2 bytes
 * mono, 4 stereo), is under 4 bytes or over 64 MiB is closed again and
 * counts as refusing: SNX_INIT(44100, 1, 3, 1, -1), a 2-byte buffer, fails.
 * Returns: SNX_START's result (1 = playing); 0 when no plug-in is found or
 * none opens a device (SNX_GET_LASTERROR names the files tried and why).
 * Refused (0) from a callback.
 * Thread: any, with no other SNX_ call in flight on another thread. */
SNX_API int32_t SNX_INIT(int32_t rate, int32_t channels, int32_t buffers, int32_t frames, int32_t device);

/* SNX_START: starts the selected plug-in's fill calls.
 * Returns: the plug-in's PLUG_START result (1 = started); 0 when no plug-in
 * is selected. Thread: any. */
SNX_API int32_t SNX_START(void);

/* SNX_STOP: stops the fill calls.
 * Returns: 1 when stopped, also when nothing ran; then the mixer is not
 * running and will not run until SNX_START. 0 when the plug-in failed to
 * stop. Thread: any. */
SNX_API int32_t SNX_STOP(void);

/* SNX_EXIT: stops and closes the device, ends the stream, frees every wave,
 * empties every sound slot and removes the private temporary folder
 * (SNX_LOAD_MP3FILE). Handles held by the program become invalid.
 * Returns: 1; 0 from a callback, where it is refused.
 * Thread: any, with no other SNX_ call in flight on another thread. */
SNX_API int32_t SNX_EXIT(void);

/* SNX_SET_PLUGPATH: the folder prefix put in front of "plug-mm.so".
 * path: used exactly as given: NO separator is added, so pass a trailing
 * "/" ("plugins/" finds plugins/plug-mm.so, "plugins" finds
 * pluginsplug-mm.so). NULL = "". Copied; the caller keeps its text.
 * Default: the running program's folder with a trailing "/".
 * Used by the next SNX_INIT that has no plug-in yet; once a plug-in is
 * found it is kept, and later changes do not move it. Refused from a
 * callback (SNX_GET_LASTERROR says so; the path stays).
 * Thread: any, with no other SNX_ call in flight on another thread. */
SNX_API void SNX_SET_PLUGPATH(const char* path);

/* SNX_GET_PLUGPATH: plugpath as set (or the default), unchanged.
 * Returns: an engine-owned copy. Thread: any. */
SNX_API const char* SNX_GET_PLUGPATH(void);

/* SNX_SET_MAXCHANNELS: most buffers combined in one mixing pass, the
 * stream's counting as one; the sounds beyond it, in slot order, are not
 * heard but still move on and end. Works before SNX_INIT.
 * n: clamped to 1 ... 256 (default 128).
 * Returns: always 1. Thread: any. */
SNX_API int32_t SNX_SET_MAXCHANNELS(int32_t n);

/* SNX_GET_MAXCHANNELS: the limit into *out.
 * Returns: 1; 0 when out is NULL. Thread: any. */
SNX_API int32_t SNX_GET_MAXCHANNELS(int32_t* out);

/* SNX_SET_MASTERVOLUME: the gain of the whole mix.
 * volume: factor 0 ... 2; below 0.001 (or NaN) becomes 0.0, above 2.0
 * becomes 2.0.
 * Returns: 1; 0 before SNX_INIT. Thread: any. */
SNX_API int32_t SNX_SET_MASTERVOLUME(float volume);

/* SNX_GET_MASTERVOLUME: the master gain into *out.
 * Returns: 1; 0 before SNX_INIT or when out is NULL.
 * Thread: any. */
SNX_API int32_t SNX_GET_MASTERVOLUME(float* out);

/* SNX_GET_NUMOFPLUGOUTS: the number of plug-ins found and accepted so far
 * (0 before the first SNX_INIT). Thread: any. */
SNX_API int32_t SNX_GET_NUMOFPLUGOUTS(void);

/* SNX_GET_PLUGERROR, SNX_GET_PLUGNAME, SNX_GET_PLUGDEVICE: the selected
 * plug-in's last error text, its name, the name of its opened device.
 * Returns: engine-owned copies; empty when no plug-in is selected (after a
 * failed SNX_INIT, use SNX_GET_LASTERROR instead).
 * Thread: any. */
SNX_API const char* SNX_GET_PLUGERROR(void);
SNX_API const char* SNX_GET_PLUGNAME(void);
SNX_API const char* SNX_GET_PLUGDEVICE(void);

/* SNX_GET_PLUGBUFFERSIZE ... SNX_GET_PLUGSIGNED: the device as opened:
 * bytes per buffer, buffers cycled, bytes per frame, frames per buffer,
 * rate in Hz, bits per sample (16), channels, 1 when samples are signed.
 * Returns: the value; 0 when no plug-in is selected.
 * Thread: any. */
SNX_API int32_t SNX_GET_PLUGBUFFERSIZE(void);
SNX_API int32_t SNX_GET_PLUGBUFFERS(void);
SNX_API int32_t SNX_GET_PLUGFRAMESIZE(void);
SNX_API int32_t SNX_GET_PLUGFRAMES(void);
SNX_API int32_t SNX_GET_PLUGRATE(void);
SNX_API int32_t SNX_GET_PLUGBITS(void);
SNX_API int32_t SNX_GET_PLUGCHANNELS(void);
SNX_API int32_t SNX_GET_PLUGSIGNED(void);

/* SNX_GET_PLUGRUNNING: the last PLUG_START result; 0 after a successful
 * SNX_STOP and before the first start. Thread: any. */
SNX_API int32_t SNX_GET_PLUGRUNNING(void);

/* SNX_GET_PLAYINGSOUNDS: sounds playing at the last mixing pass (muted ones
 * included; paused ones and those on a paused bus not). SNX_GET_PLAYINGSTREAMS:
 * 1 when the stream held data at the last pass. Both 0 when the plug-in is
 * not running.
 * Thread: any. */
SNX_API int32_t SNX_GET_PLAYINGSOUNDS(void);
SNX_API int32_t SNX_GET_PLAYINGSTREAMS(void);

/* SNX_GET_PLAYEDBYTES: bytes of all device buffers filled since SNX_INIT
 * (the first one, or the first after SNX_EXIT: a repeated SNX_INIT counts
 * on), signed 32-bit, wrapping after about 3.4 hours of 44.1 kHz stereo; 0
 * when not initialised. SNX_GET_PLAYEDSAMPLES: the same in frames, 0 while
 * the byte count is not positive. SNX_GET_PLAYTIME: the same in seconds,
 * counted in 64 bits: it does not wrap.
 * Thread: any. */
SNX_API int32_t SNX_GET_PLAYEDBYTES(void);
SNX_API int32_t SNX_GET_PLAYEDSAMPLES(void);
SNX_API double SNX_GET_PLAYTIME(void);

/* ======================= our extensions: devices ======================= */

/* SNX_GET_DEVICECOUNT: how many output devices the plug-in offers, the
 * numbers SNX_INIT's `device` takes. Asks the selected plug-in, or before
 * SNX_INIT the first one found in the plug-in folders (looking for it now,
 * as SNX_INIT would). A plug-in without a device list offers one device,
 * the default.
 * count: receives the count (0 when the plug-in finds none now).
 * Returns: 1; 0 when count is NULL or no plug-in is found.
 * Thread: any, also from a callback. */
SNX_API int32_t SNX_GET_DEVICECOUNT(int32_t* count);

/* SNX_GET_DEVICENAME: the name of output device `index`, 0 ...
 * SNX_GET_DEVICECOUNT - 1, as the plug-in names it ("default" for the one
 * device of a plug-in without a list).
 * name, size: the caller's buffer of size bytes (>= 1); the name is cut
 * to size - 1 bytes (at most 4095) and always zero-terminated.
 * Returns: 1; 0 when name is NULL, size is below 1, no plug-in is found or
 * index is out of range (nothing is written).
 * Thread: any, also from a callback. */
SNX_API int32_t SNX_GET_DEVICENAME(int32_t index, char* name, int32_t size);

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
 * when they start, so it is empty after a success. An event of the device
 * (plug-mm lost it and opened the default device again) is shown once, on
 * whichever thread asks first, as a line of its own after that text.
 * Returns: a zero-terminated copy owned by the engine, valid until the next
 * SNX_GET_LASTERROR on the same thread; never NULL.
 * Thread: any; each thread sees its own failures. */
SNX_API const char* SNX_GET_LASTERROR(void);

/* ================================ waves ================================ */

/* SNX_CREATE_WAVE: a silent wave in the device format.
 * length: frames, >= 1. wave: receives the handle. samples: receives the
 * zero-filled block (length * channels samples), owned by the engine and
 * valid until the wave is destroyed or a repeated SNX_INIT converts it to
 * another device format; write the sound into it.
 * Returns: 1; 0 when either pointer is NULL (nothing written), before
 * SNX_INIT, for length < 1 or out of memory (*wave = -1).
 * Thread: any. */
SNX_API int32_t SNX_CREATE_WAVE(int32_t length, int32_t* wave, int16_t** samples);

/* The largest wave a load makes (our extension): 256 MiB after conversion
 * to the device format, 25 minutes of 44.1 kHz stereo. A file at a low rate
 * grows by the rate ratio (12 KB at 1 Hz would be 2 GiB at 44.1 kHz); a
 * load that would be larger is refused. SNX_CREATE_WAVE is not limited. */
#define SNX_MAX_WAVEBYTES (256 * 1024 * 1024)

/* SNX_LOAD_WAVFILE: loads a RIFF/WAVE PCM file (8-bit unsigned or 16-bit
 * signed, mono or stereo) into a new wave, converted to the device rate and
 * channels at half amplitude.
 * filename: path of the file. wave: receives the handle, -1 on failure.
 * Returns: 1; 0 before SNX_INIT, when wave is NULL or the file is missing or
 * refused, also when the converted wave would be larger than
 * SNX_MAX_WAVEBYTES. Only a regular file is read: a FIFO, a device or a
 * folder is refused at once, without waiting. Thread: any. */
SNX_API int32_t SNX_LOAD_WAVFILE(const char* filename, int32_t* wave);

/* SNX_DESTROY_WAVE: frees the wave; every sound playing it becomes free.
 * wave: the handle, set to -1.
 * Returns: 1; 0 for NULL or an invalid handle. Thread: any. */
SNX_API int32_t SNX_DESTROY_WAVE(int32_t* wave);

/* SNX_LOAD_MP3FILE: decodes a whole MP3 file into a new wave, through a
 * temporary WAV file that is removed afterwards.
 * filename: the MP3 file. wave: receives the handle, -1 on failure.
 * wav_name: the temporary file's name, used as given (an existing file is
 * overwritten); or NULL / "" for an automatic one, "tmpfile<n>.wav" in the
 * process's private folder $TMPDIR/snx-XXXXXX (default /tmp), removed by
 * SNX_EXIT and at exit. The folder holds a "lock" file, locked with flock
 * while the process lives; the first folder a process makes removes those
 * that killed processes left (our name, this user's, lock not held), and
 * of those only our files.
 * Both files must be regular files (wav_name may also not exist yet): a
 * FIFO, a device or a folder is refused at once, without waiting. A write
 * beyond the process's file-size limit fails the load ("File too large" in
 * the text) rather than ending the process with SIGXFSZ, and removes the
 * temporary file.
 * Returns: 1; 0 before SNX_INIT or when the file cannot be decoded.
 * Thread: any. */
SNX_API int32_t SNX_LOAD_MP3FILE(const char* filename, int32_t* wave, const char* wav_name);

/* ================== our extensions: loading from memory ================= */

/* SNX_LOAD_WAVMEMORY: SNX_LOAD_WAVFILE on the bytes of a WAV file held in
 * memory: the same bytes give exactly the same wave, and are refused for
 * the same reasons (a data chunk claiming more than the buffer holds is cut
 * to the frames present, as with a file).
 * data: the file's bytes, only read during the call; the caller keeps them.
 * size: their count in bytes, 0 ... 2^31 - 1 (0 is refused as too short).
 * wave: receives the handle, -1 on failure.
 * Returns: 1; 0 before SNX_INIT, when wave is NULL, for a negative size, a
 * NULL data with a size above 0, or bytes that are refused.
 * Thread: any. */
SNX_API int32_t SNX_LOAD_WAVMEMORY(const void* data, int32_t size, int32_t* wave);

/* SNX_LOAD_MP3MEMORY: SNX_LOAD_MP3FILE on the bytes of an MP3 file held in
 * memory, decoded in memory with no temporary file: the same bytes give
 * exactly the same wave, and are refused for the same reasons.
 * data: the file's bytes, only read during the call; the caller keeps them.
 * size: their count in bytes, 1 ... 2^31 - 1. wave: receives the handle, -1
 * on failure.
 * Returns: 1; 0 before SNX_INIT, when wave is NULL, for a size of 0 or below,
 * a NULL data with a size above 0, bytes without a decodable frame, or out
 * of memory. Thread: any. */
SNX_API int32_t SNX_LOAD_MP3MEMORY(const void* data, int32_t size, int32_t* wave);

/* SNX_LOAD_FILE: loads a sound file of any format this build reads, told by
 * its content, not its name: WAV (PCM of 8, 16, 24 or 32 bits, 32- or 64-bit
 * float, A-law, mu-law, IMA ADPCM, also as WAVE_FORMAT_EXTENSIBLE), Ogg
 * Vorbis, Opus, FLAC (native or in Ogg) and, unless the build leaves it
 * out, MP3. One or two channels (Opus: any, mixed to stereo). The wave has
 * the device format and the level of SNX_LOAD_WAVFILE: a WAV file that
 * SNX_LOAD_WAVFILE loads gives the same wave sample for sample. MP3 is
 * gapless: a LAME/Xing header's encoder delay and padding are cut, so a
 * file encoded from 44100 frames gives 44100 frames at 44100 Hz
 * (SNX_LOAD_MP3FILE keeps every decoded frame). The converted wave is at
 * most SNX_MAX_WAVEBYTES, and so is the decoded sound at its own rate when
 * the device's differs. Damaged data ends the wave where it starts (a file
 * cut short loads what it holds); a file damaged before any sound is
 * refused.
 * filename: zero-terminated path of a regular file, read during the call.
 * wave: receives the handle, -1 on failure.
 * Returns: 1; 0 before SNX_INIT, when wave or filename is NULL, or the file
 * is refused (SNX_GET_LASTERROR says why). Thread: any. */
SNX_API int32_t SNX_LOAD_FILE(const char* filename, int32_t* wave);

/* SNX_LOAD_MEMORY: SNX_LOAD_FILE on the bytes of a file held in memory: the
 * same bytes give the same wave.
 * data: the file's bytes, only read during the call; the caller keeps them.
 * size: their count in bytes, 0 ... 2^31 - 1. wave: receives the handle, -1
 * on failure.
 * Returns: 1; 0 before SNX_INIT, when wave is NULL, for a negative size, a
 * NULL data with a size above 0, or bytes that are refused. Thread: any. */
SNX_API int32_t SNX_LOAD_MEMORY(const void* data, int32_t size, int32_t* wave);

/* ================================ sounds ================================ */

/* SNX_PLAY_WAVE: starts a new sound playing `wave`, heard from the next
 * device buffer on.
 * loops: passes through the wave, < 1 plays once. speed: 1.0 = as recorded,
 * negative = backwards, 0 = 1.0, magnitude 1.5258e-6 ... 16383.
 * Backwards, a sound starts at the wave's FIRST frame and wraps from there
 * to the end at once, which spends one pass: loops 1 plays that one frame
 * only, loops 2 plays it and then the wave once backwards; pass n + 1 to
 * hear the wave n times.
 * volume: a factor taken as given, not limited as SNX_SET_SOUNDVOLUME
 * limits it: 1 = as loaded, above 1 louder (samples are held to 16 bits),
 * a negative factor also inverts the wave, NaN is silence (kept as 0), and
 * beyond +-65536, where every sample saturates, it is kept as +-65536:
 * SNX_GET_SOUNDVOLUME gives back the factor the mixer plays.
 * pan: -1 (left) ... 1 (right). out: receives the handle
 * and keeps the slot after the sound ends (free it with
 * SNX_DESTROY_SOUND); NULL lets the mixer free the slot when it ends.
 * Returns: 1; 0 for an invalid wave or out of memory.
 * Thread: any. */
SNX_API int32_t SNX_PLAY_WAVE(int32_t wave, int32_t loops, float speed, float volume, float pan, int32_t* out);

/* SNX_CREATE_SOUND: a stopped sound of `wave` (loops 0, speed 1, volume 1,
 * pan 0), started with SNX_PLAY_SOUND.
 * out: receives the handle (not NULL).
 * Returns: 1; 0 for an invalid wave, a NULL out or out of memory.
 * Thread: any. */
SNX_API int32_t SNX_CREATE_SOUND(int32_t wave, int32_t* out);

/* SNX_PLAY_SOUND: restarts a sound from its wave's start; whether it is
 * paused or muted stays as it was.
 * loops: passes, below 1 = 1 (backwards, see SNX_PLAY_WAVE).
 * Returns: 1; 0 for an invalid handle, or a stream whose file cannot be
 * read from its start (the sound then goes on as it was). Thread: any. */
SNX_API int32_t SNX_PLAY_SOUND(int32_t sound, int32_t loops);

/* SNX_DESTROY_SOUND: frees the sound's slot; *sound becomes -1.
 * Returns: 1; 0 for NULL or an invalid handle. Thread: any. */
SNX_API int32_t SNX_DESTROY_SOUND(int32_t* sound);

/* SNX_SET_SOUNDSPEED ... SNX_SET_SOUNDPAUSED: per-sound controls.
 * speed: as in SNX_PLAY_WAVE. volume: clamped to 0 ... 2 (below 0.0001: 0).
 * pan: clamped to -1 ... 1. loops: passes still to play, < 0 becomes 1, 0
 * ends the sound at the next pass. flag: stored as given, non-zero = on,
 * 0 = off; muted sounds advance unheard, paused ones stand still.
 * Returns: 1; 0 for an invalid handle. Thread: any. */
SNX_API int32_t SNX_SET_SOUNDSPEED(int32_t sound, float speed);
SNX_API int32_t SNX_SET_SOUNDVOLUME(int32_t sound, float volume);
SNX_API int32_t SNX_SET_SOUNDPAN(int32_t sound, float pan);
SNX_API int32_t SNX_SET_SOUNDLOOPS(int32_t sound, int32_t loops);
SNX_API int32_t SNX_SET_SOUNDMUTED(int32_t sound, int32_t flag);
SNX_API int32_t SNX_SET_SOUNDPAUSED(int32_t sound, int32_t flag);

/* SNX_GET_SOUNDSPEED ... SNX_GET_SOUNDPAUSED: the controls into *out, as
 * the mixer uses them (the volume a running fade has reached).
 * Returns: 1; 0 when out is NULL or the handle is invalid.
 * Thread: any. */
SNX_API int32_t SNX_GET_SOUNDSPEED(int32_t sound, float* out);
SNX_API int32_t SNX_GET_SOUNDVOLUME(int32_t sound, float* out);
SNX_API int32_t SNX_GET_SOUNDPAN(int32_t sound, float* out);
SNX_API int32_t SNX_GET_SOUNDLOOPS(int32_t sound, int32_t* out);
SNX_API int32_t SNX_GET_SOUNDMUTED(int32_t sound, int32_t* out);
SNX_API int32_t SNX_GET_SOUNDPAUSED(int32_t sound, int32_t* out);

/* SNX_GET_SOUNDPOINTERS: the sound's wave bounds and play position (byte
 * addresses inside the engine-owned wave, read-only), the device channel
 * count and frames per buffer (the buffer size in bytes shifted right by the
 * channel count). Each pointer may be NULL.
 * Returns: 1; 0 for an invalid handle. Thread: any. */
SNX_API int32_t SNX_GET_SOUNDPOINTERS(int32_t sound, uint8_t** start, uint8_t** position, uint8_t** end,
                                      int32_t* channels, int32_t* frames);

/* SNX_SET_SOUNDCALLBACK: a routine given the sound's buffer (after volume
 * and pan) on every pass that sounds it; setting it switches it off, enable
 * switches it on. The routine runs on the output thread.
 * Returns: 1; 0 for an invalid handle; enable/disable also 0 when no
 * routine is set. Set and disable return once the routine is not running
 * (as for SNX_DISABLE_MASTERCALLBACK). Thread: any. */
SNX_API int32_t SNX_SET_SOUNDCALLBACK(int32_t sound, BufferCallback callback);
SNX_API int32_t SNX_ENABLE_SOUNDCALLBACK(int32_t sound);
SNX_API int32_t SNX_DISABLE_SOUNDCALLBACK(int32_t sound);

/* SNX_SET_MASTERCALLBACK: a routine given every finished device buffer,
 * after the master volume and equaliser; setting it switches it off. The
 * routine runs on the output thread.
 * Returns: 1; 0 before SNX_INIT. SNX_ENABLE_MASTERCALLBACK: 1 once
 * initialised, with or without a routine. SNX_DISABLE_MASTERCALLBACK: always
 * switches off; 1 only when initialised and a routine is set. Once either
 * has returned 1, the routine is not running (called from a callback: once
 * the running pass is over), so its data may be freed; they wait up to one
 * device buffer for that. Thread: any. */
SNX_API int32_t SNX_SET_MASTERCALLBACK(BufferCallback callback);
SNX_API int32_t SNX_ENABLE_MASTERCALLBACK(void);
SNX_API int32_t SNX_DISABLE_MASTERCALLBACK(void);

/* ================ our extensions: control of each sound ================ */

/* SNX_EndCallback: a routine told that a sound has ended.
 * sound: the sound's handle. user: the pointer given with the routine.
 * Thread: called on the output thread, inside the mixing pass. It must
 * return quickly and may call the API (see Callbacks at the top):
 *
 *     static void on_end(int32_t sound, void* user) {
 *         (void)sound;
 *         SNX_PLAY_SOUND(*(int32_t*)user, 1);       the next shot, at once
 *     }
 *     SNX_SET_SOUNDENDCALLBACK(shot, on_end, &next_shot);
 */
typedef void (*SNX_EndCallback)(int32_t sound, void* user);

/* SNX_IS_SOUNDPLAYING: whether the sound still plays.
 * out: receives 1 from the moment SNX_PLAY_WAVE or SNX_PLAY_SOUND starts it
 * until the mixer has mixed its last frame, or SNX_STOP_SOUND,
 * SNX_SET_SOUNDLOOPS(sound, 0) or a stopping fade ended it; 0 after that
 * and for a sound made by SNX_CREATE_SOUND and not yet played. Paused and
 * muted sounds still play.
 * Returns: 1; 0 for an invalid handle (a sound played without keeping its
 * handle is freed when it ends) or a NULL out. Thread: any. */
SNX_API int32_t SNX_IS_SOUNDPLAYING(int32_t sound, int32_t* out);

/* SNX_SET_SOUNDENDCALLBACK: callback(sound, user) runs once each time the
 * sound ends: right after the mixing pass that mixed its last frame, or in
 * the next pass after SNX_STOP_SOUND, SNX_SET_SOUNDLOOPS(sound, 0) or a
 * stopping fade ended it. It never runs for a sound that was destroyed, or
 * freed with its wave, before its end was reported.
 * callback: the routine (see SNX_EndCallback), NULL = none. user: handed
 * to it unchanged; the caller owns it.
 * Once this call has replaced a routine, or SNX_DESTROY_SOUND has
 * returned, the old routine is not running and will not run again, so its
 * user data may be freed (called from a callback: once the running pass is
 * over). A new sound starts without a routine;
 * SNX_PLAY_SOUND keeps it.
 * Returns: 1; 0 for an invalid handle. Thread: any. */
SNX_API int32_t SNX_SET_SOUNDENDCALLBACK(int32_t sound, SNX_EndCallback callback, void* user);

/* SNX_STOP_SOUND: ends the sound now, as if it had played out: silent from
 * the next device buffer on, its end routine runs, a sound played without
 * keeping its handle is freed and a kept one can be started again with
 * SNX_PLAY_SOUND. A running fade is dropped. A sound that has already ended
 * is left alone.
 * Returns: 1; 0 for an invalid handle. Thread: any. */
SNX_API int32_t SNX_STOP_SOUND(int32_t sound);

/* SNX_PLAY_SOUNDAT: SNX_PLAY_SOUND starting exactly at `frame` of the
 * played-frames clock: the frame count SNX_GET_PLAYEDSAMPLES reports (its
 * value after the buffer that plays that frame has been asked for, less
 * one), counted in 64 bits. The sound is silent before it and counts as
 * playing meanwhile; a frame already played (or 0) starts it with the next
 * buffer, as SNX_PLAY_SOUND does.
 * Returns: 1; 0 for an invalid handle. Thread: any. */
SNX_API int32_t SNX_PLAY_SOUNDAT(int32_t sound, int32_t loops, int64_t frame);

/* SNX_QUEUE_SOUND: `next` starts (once, from its first frame) on the frame
 * right after `sound` plays out (its last loop ends, or a stopping fade
 * ends it), in the same buffer: no frame of silence between them. Stopping
 * or destroying `sound` drops the queue; the queue is used once. A sound
 * started from `sound`'s end routine (SNX_PLAY_SOUND, SNX_PLAY_WAVE) begins
 * on that frame too.
 * next: a sound whose handle is kept (SNX_CREATE_SOUND, or SNX_PLAY_WAVE
 * with an out handle), not `sound` itself; -1 clears the queue.
 * Returns: 1; 0 for an invalid handle or a `next` that is freed when it
 * ends. Thread: any. */
SNX_API int32_t SNX_QUEUE_SOUND(int32_t sound, int32_t next);

/* SNX_SET_SOUNDPRIORITY: the sound's priority at the SNX_SET_MAXCHANNELS
 * limit, higher wins; 0 for every new sound. While more sounds play (not
 * paused, not muted) than the limit lets be heard and their priorities
 * differ, the highest are heard; of equal priority, those already heard
 * come first, the newest before the oldest, then new ones in slot order. A
 * sound beyond the limit whose priority is below a heard one's ends there,
 * as SNX_STOP_SOUND would end it (its end routine runs; SNX_IS_SOUNDPLAYING
 * gives 0): so a new sound of higher priority than the lowest playing one is
 * heard from the next buffer on in place of the lowest-priority, oldest
 * voice, and one that cannot be heard is not left playing unheard. With
 * equal priorities the slot order decides as before: the sounds beyond the
 * limit move on unheard.
 * priority: any int32. SNX_GET_SOUNDPRIORITY writes it into *priority.
 * Returns: 1; 0 for an invalid handle (or a NULL priority). Thread: any. */
SNX_API int32_t SNX_SET_SOUNDPRIORITY(int32_t sound, int32_t priority);
SNX_API int32_t SNX_GET_SOUNDPRIORITY(int32_t sound, int32_t* priority);

/* Fade curves (our extension). LINEAR: a straight line of the volume, frame
 * by frame. EQUALPOWER: its square moves along sin^2, so a fade out follows
 * cos and a fade in sin, and two cross-faded sounds of one level keep it.
 * EXPONENTIAL: a straight line in decibels, silence taken as -60 dB. A curve
 * is followed in one straight piece per device buffer, exact at its end. */
#define SNX_FADE_LINEAR 0
#define SNX_FADE_EQUALPOWER 1
#define SNX_FADE_EXPONENTIAL 2

/* SNX_FADE_SOUND, SNX_FADE_SOUNDCURVE: moves the sound's volume from its
 * current value to `volume` over `milliseconds` of output, from the next
 * mixing pass on, along `curve` (SNX_FADE_*; SNX_FADE_SOUND: LINEAR). The
 * fade moves on while the sound plays (a muted sound, or one beyond
 * SNX_SET_MAXCHANNELS, unheard); a paused or ended one holds it until it
 * plays again. SNX_GET_SOUNDVOLUME follows it buffer by buffer and ends at
 * `volume`. SNX_SET_SOUNDVOLUME, another fade or SNX_STOP_SOUND replaces it.
 * volume: as for SNX_SET_SOUNDVOLUME, clamped to 0 ... 2 (below 0.0001 or
 * NaN: 0). milliseconds: 0 ... 3600000 (one hour); 0 sets the volume at
 * once. stop_at_end: non-zero = the sound stops where the fade ends (as
 * SNX_STOP_SOUND; the rest of that buffer is silent), 0 = it plays on.
 * Returns: 1; 0 for an invalid handle, a duration that is NaN, negative or
 * above one hour, or an unknown curve (nothing changes). Thread: any. */
SNX_API int32_t SNX_FADE_SOUND(int32_t sound, float volume, float milliseconds, int32_t stop_at_end);
SNX_API int32_t SNX_FADE_SOUNDCURVE(int32_t sound, float volume, float milliseconds, int32_t stop_at_end,
                                    int32_t curve);

/* SNX_CROSSFADE_SOUNDS: one cross-fade of `milliseconds` along `curve`
 * (SNX_FADE_EQUALPOWER for two pieces of music): `from` fades from the
 * volume it plays at to 0 and stops there (its end routine runs), and `to`
 * fades to `volume`, from the volume it plays at or, when it does not play
 * (SNX_IS_SOUNDPLAYING 0), from 0, started from its first frame with
 * `loops` passes as SNX_PLAY_SOUND starts it. Both fades are timed from the
 * same frame of the output, the next buffer's first; each is a fade as
 * SNX_FADE_SOUNDCURVE makes it (a paused sound holds its own).
 * Returns: 1; 0 for an invalid handle, from == to, or a duration or curve
 * SNX_FADE_SOUNDCURVE refuses (nothing changes). Thread: any. */
SNX_API int32_t SNX_CROSSFADE_SOUNDS(int32_t from, int32_t to, int32_t loops, float volume, float milliseconds,
                                     int32_t curve);

/* SNX_SET_SMOOTHING: 1 = when a sound's volume or pan changes
 * (SNX_SET_SOUNDVOLUME, SNX_SET_SOUNDPAN), the next device buffer ramps
 * frame by frame from the old gains to the new ones, instead of stepping at
 * its start; the sound's ramp costs about one extra pass over its buffer.
 * A pause, a mute and a stop (SNX_STOP_SOUND, SNX_SET_SOUNDLOOPS(s, 0)) of
 * a sound that was heard fade it out over the next buffer's first 5 ms (a
 * paused sound then holds 5 ms further on), a resume or an unmute fades it
 * in over 5 ms, and so do the sounds on a bus paused, muted or let go,
 * and a change of the master volume moves over 5 ms; a bus's volume always
 * does. SNX_DESTROY_SOUND of a sound heard in the last buffer fades it out
 * over 5 ms of the next one, without its end routine, and frees it there
 * (a sound that streams its file is cut off at once).
 * 0 (default) = settings step at buffer edges and the output is exactly
 * that of the plain mixer. Works before SNX_INIT.
 * flag: 0 or 1; any other value counts as 1.
 * Returns: always 1. SNX_GET_SMOOTHING: the setting into *out; 0 when out
 * is NULL. Thread: any. */
SNX_API int32_t SNX_SET_SMOOTHING(int32_t flag);
SNX_API int32_t SNX_GET_SMOOTHING(int32_t* out);

/* ========================= our extensions: buses ========================= */

/* Buses group sounds, the MP3 stream and other buses under the master, as a
 * mixing desk's groups do: a music bus and an effects bus with a slider each.
 * A sound plays at its own volume times the volume of every bus on its way
 * to the master; a paused bus holds its sounds where they are (they neither
 * move on nor sound), a muted one lets them move on unheard (and not count
 * towards SNX_SET_MAXCHANNELS), each of them also for the buses below it.
 * Buses nest at most 8 deep; 255 can exist at once. Handles are 1 ... 255;
 * 0 is the master (its volume is SNX_SET_MASTERVOLUME's). A sound starts on
 * the master; SNX_EXIT removes every bus. With no bus made, the mix is the
 * same as without buses, sample for sample. */

/* SNX_BusCallback: a routine given a bus's own mix each pass.
 * samples: the bus's sounds and buses added up after their volumes (the
 * bus's own included), before it is added to its parent's; changed in
 * place if the routine wants. channels, frames: as for BufferCallback.
 * user: the pointer given with the routine.
 * Thread: called on the output thread inside the pass; it may call the API
 * (see Callbacks at the top). */
typedef void (*SNX_BusCallback)(int16_t* samples, int32_t channels, int32_t frames, void* user);

/* The MP3 stream's handle for SNX_SET_SOUNDBUS. */
#define SNX_STREAM_SOUND (-2)

/* SNX_CREATE_BUS: a new bus right under the master, at volume 1.0, not
 * paused, not muted, without a callback.
 * bus: receives the handle (1 ... 255), -1 when all are in use.
 * Returns: 1; 0 when bus is NULL or 255 buses exist. Works before SNX_INIT.
 * Thread: any. */
SNX_API int32_t SNX_CREATE_BUS(int32_t* bus);

/* SNX_DESTROY_BUS: removes the bus; its sounds, its buses and the stream
 * when it was on it move to its parent, from the next pass on.
 * Returns: 1; 0 for a handle that is not a bus. Thread: any. */
SNX_API int32_t SNX_DESTROY_BUS(int32_t bus);

/* SNX_SET_SOUNDBUS: puts a sound (or the MP3 stream: SNX_STREAM_SOUND) on
 * a bus, 0 = the master, from the next pass on. The stream stays on its
 * bus from one stream to the next; a paused bus holds the stream too.
 * Returns: 1; 0 for an invalid sound or bus. Thread: any. */
SNX_API int32_t SNX_SET_SOUNDBUS(int32_t sound, int32_t bus);

/* SNX_SET_BUSPARENT: moves a bus, with everything on it, under `parent`
 * (0 = the master).
 * Returns: 1; 0 for an invalid bus or parent, a parent that lies under the
 * bus, or a tree that would nest more than 8 deep (nothing changes).
 * Thread: any. */
SNX_API int32_t SNX_SET_BUSPARENT(int32_t bus, int32_t parent);

/* SNX_SET_BUSVOLUME: the bus's volume, a factor 0 ... 2 (below 0.0001 or
 * NaN: 0), reached in a straight line over 5 ms of output from the next
 * pass on, so a slider never clicks. It replaces a running fade.
 * SNX_GET_BUSVOLUME: the volume set, or a fade's progress, into *volume.
 * Returns: 1; 0 for an invalid bus or a NULL volume. Thread: any. */
SNX_API int32_t SNX_SET_BUSVOLUME(int32_t bus, float volume);
SNX_API int32_t SNX_GET_BUSVOLUME(int32_t bus, float* volume);

/* SNX_FADE_BUS: moves the bus's volume in a straight line, frame by frame,
 * to `volume` (as for SNX_SET_BUSVOLUME) over `milliseconds` of output
 * (0 ... 3600000; 0 sets it at once), from the next pass on; the fade runs
 * also while the bus is paused. pause_at_end: non-zero = the bus is paused
 * where the fade ends (SNX_SET_BUSPAUSED(bus, 0) lets it go on).
 * Returns: 1; 0 for an invalid bus or a duration that is NaN, negative or
 * above one hour. Thread: any. */
SNX_API int32_t SNX_FADE_BUS(int32_t bus, float volume, float milliseconds, int32_t pause_at_end);

/* SNX_SET_BUSPAUSED / SNX_SET_BUSMUTED: pause or mute the bus and all below
 * it, from the next pass on (flag non-zero), or let it go (0).
 * Returns: 1; 0 for an invalid bus. Thread: any. */
SNX_API int32_t SNX_SET_BUSPAUSED(int32_t bus, int32_t flag);
SNX_API int32_t SNX_SET_BUSMUTED(int32_t bus, int32_t flag);

/* SNX_SET_BUSCALLBACK: callback(samples, channels, frames, user) runs on
 * every pass with the bus's own mix (see SNX_BusCallback); NULL = none.
 * A bus with a routine mixes its sounds into a buffer of its own, so the
 * clipping of its sum happens there, before it joins its parent's. Once
 * this call returns, the routine it replaced is not running and will not
 * run again (called from a callback: once the running pass is over).
 * Returns: 1; 0 for an invalid bus, a routine before SNX_INIT, or out of
 * memory. Thread: any. */
SNX_API int32_t SNX_SET_BUSCALLBACK(int32_t bus, SNX_BusCallback callback, void* user);
/* ================== our extensions: streamed sounds ===================== */

/* SNX_OPEN_STREAM: opens a sound file as a streamed sound: a sound whose
 * frames an engine thread decodes as it plays (one thread for all streams),
 * a few device buffers ahead, never in the mixer. Formats as SNX_LOAD_FILE,
 * told by content. The sound is made stopped, as SNX_CREATE_SOUND makes one:
 * start it with SNX_PLAY_SOUND. Every per-sound call applies to it: volume,
 * pan, speed (through SNX_SET_RESAMPLER's resampler; a stream plays forwards
 * at the speed's magnitude, and a file whose rate is not the device's plays
 * through the resampler at its own rate), paused, muted, fades, loops,
 * callbacks, SNX_STOP_SOUND, SNX_SEEK_SOUND (a stream plays at most about
 * 3 times its file's rate, faster speeds at that); SNX_PLAY_SOUND plays it from
 * its start. Its loops follow one another without a gap, and at the device's
 * rate and speed 1 it plays sample for sample what SNX_LOAD_FILE loads.
 * A decoder that falls behind leaves silence for the frames it misses (the
 * sound goes on where it was; SNX_GET_STREAMUNDERRUNS counts them); damaged
 * data ends the sound there, with its end report, and SNX_GET_STREAMERROR
 * says why. SNX_DESTROY_SOUND closes the file. A repeated SNX_INIT decodes
 * it again for the new device from where it was. Memory: a few device
 * buffers per stream.
 * filename: zero-terminated path of a regular file, kept open while the
 * sound lives. sound: receives the handle, -1 on failure.
 * Returns: 1; 0 before SNX_INIT, for a NULL argument, a file that cannot be
 * opened or whose format is not known, or one whose rate is above 8 times
 * the device's (SNX_GET_LASTERROR says why). Thread: any. */
SNX_API int32_t SNX_OPEN_STREAM(const char* filename, int32_t* sound);

/* SNX_OPEN_STREAMMEMORY: SNX_OPEN_STREAM on the bytes of a file held in
 * memory. data: the file's bytes, copied during the call (the caller keeps
 * its own). size: their count, 1 ... 2^31 - 1. sound: receives the handle,
 * -1 on failure.
 * Returns: 1; 0 before SNX_INIT, for a NULL argument, a size below 1 or
 * bytes of no known format. Thread: any. */
SNX_API int32_t SNX_OPEN_STREAMMEMORY(const void* data, int32_t size, int32_t* sound);

/* SNX_SEEK_SOUND: moves any sound to `seconds` from its start (a wave's
 * sound at the device rate, a stream at its file's). It plays on from there
 * in the next buffer, with its loops, pause and settings unchanged. A
 * stream's seek waits for its decoder (the other streams play on
 * meanwhile); an MP3's first seek far into it reads its frames' headers
 * once for a table of them. Vorbis, FLAC, WAV and MP3 land on the exact
 * frame, Opus near it. A refused seek leaves the sound playing on where it
 * was.
 * seconds: 0 ... the sound's length.
 * Returns: 1; 0 for an invalid handle, a negative or NaN time, one past the
 * end, or a file that cannot be read from there. Thread: any. */
SNX_API int32_t SNX_SEEK_SOUND(int32_t sound, double seconds);

/* SNX_GET_SOUNDLENGTH: the length of one pass through the sound's wave or
 * file, in seconds, into *seconds.
 * Returns: 1; 0 for an invalid handle, a NULL seconds, or a stream whose
 * file does not say its length before it has been decoded to its end.
 * Thread: any. */
SNX_API int32_t SNX_GET_SOUNDLENGTH(int32_t sound, double* seconds);

/* SNX_GET_STREAMUNDERRUNS: the frames a streamed sound has played as
 * silence since it was opened because its decoder had not decoded them yet.
 * Returns: 1; 0 for an invalid handle, a NULL frames or a sound that is not
 * a stream. Thread: any. */
SNX_API int32_t SNX_GET_STREAMUNDERRUNS(int32_t sound, int32_t* frames);

/* SNX_GET_STREAMERROR: why damaged data ended a streamed sound, as a
 * zero-terminated text copied into text (cut to size - 1 bytes); empty
 * while nothing went wrong (a seek starts it afresh).
 * Returns: 1; 0 for an invalid handle, a NULL text, size below 1 or a sound
 * that is not a stream. Thread: any. */
SNX_API int32_t SNX_GET_STREAMERROR(int32_t sound, char* text, int32_t size);

/* ================================ stream ================================ */

/* SNX_CREATE_MP3STREAM: opens an MP3 file for streaming from disk (one
 * stream at a time); start it with SNX_PLAY_MP3STREAM.
 * Returns: 1; 0 before SNX_INIT, while a stream is active, or when the file
 * cannot be opened or is no regular file (a FIFO, a device or a folder is
 * refused at once, without waiting). Thread: any. */
SNX_API int32_t SNX_CREATE_MP3STREAM(const char* filename);

/* SNX_PLAY_MP3STREAM: starts the decoder thread; returns once it runs. A
 * stream plays its file once.
 * volume: 0 ... 2. pan: -1 ... 1.
 * Returns: 1; 0 with no stream, or on a stream that was already started
 * (that stream then ends). Thread: any. */
SNX_API int32_t SNX_PLAY_MP3STREAM(float volume, float pan);

/* SNX_END_MP3STREAM: stops the decoder thread and releases the stream.
 * Returns: 1, also with no stream. Thread: any. */
SNX_API int32_t SNX_END_MP3STREAM(void);

/* SNX_GET_STREAMBUFFER: the stream's next device buffer (engine-owned,
 * read-only), the device channel count and the frames readable there:
 * frames per device buffer, or fewer when fill calls smaller than the
 * buffer left it close to the end of the stream's ring (the rest of it then
 * lies at the ring's start). *frames * *channels samples are always
 * readable at *buffer. All three pointers must be valid.
 * Returns: 1; 0 with no stream. Thread: any. */
SNX_API int32_t SNX_GET_STREAMBUFFER(int16_t** buffer, int32_t* channels, int32_t* frames);

/* SNX_SET_STREAMVOLUME / SNX_SET_STREAMPAN: volume 0 ... 2 (below 0.0001:
 * 0), pan -1 ... 1, clamped. The getters write into *out.
 * Returns: 1; 0 with no stream or a NULL out. Thread: any. */
SNX_API int32_t SNX_SET_STREAMVOLUME(float volume);
SNX_API int32_t SNX_GET_STREAMVOLUME(float* out);
SNX_API int32_t SNX_SET_STREAMPAN(float pan);
SNX_API int32_t SNX_GET_STREAMPAN(float* out);

/* SNX_SET_STREAMCALLBACK: a routine given the stream's buffer on every
 * pass; setting it switches it off, enable switches it on. The routine runs
 * on the output thread.
 * Returns: 1; 0 with no stream; enable/disable also 0 when no routine is
 * set. Thread: any. */
SNX_API int32_t SNX_SET_STREAMCALLBACK(BufferCallback callback);
SNX_API int32_t SNX_ENABLE_STREAMCALLBACK(void);
SNX_API int32_t SNX_DISABLE_STREAMCALLBACK(void);

/* ======================= signal processing, numbers ===================== */

/* SNX_SET_MASTERFILTER: master equaliser band `index` 0 ... 9, a peaking
 * filter run on the whole mix.
 * frequency: centre in Hz, held inside 1 ... rate / 2 - 1. gain_db: gain at
 * the centre in dB, -120 ... 120. octave: bandwidth in octaves, a finite
 * number above 0. enabled: exactly 1 runs the band; any other value is
 * stored and leaves it off.
 * SNX_ENABLE_MASTERFILTER / SNX_DISABLE_MASTERFILTER switch a band.
 * Returns: 1; 0 before SNX_INIT, for an index outside 0 ... 9, a gain or
 * octave outside its range (also NaN), or a band too wide to be designed
 * around its centre at the device rate (near half the rate, several
 * octaves); a refused band stays as it was.
 * Thread: any. */
SNX_API int32_t SNX_SET_MASTERFILTER(int32_t index, float frequency, float gain_db, float octave, int32_t enabled);
SNX_API int32_t SNX_ENABLE_MASTERFILTER(int32_t index);
SNX_API int32_t SNX_DISABLE_MASTERFILTER(int32_t index);

/* SNX_PITCHSHIFT: shifts the pitch of `count` samples (mono device) or
 * frames (stereo device) from src into dst without changing the length.
 * factor: 2.0 = an octave up, 0.5 = an octave down.
 * The output lags the input by 1024 samples per channel (the first 128 are
 * silence) and a tone kept at its pitch comes out at 1.5 times its level;
 * results beyond 16 bits are clipped to -32768 ... 32767 (a 30000 tone
 * comes out flattened at the top and bottom). Keeps state between calls.
 * Does nothing before SNX_INIT. Thread: any; calls from several threads share
 * the shifter's state and run one after the other, without holding up the
 * other functions. */
SNX_API void SNX_PITCHSHIFT(int16_t* dst, const int16_t* src, float factor, int32_t count);

/* SNX_VOLUME_2_DB: 20 * log10(volume). SNX_DB_2_VOLUME: 10^(db / 20).
 * Thread: any. */
SNX_API float SNX_VOLUME_2_DB(float volume);
SNX_API float SNX_DB_2_VOLUME(float db);

/* SNX_POW: base ^ exponent. SNX_RAD2DEG / SNX_DEG2RAD: radians to degrees
 * and back. Thread: any. */
SNX_API double SNX_POW(double base, double exponent);
SNX_API double SNX_RAD2DEG(double radians);
SNX_API double SNX_DEG2RAD(double degrees);

/* SNX_RANDOMIZE: reseeds the engine's own random generator from the clock.
 * SNX_RND: its next value in [0, 1).
 * Thread: any. */
SNX_API void SNX_RANDOMIZE(void);
SNX_API double SNX_RND(void);

/* SNX_GET_KEYCODE: the next key waiting in the program window: its
 * character code, plus 256 for extended keys.
 * Returns: the key; 0 when none. Only the Skydroppers game's window feeds
 * it: in any other program it always returns 0.
 * Thread: any. */
SNX_API int32_t SNX_GET_KEYCODE(void);

/* ======================= our extensions: quality ======================= */

/* The three settings below work before SNX_INIT and survive it; each
 * refuses a value it does not list (0, SNX_GET_LASTERROR says so, the
 * setting stays) and returns 1 otherwise; each getter writes the setting
 * into *out and returns 1, 0 when out is NULL. Thread: any. */

/* How a wave's frames are read between its samples, for SNX_SET_RESAMPLER
 * and SNX_SET_LOADCONVERTER. NEAREST takes the frame at or before each
 * position (the default: the mixer's and the loader's own output); LINEAR
 * draws a line between the two frames around it; CUBIC passes a
 * Catmull-Rom curve through the four frames around it. On a 1 kHz tone at
 * 44.1 kHz played at speed 1.1, the distortion and noise stay about 27 dB
 * (NEAREST), 62 dB (LINEAR) and 87 dB (CUBIC) below the tone. */
#define SNX_RESAMPLE_NEAREST 0
#define SNX_RESAMPLE_LINEAR 1
#define SNX_RESAMPLE_CUBIC 2

/* SNX_SET_RESAMPLER: how every sound at a speed other than 1.0 and -1.0 is
 * read from its wave, from the next mixing pass on. Only the values change:
 * where a sound is, its loops and its end stay those of NEAREST, except
 * that the fraction of a frame a sound has reached is kept from one mixing
 * pass to the next (NEAREST starts each pass at a whole frame), so it moves
 * at exactly its speed. Near a wave's ends the frames past the last one are
 * its first frames again while another loop follows, silence after the last
 * loop; the frame before the first is the wave's last. LINEAR takes about
 * 1.3 to 1.7 times, CUBIC 2 to 3.3 times the mixing time of NEAREST for such
 * a sound (the least at speeds that are multiples of 1/8).
 * mode: SNX_RESAMPLE_NEAREST (default), SNX_RESAMPLE_LINEAR or
 * SNX_RESAMPLE_CUBIC. SNX_GET_RESAMPLER: the resampler. */
SNX_API int32_t SNX_SET_RESAMPLER(int32_t mode);
SNX_API int32_t SNX_GET_RESAMPLER(int32_t* out);

/* SNX_SET_LOADCONVERTER: how SNX_LOAD_WAVFILE, SNX_LOAD_MP3FILE and the
 * memory loaders convert sound whose rate is not the device's, for the loads
 * that start after the call. NEAREST repeats or drops frames (the default:
 * the loaders' own output); LINEAR and CUBIC read output frame i at source
 * position i * file rate / device rate, the frames past the file's ends
 * repeating its first and last ones. The wave's length is the same in every
 * mode; a file at the device rate is copied as it is.
 * mode: SNX_RESAMPLE_NEAREST (default), SNX_RESAMPLE_LINEAR or
 * SNX_RESAMPLE_CUBIC. SNX_GET_LOADCONVERTER: the load converter. */
SNX_API int32_t SNX_SET_LOADCONVERTER(int32_t mode);
SNX_API int32_t SNX_GET_LOADCONVERTER(int32_t* out);

/* Pan laws for SNX_SET_PANLAW. LINEAR keeps the nearer channel at full
 * gain and scales the other by 1 - |pan| (the default: the mixer's own
 * output; a centred sound plays at full gain in both). CONSTANT_POWER gives
 * left cos(a) and right sin(a) with a = (pan + 1) * pi / 4, so the sum of
 * the squared gains is 1 at every pan: a centred sound plays 3 dB down in
 * both channels, a sound panned fully to one side at full gain there. */
#define SNX_PAN_LINEAR 0
#define SNX_PAN_CONSTANT_POWER 1

/* SNX_SET_PANLAW: the pan law of every sound on a stereo device, from the
 * next mixing pass on; the stream keeps the linear law, and a mono device
 * has no panning. The gains come on top of the sound's volume and before its
 * callback, as the linear law's do.
 * law: SNX_PAN_LINEAR (default) or SNX_PAN_CONSTANT_POWER. SNX_GET_PANLAW:
 * the pan law. */
SNX_API int32_t SNX_SET_PANLAW(int32_t law);
SNX_API int32_t SNX_GET_PANLAW(int32_t* out);

SNX_END_DECLS

#endif
