// SPDX-License-Identifier: Zlib
// The engine's process-wide state, its lifecycle (SNX_INIT, SNX_START,
// SNX_STOP, SNX_EXIT), the engine-wide settings and the device queries.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <unistd.h>

#include <new>

#include "dynlib.h"
#include "plugin.h"
#include "primitives.h"
#include "snx.h"
#include "snx_engine.h"
#include "snx_buses.h"
#include "snx_filter.h"
#include "snx_last_error.h"
#include "snx_master.h"
#include "snx_mixer.h"
#include "snx_mp3.h"
#include "snx_pitch.h"
#include "snx_plugin_host.h"
#include "snx_routines.h"
#include "snx_sounds.h"
#include "snx_stream.h"
#include "snx_streams.h"
#include "snx_text.h"
#include "snx_waves.h"

SoundEngine snx_engine;

namespace {

std::string default_plugpath() {
    std::string exe;
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) exe.assign(buf, static_cast<size_t>(n));
    std::string dir = exe.substr(0, exe.find_last_of('/') == std::string::npos ? 0 : exe.find_last_of('/'));
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// fork(): no call is inside the engine's bookkeeping while the process is
// copied, so the child's copy is whole and its locks free. The child has
// none of the other threads: an engine that was open there (the plug-in's
// output thread and device, the stream's decoder) is closed in the child
// without calling into the plug-in, and stays closed (SNX_INIT refuses).
void before_fork() {
    snx_engine.device_mutex.lock();
    snx_engine.api_mutex.lock();
    snx_temp_folder_before_fork();
    snx_shifter_mutex().lock();
}

void parent_after_fork() {
    snx_shifter_mutex().unlock();
    snx_temp_folder_after_fork(false);
    snx_engine.api_mutex.unlock();
    snx_engine.device_mutex.unlock();
}

void child_after_fork() {
    SoundEngine& e = snx_engine;
    if (e.plugindex >= 0 || e.stream.thread.joinable()) {
        e.forked_while_open = 1;
        e.plugindex = -1;
        e.plugrunning = 0;
        e.initialised = 0;
        e.work_buffersize = 0;
        e.pass_serial = 0;  // a pass the parent was running never ends here
        snx_release_slot_locks();
        new (&e.stream.thread) std::thread();  // the parent's decoder: not ours to join
        e.stream.active = 0;
        e.stream.decoding = 0;
    }
    // The locks taken before the fork belong to a thread of the parent (a
    // recursive one knows its owner): the child's are made anew.
    new (&snx_shifter_mutex()) std::mutex();
    snx_temp_folder_after_fork(true);
    new (&e.api_mutex) std::recursive_mutex();
    new (&e.device_mutex) std::recursive_mutex();
}

// Start-up defaults, and the engine's orderly end when the process ends.
struct Lifetime {
    Lifetime() {
        snx_engine.plugpath = default_plugpath();
        pthread_atfork(before_fork, parent_after_fork, child_after_fork);
    }
    ~Lifetime() {
        if (snx_engine.plugrunning == 1) SNX_STOP();
        // Also after a refused repeated SNX_INIT, which leaves waves behind.
        if (snx_engine.initialised.load() == 1 || !snx_engine.waves.empty()) SNX_EXIT();
    }
} lifetime;

Plugin* selected() {
    const int32_t i = snx_engine.plugindex;
    if (i < 0 || i >= static_cast<int32_t>(snx_engine.plugins.size())) return nullptr;
    return &snx_engine.plugins[static_cast<size_t>(i)];
}

// A released library (SNX_EXIT) is loaded again before its entry is used.
bool ensure_loaded(size_t index) {
    Plugin& p = snx_engine.plugins[index];
    if (p.lib) return true;
    Plugin fresh = p;
    if (!snx_reload_plugin(snx_engine.plugin_files[index].c_str(), &fresh)) return false;
    p.lib = fresh.lib;
    p.plug_error = fresh.plug_error;
    p.plug_isany = fresh.plug_isany;
    p.plug_init = fresh.plug_init;
    p.plug_start = fresh.plug_start;
    p.plug_stop = fresh.plug_stop;
    p.plug_exit = fresh.plug_exit;
    return true;
}

// The selected plug-in failed to start or stop, with its own reason.
void plugin_failed(const char* what) {
    const Plugin* p = selected();
    const char* text = p && p->plug_error ? p->plug_error() : nullptr;
    const std::string& file = snx_engine.plugin_files[static_cast<size_t>(snx_engine.plugindex)];
    snx_error("%s: the plug-in %s: %s", snx_shown_path(file).c_str(), what,
              text && *text ? std::string(text, strnlen(text, 200)).c_str() : "no reason given");
}

void device_refused(size_t index) {
    const Plugin& p = snx_engine.plugins[index];
    const char* text = p.plug_error ? p.plug_error() : nullptr;
    snx_error("%s: could not open the device: %s", snx_shown_path(snx_engine.plugin_files[index]).c_str(),
              text && *text ? std::string(text, strnlen(text, 200)).c_str() : "no reason given");
}

// The stream, the sound slots and the waves; only while no pass runs.
void release_sound_data() {
    SoundEngine& e = snx_engine;
    snx_stream_release();
    snx_clear_sounds();
    snx_clear_buses();
    for (Wave& w : e.waves) {
        std::free(w.data);
        w.data = nullptr;
        w.size = 0;
    }
    e.waves.clear();
    e.wave_count = 0;
}

// The device buffer the plug-in opened, as every work buffer and the stream's
// ring are sized from it: at most SNX_MAX_BUFFERSIZE, and a whole number of
// the mixer's frames (2 bytes mono, 4 otherwise), at least one stereo frame.
// A ring of odd-sized buffers would be written past its end.
bool buffer_size_usable(size_t index) {
    const Plugin& p = snx_engine.plugins[index];
    const std::string file = snx_shown_path(snx_engine.plugin_files[index]);
    const int32_t frame = p.channels == 1 ? 2 : 4;
    if (p.buffersize > SNX_MAX_BUFFERSIZE)
        return snx_error("%s: device buffer of %d bytes is beyond the engine's %d", file.c_str(), p.buffersize,
                         SNX_MAX_BUFFERSIZE);
    if (p.buffersize < 4)
        return snx_error("%s: device buffer of %d bytes: at least 4 are needed", file.c_str(), p.buffersize);
    if (p.buffersize % frame != 0)
        return snx_error("%s: device buffer of %d bytes is not a whole number of %d-byte frames", file.c_str(),
                         p.buffersize, frame);
    return true;
}

int32_t frames_of(int32_t bytes, int32_t channels) {
    return channels >= 0 && channels < 31 ? bytes >> channels : 0;
}

// The calls a callback may not make: they would close or replace the device
// whose thread runs it.
bool refused_in_callback(const char* function) {
    if (!snx_in_pass()) return false;
    snx_error("%s cannot be called from a callback: it closes or moves the device whose thread runs the callback",
              function);
    return true;
}

// A plug-in's stop, without the API lock: the plug-in waits for its running
// fill call, whose callbacks may be calling the API.
int32_t stop_plugin(Plugin* p) {
    const SnxApiUnlock unlocked;
    return p->plug_stop();
}

// The device lock of SNX_START and SNX_STOP. A callback only tries it: the
// thread holding it may be stopping the device and waiting for the callback.
struct DeviceLock {
    bool held;
    DeviceLock() : held(true) {
        if (snx_in_pass())
            held = snx_engine.device_mutex.try_lock();
        else
            snx_engine.device_mutex.lock();
    }
    ~DeviceLock() {
        if (held) snx_engine.device_mutex.unlock();
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;
};

int32_t device_busy(const char* function) {
    return snx_error("%s from a callback: another thread is starting or stopping the device right now", function);
}

}  // namespace

Plugin* snx_selected_plugin() { return selected(); }

bool snx_plugin_loaded(size_t index) { return index < snx_engine.plugins.size() && ensure_loaded(index); }

int32_t snx_frames_per_buffer(int32_t bytes, int32_t channels) { return frames_of(bytes, channels); }

void snx_select_routines(int32_t channels) {
    SnxRoutines& r = snx_engine.routines;
    const bool mono = channels == 1;
    r.mix = MIX16;
    r.scale = SCALE16;
    r.pan = mono ? nullptr : PAN16;
    r.copy_right = mono ? COPYRIGHT16 : COPYRIGHT32;
    r.move_right = mono ? MOVERIGHT16 : MOVERIGHT32;
    r.copy_slice_right = mono ? COPYSLICERIGHT16 : COPYSLICERIGHT32;
    r.move_slice_right = mono ? MOVESLICERIGHT16 : MOVESLICERIGHT32;
    r.copy_slice_left = mono ? COPYSLICELEFT16 : COPYSLICELEFT32;
    r.move_slice_left = mono ? MOVESLICELEFT16 : MOVESLICELEFT32;
    r.copy_slice_mp3 = mono ? COPYSLICEMP3FRAME16 : COPYSLICEMP3FRAME32;
    r.scale_mp3_stereo = mono ? SCALEMP3FRAME_21_16 : SCALEMP3FRAME_22_16;
    r.scale_mp3_mono = mono ? SCALEMP3FRAME_11_16 : SCALEMP3FRAME_12_16;
    r.pitch = mono ? snx_pitch_mono : snx_pitch_stereo;
    r.filter = mono ? snx_filter_mono : snx_filter_stereo;
}

void snx_close_mixer() {
    snx_engine.work_buffersize.store(0, std::memory_order_seq_cst);
    snx_wait_for_mixer();
}

void snx_wait_for_mixer() {
    if (snx_in_pass()) return;  // the pass is this thread's own, in a callback
    const uint32_t serial = snx_engine.pass_serial.load(std::memory_order_seq_cst);
    if ((serial & 1) == 0) return;
    const SnxApiUnlock unlocked;  // the pass's callbacks may be waiting for it
    while (snx_engine.pass_serial.load(std::memory_order_acquire) == serial) std::this_thread::yield();
}

void snx_engine_reset() {
    if (snx_engine.plugrunning == 1) SNX_STOP();
    SNX_EXIT();
    // Nothing calls the mixer now: the table and the waves go at once.
    for (auto& chunk : snx_engine.sound_chunks) {
        SoundChunk* c = chunk.exchange(nullptr);
        if (!c) continue;
        snx_free_sound_chunk(c);
    }
    snx_engine.soundcount = 0;
    snx_engine.free_sounds.clear();
    snx_engine.live_sounds.clear();
    snx_engine.staged_mixing = 0;
    snx_engine.resampler = 0;
    snx_engine.loadconverter = 0;
    snx_engine.panlaw = 0;
    for (Wave& w : snx_engine.waves) std::free(w.data);
    snx_engine.waves.clear();
    snx_engine.wave_count = 0;
    for (Plugin& p : snx_engine.plugins)
        if (p.lib) dynlib_close(p.lib);
    snx_engine.plugins.clear();
    snx_engine.plugin_files.clear();
    snx_engine.numofplugouts = 0;
    snx_engine.plugindex = -1;
    snx_engine.plugrunning = 0;
    snx_engine.initialised = 0;
    snx_engine.playingsounds = 0;
    snx_engine.playingstreams = 0;
    snx_engine.playedbytes_total = 0;
    snx_engine.mastercallbackon = 0;
    snx_engine.mastercallback = nullptr;
    snx_engine.mastervolume = 1.0f;
    snx_engine.maxchannels = 128;
    snx_engine.plugpath = default_plugpath();
    snx_engine.routines = {};
    snx_engine.device_channels = 0;
    snx_engine.work_buffersize = 0;
}

extern "C" {

SNX_API int32_t SNX_INIT(int32_t rate, int32_t channels, int32_t buffers, int32_t frames, int32_t device) {
    snx_error_clear();
    if (refused_in_callback("SNX_INIT")) return 0;
    const std::lock_guard<std::recursive_mutex> device_lock(snx_engine.device_mutex);
    SnxApiLock lock;
    SoundEngine& e = snx_engine;
    if (e.forked_while_open.load() != 0) return snx_error_uninitialised();
    if (e.numofplugouts < 1) snx_scan_plugins();
    if (e.numofplugouts == 0) {
        e.initialised = 0;
        return 0;
    }
    // A repeated call moves everything sized for the old device to the new
    // one: nothing may run on the old sizes while they change.
    const bool repeated = selected() != nullptr;
    int32_t stream_decoding = 0;
    if (Plugin* current = selected()) {
        stop_plugin(current);
        snx_plugin_call([&] { return current->plug_exit(); });
        snx_close_mixer();  // whatever the plug-in did, no pass runs on from here
        e.plugrunning = 0;  // the old device is closed
        e.plugindex = -1;
        e.initialised = 0;
        stream_decoding = snx_stream_suspend();
    }
    for (size_t i = 0; i < e.plugins.size(); ++i) {
        if (!ensure_loaded(i)) continue;
        Plugin& p = e.plugins[i];
        p.rate = rate;
        p.bits = 16;
        p.channels = channels;
        p.buffers = buffers;
        p.frames = frames;
        p.fill = snx_fill_buffer;
        p.deviceindex = device;
        if (snx_plugin_call([&] { return p.plug_init(&p); }) != 1) {
            device_refused(i);
        } else if (!buffer_size_usable(i)) {
            snx_plugin_call([&] { return p.plug_exit(); });
        } else {
            e.plugindex = static_cast<int32_t>(i);
            break;
        }
    }
    Plugin* p = selected();
    if (!p) {
        e.initialised = 0;
        // Waves and sound slots stay for a later SNX_INIT (or SNX_EXIT); the
        // stream has no device left to play on.
        if (repeated) snx_stream_resume(false, 0);
        return 0;
    }
    // What the device really uses is what the plug-in left in the record.
    // The new plug-in calls the mixer only after PLUG_START, below.
    const int32_t work = p->buffersize;
    // Waves made for another rate or channel count follow the device.
    snx_convert_waves(e.wave_rate, e.wave_channels, p->rate, p->channels);
    snx_fades_follow_rate(e.wave_rate, p->rate);
    e.wave_rate = p->rate;
    e.wave_channels = p->channels;
    e.master_applied_epoch = 0;
    snx_resize_mixbuffers(work);
    // Streamed sounds too, from where they were in their files.
    snx_streams_follow_device(p->rate, p->channels, snx_frames_per_buffer(work, p->channels));
    snx_resize_bus_buffers(work);
    e.device_channels = p->channels;
    snx_select_routines(p->channels);
    snx_redesign_master_filters(static_cast<float>(p->rate));
    e.work_buffersize = work;
    if (repeated) {
        snx_stream_resume(true, stream_decoding);
    } else {
        // A new session (the first, or the first after SNX_EXIT) counts
        // its played bytes from 0.
        e.playedbytes_total = 0;
    }
    e.initialised = 1;
    return SNX_START();
}

SNX_API int32_t SNX_START(void) {
    const DeviceLock device_lock;
    SnxApiLock lock;
    Plugin* p = selected();
    snx_error_clear();
    if (!device_lock.held) return device_busy("SNX_START");
    if (!p) return snx_error_uninitialised();
    // Without the API lock: a plug-in that is running takes its own lock to
    // start again, which its fill call holds while a callback calls the API.
    snx_engine.plugrunning = snx_in_pass() ? p->plug_start() : snx_plugin_call([&] { return p->plug_start(); });
    if (snx_engine.plugrunning != 1) plugin_failed("did not start");
    return snx_engine.plugrunning;
}

SNX_API int32_t SNX_STOP(void) {
    const DeviceLock device_lock;
    SnxApiLock lock;
    Plugin* p = selected();
    snx_error_clear();
    if (!device_lock.held) return device_busy("SNX_STOP");
    if (!p || snx_engine.plugrunning == 0) return 1;
    // From a callback the plug-in is asked to stop from inside its own fill
    // call: plug-mm and SDL allow that (SDL's device lock is recursive).
    const int32_t result = snx_in_pass() ? p->plug_stop() : stop_plugin(p);
    if (result == 1)
        snx_engine.plugrunning = 0;
    else
        plugin_failed("did not stop");
    return result;
}

SNX_API int32_t SNX_EXIT(void) {
    snx_error_clear();
    if (refused_in_callback("SNX_EXIT")) return 0;
    const std::lock_guard<std::recursive_mutex> device_lock(snx_engine.device_mutex);
    SnxApiLock lock;
    SoundEngine& e = snx_engine;
    Plugin* p = selected();
    if (!p) {
        // A refused repeated SNX_INIT closed the device and left the waves
        // and sound slots to be released here.
        release_sound_data();
        return 1;
    }
    // Any start result but 0 may have left the device running.
    if (e.plugrunning != 0) {
        SNX_STOP();
        e.plugrunning = 0;
    }
    // A plug-in that failed to stop may still call the mixer: from here on
    // those calls write nothing and touch nothing that is about to be freed.
    snx_close_mixer();
    release_sound_data();
    snx_plugin_call([&] { return p->plug_exit(); });
    if (p->lib) {
        dynlib_close(p->lib);
        p->lib = nullptr;
    }
    e.plugindex = -1;
    e.initialised = 0;
    snx_remove_temp_folder();
    return 1;
}

SNX_API void SNX_SET_PLUGPATH(const char* path) {
    snx_error_clear();
    if (refused_in_callback("SNX_SET_PLUGPATH")) return;
    SnxApiLock lock;
    snx_engine.plugpath = path ? path : "";
}

SNX_API const char* SNX_GET_PLUGPATH(void) {
    SnxApiLock lock;
    // A copy of any length: the path is handed back exactly as it was set.
    thread_local std::string copy;
    copy = snx_engine.plugpath;
    return copy.c_str();
}

SNX_API int32_t SNX_SET_MAXCHANNELS(int32_t n) {
    SnxApiLock lock;
    snx_engine.maxchannels = n < 1 ? 1 : (n > 256 ? 256 : n);
    return 1;
}

SNX_API int32_t SNX_GET_MAXCHANNELS(int32_t* out) {
    SnxApiLock lock;
    snx_error_clear();
    if (!out) return snx_error_null("SNX_GET_MAXCHANNELS", "out");
    *out = snx_engine.maxchannels.load();
    return 1;
}

SNX_API int32_t SNX_GET_NUMOFPLUGOUTS(void) {
    SnxApiLock lock;
    return snx_engine.numofplugouts;
}

SNX_API const char* SNX_GET_PLUGERROR(void) {
    SnxApiLock lock;
    Plugin* p = selected();
    const char* text = p && p->plug_error ? p->plug_error() : nullptr;
    return snx_text_copy(1, text, 4095);
}

SNX_API const char* SNX_GET_PLUGNAME(void) {
    SnxApiLock lock;
    Plugin* p = selected();
    return snx_text_copy(2, p ? p->name : nullptr, sizeof p->name);
}

SNX_API const char* SNX_GET_PLUGDEVICE(void) {
    SnxApiLock lock;
    Plugin* p = selected();
    return snx_text_copy(3, p ? p->device : nullptr, sizeof p->device);
}

SNX_API int32_t SNX_GET_PLUGBUFFERSIZE(void) { return selected() ? selected()->buffersize : 0; }
SNX_API int32_t SNX_GET_PLUGBUFFERS(void) { return selected() ? selected()->buffers : 0; }
SNX_API int32_t SNX_GET_PLUGFRAMESIZE(void) { return selected() ? selected()->framesize : 0; }
SNX_API int32_t SNX_GET_PLUGFRAMES(void) { return selected() ? selected()->frames : 0; }
SNX_API int32_t SNX_GET_PLUGRATE(void) { return selected() ? selected()->rate : 0; }
SNX_API int32_t SNX_GET_PLUGBITS(void) { return selected() ? selected()->bits : 0; }
SNX_API int32_t SNX_GET_PLUGCHANNELS(void) { return selected() ? selected()->channels : 0; }
SNX_API int32_t SNX_GET_PLUGSIGNED(void) { return selected() ? selected()->issigned : 0; }

SNX_API int32_t SNX_GET_PLUGRUNNING(void) {
    SnxApiLock lock;
    return snx_engine.plugrunning;
}

SNX_API int32_t SNX_GET_PLAYINGSOUNDS(void) {
    SnxApiLock lock;
    return snx_engine.plugrunning == 1 ? snx_engine.playingsounds.load() : 0;
}

SNX_API int32_t SNX_GET_PLAYINGSTREAMS(void) {
    SnxApiLock lock;
    return snx_engine.plugrunning == 1 ? snx_engine.playingstreams.load() : 0;
}

SNX_API int32_t SNX_GET_PLAYEDBYTES(void) {
    SnxApiLock lock;
    return snx_engine.initialised.load() == 1 ? static_cast<int32_t>(static_cast<uint32_t>(snx_engine.playedbytes_total.load())) : 0;
}

SNX_API int32_t SNX_GET_PLAYEDSAMPLES(void) {
    SnxApiLock lock;
    const int32_t bytes = SNX_GET_PLAYEDBYTES();
    Plugin* p = selected();
    if (bytes <= 0 || !p || p->framesize <= 0) return 0;  // a peer's framesize of 0 must not divide
    return bytes / p->framesize;
}

SNX_API double SNX_GET_PLAYTIME(void) {
    SnxApiLock lock;
    Plugin* p = selected();
    if (snx_engine.initialised.load() != 1 || !p || p->framesize <= 0 || p->rate <= 0) return 0.0;
    const int64_t samples = snx_engine.playedbytes_total.load() / p->framesize;
    return static_cast<double>(samples) / static_cast<double>(p->rate);
}

}  // extern "C"
