// SPDX-License-Identifier: Zlib
// SNX_CREATE_MP3STREAM and friends, the decoder thread and the ring protocol.
//
// Threads: the API thread creates, starts and ends the stream; the decoder
// thread is the ring's only writer (at write_position) and the mixer its only
// reader (at read_position). ready_bytes is the hand-over: the decoder adds
// what it has written, the mixer subtracts what it has taken, both with one
// atomic operation, so the bytes behind a count are visible to whoever sees
// it. The mixer clears `active` when it takes the last buffer of a finished
// stream; the API clears it only after the decoder has stopped and then
// waits out any mixing pass still reading the ring. A decoder short of room
// sleeps on `room_serial`, which the mixer bumps whenever it takes bytes.
#include "snx_stream.h"

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "plugin.h"
#include "primitives.h"
#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_file_io.h"
#include "snx_last_error.h"
#include "snx_mp3.h"
#include "snx_routines.h"

namespace {

constexpr int32_t kInputBytes = 8192;
constexpr int32_t kInputBufferBytes = kInputBytes + 8;  // and libmad's guard bytes
#if defined(SNX_HAVE_MP3)
static_assert(MAD_BUFFER_GUARD == 8);
#endif
constexpr int32_t kFrameBufferBytes = 2 * 2 * 4608;  // one converted frame, room to spare
// The longest MPEG audio frame lasts 72 ms (1152 samples at 16 kHz, 576 at 8 kHz).
constexpr int32_t kLongestFrameSamples = 1152;
constexpr int32_t kLowestFrameRate = 16000;

SnxStream& S() { return snx_engine.stream; }

int32_t device_channels() {
    const Plugin* p = snx_selected_plugin();
    return p && p->channels == 1 ? 1 : 2;
}

// The device as the decoder converts for it, from the selected plug-in.
SnxStreamDevice current_device() {
    const Plugin* p = snx_selected_plugin();
    const SnxRoutines& r = snx_engine.routines;
    return SnxStreamDevice{p ? p->rate : 0,          device_channels(),  snx_engine.work_buffersize.load(),
                           r.scale_mp3_stereo,       r.scale_mp3_mono,   r.copy_slice_mp3};
}

// Wakes a decoder waiting for room (or for the stop request).
void wake_decoder(SnxStream& s) {
    s.room_serial.fetch_add(1, std::memory_order_release);
    s.room_serial.notify_all();
}

// Waits until `bytes` more fit into the ring or the stream is told to stop;
// true when they fit. Sleeps on room_serial: any change after it was read
// (a buffer taken, the stop request) ends the wait.
bool wait_for_room(SnxStream& s, int32_t bytes) {
    for (;;) {
        const uint32_t serial = s.room_serial.load(std::memory_order_acquire);
        if (!s.decoding.load()) return false;
        if (s.ready_bytes.load(std::memory_order_acquire) + bytes <= s.ring_size) return true;
        s.room_serial.wait(serial, std::memory_order_acquire);
    }
}

// Asks a running decoder to stop and waits for it.
void stop_decoder(SnxStream& s) {
    s.decoding.store(0);
    wake_decoder(s);
    if (s.thread.joinable()) s.thread.join();
}

// Releases the libmad records and the file of a stream whose decoder never
// ran (the decoder does it itself when it finishes).
void close_unplayed(SnxStream& s) {
#if defined(SNX_HAVE_MP3)
    mad_synth_finish(&s.msynth);
    mad_frame_finish(&s.mframe);
    mad_stream_finish(&s.mstream);
#endif
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

#ifdef __EMSCRIPTEN__
constexpr const char* SNX_NO_STREAM_THREAD = "MP3 streams need a decoder thread, and this build (a web page) has none";
#endif

// True once the stream was started: a stream plays its file once.
bool started(const SnxStream& s) { return s.decoder_ran.load() != 0; }

// Starts a decoder thread and returns once it runs; false when no thread
// could be made.
bool start_decoder(SnxStream& s) {
#ifdef __EMSCRIPTEN__
    // The web build runs on the page's main thread only.
    (void)s;
    snx_error("%s", SNX_NO_STREAM_THREAD);
    return false;
#endif
    s.decoder_ran.store(0);
    try {
        s.thread = std::thread(snx_stream_decoder);
    } catch (const std::system_error&) {
        return false;
    }
    // The decoder marks its start first thing (it may finish at once, with
    // `decoding` already cleared again, on an empty file).
    s.decoder_ran.wait(0);
    return true;
}

// Work buffers: made by the first stream, kept for later ones; the ring and
// the stream buffer are remade when the device's buffer size changed. Only
// while neither a decoder nor a mixing pass uses them.
bool size_buffers(SnxStream& s, int32_t buffersize, int32_t ring_size) {
    if (s.ring_start && s.ring_end - s.ring_start != ring_size) {
        std::free(s.ring_start);
        s.ring_start = s.ring_end = nullptr;
    }
    if (s.streambuffer && s.streambuffer_size != buffersize + 512) {
        std::free(s.streambuffer);
        s.streambuffer = nullptr;
        s.streambuffer_size = 0;
    }
    if (!s.input_buffer) s.input_buffer = static_cast<uint8_t*>(std::calloc(kInputBufferBytes, 1));
    if (!s.ring_start) {
        s.ring_start = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(ring_size), 1));
        s.ring_end = s.ring_start ? s.ring_start + ring_size : nullptr;
    }
    if (!s.streambuffer) {
        s.streambuffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(buffersize) + 512, 1));
        s.streambuffer_size = s.streambuffer ? buffersize + 512 : 0;
    }
    if (!s.frame_buffer) s.frame_buffer = static_cast<uint8_t*>(std::calloc(kFrameBufferBytes, 1));
    s.ring_size = s.ring_start ? ring_size : 0;
    return s.input_buffer && s.ring_start && s.streambuffer && s.frame_buffer;
}

// Releases the stream's file and libmad records and marks it ended.
void end_stream(SnxStream& s) {
    stop_decoder(s);
    if (!s.finished.load()) close_unplayed(s);
    s.finished.store(1);
    s.suspend.store(0);
    s.active.store(0);
}

// The refusal of every stream function but creation while none is open.
int32_t no_stream() { return snx_error("no stream: SNX_CREATE_MP3STREAM has not succeeded, or the stream ended"); }

// The form of the calls on an open stream: under the API lock, the error
// report started afresh, `call` made only while a stream is open.
template <typename Call>
int32_t with_stream(Call call) {
    SnxApiLock lock;
    SnxStream& s = S();
    snx_error_clear();
    if (!s.active.load()) return no_stream();
    return call(s);
}

int32_t get_stream_value(std::atomic<float> SnxStream::*field, float* out, const char* function) {
    return with_stream([&](SnxStream& s) {
        if (!out) return snx_error_null(function, "out");
        *out = (s.*field).load(snx_relaxed);
        return int32_t{1};
    });
}

// SNX_ENABLE_STREAMCALLBACK and SNX_DISABLE_STREAMCALLBACK.
int32_t switch_stream_callback(int32_t on) {
    return with_stream([&](SnxStream& s) {
        if (!s.callback.load()) return snx_error("the stream has no callback routine");
        s.callbackon.store(on);
        return int32_t{1};
    });
}

}  // namespace

int32_t snx_stream_ring_size(int32_t buffersize, int32_t rate, int32_t frame_bytes) {
    if (buffersize < 4) return 0;
    const int64_t frame_frames = (static_cast<int64_t>(kLongestFrameSamples) * rate + kLowestFrameRate - 1) /
                                 kLowestFrameRate;
    const int64_t longest_push = (frame_frames + 1) * frame_bytes;
    // Room for the longest push beside a device buffer's worth of leftovers.
    int64_t buffers = 1 + (longest_push + buffersize - 1) / buffersize;
    if (buffers < 3) buffers = 3;
    if ((buffers * buffersize) % 4 != 0) ++buffers;
    const int64_t size = buffers * buffersize;
    return size > INT32_MAX / 2 ? 0 : static_cast<int32_t>(size);
}

// ------------------------------------------------------------------ API

int32_t SNX_CREATE_MP3STREAM(const char* filename) {
    SnxApiLock lock;
    SnxStream& s = S();
    const Plugin* plugin = snx_selected_plugin();
    snx_error_clear();
    if (!snx_engine.initialised.load() || !plugin) return snx_error_uninitialised();
    if (!filename) return snx_error_null("SNX_CREATE_MP3STREAM", "filename");
    if (s.active.load()) return snx_error("a stream is already open: end it with SNX_END_MP3STREAM first");
#ifdef __EMSCRIPTEN__
    return snx_error("%s", SNX_NO_STREAM_THREAD);
#endif
#if !defined(SNX_HAVE_MP3)
    return snx_error("%s", SNX_NO_MP3);
#else
    const int32_t buffersize = snx_engine.work_buffersize.load();
    const int32_t ring_size = snx_stream_ring_size(buffersize, plugin->rate, 2 * device_channels());
    if (ring_size == 0) return snx_error("no ring for device buffers of %d bytes", buffersize);

    // A stream that drained by itself leaves its finished decoder behind.
    if (s.thread.joinable()) s.thread.join();
    // No mixing pass may still be reading the old stream's buffers. The wait
    // lets go of the API lock: another call may have opened a stream.
    snx_wait_for_mixer();
    if (s.active.load()) return snx_error("a stream is already open: end it with SNX_END_MP3STREAM first");

    const char* refused = "";
    std::FILE* file = snx_open_regular(filename, "rb", &refused);
    if (!file) return snx_error("%s: %s", snx_shown_path(filename).c_str(), refused);
    struct stat st{};
    const bool stated = ::fstat(::fileno(file), &st) == 0;
    if (!stated || static_cast<int32_t>(static_cast<uint32_t>(st.st_size)) < 0) {
        const std::string why = stated ? "its length's low 32 bits are negative" : std::strerror(errno);
        std::fclose(file);
        return snx_error("%s: %s", snx_shown_path(filename).c_str(), why.c_str());
    }

    if (!size_buffers(s, buffersize, ring_size)) {
        std::fclose(file);
        return snx_error("out of memory for the stream's buffers");
    }

    s.file = file;
    s.file_remaining = static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
    s.decoding.store(0);
    s.ready_bytes.store(0);
    s.volume.store(1.0f, snx_relaxed);
    s.pan.store(0.0f, snx_relaxed);
    s.leftgain.store(1.0f, snx_relaxed);
    s.rightgain.store(1.0f, snx_relaxed);
    s.decoder_ran.store(0);
    s.buffers_taken.store(0);
    s.suspend.store(0);
    s.finished.store(0);
    s.device = current_device();
    s.read_position.store(s.ring_start);
    s.write_position = s.ring_start;
    mad_stream_init(&s.mstream);
    mad_frame_init(&s.mframe);
    mad_synth_init(&s.msynth);
    s.active.store(1);  // last: the mixer sees a complete stream
    return 1;
#endif
}

int32_t SNX_PLAY_MP3STREAM(float volume, float pan) {
    return with_stream([&](SnxStream& s) -> int32_t {
        if (started(s)) {
            // Playing (or played out): the file was read once and is closed, so
            // it cannot start again. End it and refuse.
            SNX_END_MP3STREAM();
            return snx_error("the stream was already started: it has ended now, create it again");
        }
        SNX_SET_STREAMVOLUME(volume);
        SNX_SET_STREAMPAN(pan);
        s.write_position = s.ring_start;
        s.read_position.store(s.ring_start);
        s.device = current_device();
        return start_decoder(s) ? 1 : snx_error("no thread for the stream's decoder");
    });
}

int32_t SNX_END_MP3STREAM(void) {
    SnxApiLock lock;
    SnxStream& s = S();
    if (!s.active.load()) return 1;
    end_stream(s);
    snx_wait_for_mixer();
    return 1;
}

int32_t SNX_GET_STREAMBUFFER(int16_t** buffer, int32_t* channels, int32_t* frames) {
    return with_stream([&](SnxStream& s) -> int32_t {
        if (!buffer || !channels || !frames)
            return snx_error_null("SNX_GET_STREAMBUFFER", !buffer ? "buffer" : (!channels ? "channels" : "frames"));
        const int32_t ch = snx_engine.device_channels.load();
        uint8_t* at = s.read_position.load();
        // Fill calls smaller than the device buffer leave the next buffer
        // anywhere in the ring: only what lies before the ring's end is readable
        // behind the pointer.
        int32_t bytes = snx_engine.work_buffersize.load();
        if (s.ring_end - at < bytes) bytes = static_cast<int32_t>(s.ring_end - at);
        *buffer = reinterpret_cast<int16_t*>(at);
        *channels = ch;
        *frames = snx_frames_per_buffer(bytes, ch);
        return 1;
    });
}

int32_t SNX_SET_STREAMVOLUME(float volume) {
    return with_stream([&](SnxStream& s) -> int32_t {
        if (volume > 2.0f) volume = 2.0f;
        if (!(volume >= 0.0001f)) volume = 0.0f;  // also NaN
        s.volume.store(volume, snx_relaxed);
        return 1;
    });
}

int32_t SNX_GET_STREAMVOLUME(float* out) {
    return get_stream_value(&SnxStream::volume, out, "SNX_GET_STREAMVOLUME");
}

int32_t SNX_SET_STREAMPAN(float pan) {
    return with_stream([&](SnxStream& s) -> int32_t {
        if (pan != pan) pan = 0.0f;
        if (pan < -1.0f) pan = -1.0f;
        if (pan > 1.0f) pan = 1.0f;
        s.pan.store(pan, snx_relaxed);
        s.leftgain.store(pan > 0.0f ? 1.0f - pan : 1.0f, snx_relaxed);
        s.rightgain.store(pan < 0.0f ? 1.0f + pan : 1.0f, snx_relaxed);
        return 1;
    });
}

int32_t SNX_GET_STREAMPAN(float* out) { return get_stream_value(&SnxStream::pan, out, "SNX_GET_STREAMPAN"); }

int32_t SNX_SET_STREAMCALLBACK(BufferCallback callback) {
    return with_stream([&](SnxStream& s) -> int32_t {
        s.callbackon.store(0);
        s.callback.store(callback);
        return 1;
    });
}

int32_t SNX_ENABLE_STREAMCALLBACK(void) { return switch_stream_callback(1); }

int32_t SNX_DISABLE_STREAMCALLBACK(void) { return switch_stream_callback(0); }

// -------------------------------------------------------- decoder thread

#if defined(SNX_HAVE_MP3)
int32_t snx_stream_push(const mad_pcm* pcm) {
    SnxStream& s = S();
    const int32_t n = pcm ? pcm->length : 0;
    const SnxStreamDevice& d = s.device;
    if (!s.active.load() || n < 1 || !d.scale_mp3_stereo) return 0;
    if (pcm->channels >= 2)
        d.scale_mp3_stereo(s.frame_buffer, pcm->samples[0], pcm->samples[1], n);
    else
        d.scale_mp3_mono(s.frame_buffer, pcm->samples[0], n);
    int32_t bytes = 2 * n * d.channels;
    if (!s.write_position) s.write_position = s.ring_start;

    const int32_t rate = d.rate;
    const bool same_rate = static_cast<int32_t>(pcm->samplerate) == rate;
    float ratio = 1.0f;
    if (!same_rate) {
        ratio = static_cast<float>(pcm->samplerate) / static_cast<float>(rate);
        // Whole four-byte units only, as many as the resampler writes: the
        // count then matches the ring exactly and positions stay aligned.
        bytes = static_cast<int32_t>(std::nearbyint(bytes * (1.0f / ratio))) & ~3;
    }
    bytes &= ~3;
    // A frame that could never fit beside a partly taken buffer is dropped
    // rather than waited for forever (the ring is sized for every real one).
    if (bytes < 4 || bytes > s.ring_size - d.buffersize) return 0;
    if (!wait_for_room(s, bytes)) return 0;
    if (same_rate)
        COPYMP3FRAME(s.ring_start, &s.write_position, s.ring_end, s.frame_buffer, bytes);
    else
        d.copy_slice_mp3(s.ring_start, &s.write_position, s.ring_end, s.frame_buffer, ratio, bytes);
    return bytes;
}
#endif

void snx_stream_decoder() {
    SnxStream& s = S();
    s.decoding.store(s.active.load() ? 1 : 0);
    s.decoder_ran.store(1);
    s.decoder_ran.notify_all();
    const int32_t buffersize = s.device.buffersize;

#if defined(SNX_HAVE_MP3)
    while (s.decoding.load()) {
        if (!s.mstream.buffer || s.mstream.error == MAD_ERROR_BUFLEN) {
            // Keep the undecoded tail, top the buffer up from the file.
            int32_t remaining = 0;
            if (s.mstream.next_frame) {
                remaining = static_cast<int32_t>(s.mstream.bufend - s.mstream.next_frame);
                std::memmove(s.input_buffer, s.mstream.next_frame, static_cast<size_t>(remaining));
            }
            int32_t want = kInputBytes - remaining;
            if (s.file_remaining < want) want = s.file_remaining;
            if (want <= 0) break;
            const int32_t got =
                static_cast<int32_t>(std::fread(s.input_buffer + remaining, 1, static_cast<size_t>(want), s.file));
            s.file_remaining = got < want ? 0 : s.file_remaining - got;  // a short read ends the file
            int32_t size = got;
            if (s.file_remaining == 0) {
                std::memset(s.input_buffer + remaining + got, 0, MAD_BUFFER_GUARD);  // so the last frame decodes
                size += MAD_BUFFER_GUARD;
            }
            mad_stream_buffer(&s.mstream, s.input_buffer, static_cast<unsigned long>(size + remaining));
            s.mstream.error = MAD_ERROR_NONE;
        }
        if (mad_frame_decode(&s.mframe, &s.mstream) != 0) {
            if (MAD_RECOVERABLE(s.mstream.error) || s.mstream.error == MAD_ERROR_BUFLEN) continue;
            break;
        }
        mad_synth_frame(&s.msynth, &s.mframe);
        s.ready_bytes.fetch_add(snx_stream_push(&s.msynth.pcm), std::memory_order_release);
    }
#endif
    // Moved to another device: the next decoder goes on from here.
    if (s.suspend.load()) return;

    // End fill: silence up to a whole device buffer, so the mixer, which only
    // takes whole buffers, also takes the last one. Skipped when stopping.
    const int32_t ready = s.ready_bytes.load(std::memory_order_acquire);
    if (ready > 0 && ready % buffersize != 0) {
        const int32_t pad = buffersize - ready % buffersize;
        if (wait_for_room(s, pad)) {
            ZEROBUFFER(s.ring_start, &s.write_position, s.ring_end, pad);
            s.ready_bytes.fetch_add(pad, std::memory_order_release);
        }
    }
    s.decoding.store(0);
#if defined(SNX_HAVE_MP3)
    mad_synth_finish(&s.msynth);
    mad_frame_finish(&s.mframe);
    mad_stream_finish(&s.mstream);
#endif
    std::fclose(s.file);
    s.file = nullptr;
    s.finished.store(1);
}

// ----------------------------------------------------------------- mixer

int32_t snx_mix_stream(int32_t size, int32_t channels, void** list, int32_t* entries) {
    SnxStream& s = S();
    if (!s.active.load()) return 0;
    // `decoding` first: a decoder seen finished has added all its bytes to the
    // count read after it. The other way round, its last push and its finish
    // could both fall between the two loads, and the stream would release
    // itself with that buffer unplayed.
    const bool decoding = s.decoding.load() != 0;
    const int32_t ready = s.ready_bytes.load(std::memory_order_acquire);
    uint8_t* at = s.read_position.load(snx_relaxed);
    // A finished decoder's last bytes are taken even when they are fewer than
    // this call asks for (fill calls may be smaller than the padded size).
    const int32_t take = ready >= size ? size : (!decoding && ready > 0 ? ready : 0);
    if (take == 0) {
        // A stream that played out releases itself, also when its last
        // buffer was taken before the decoder had finished.
        if (ready == 0 && !decoding && s.buffers_taken.load(snx_relaxed) > 0) s.active.store(0);
        return ready > 0;
    }

    const SnxRoutines& r = snx_engine.routines;
    const float volume = s.volume.load(snx_relaxed);
    const float pan = s.pan.load(snx_relaxed);
    const bool panned = channels == 2 && pan != 0.0f && r.pan;
    const int32_t contiguous = static_cast<int32_t>(s.ring_end - at);
    if (take == size && contiguous >= size) {
        if (volume == 0.0f) {
            ZERO(s.streambuffer, size);
        } else {
            if (volume != 1.0f) r.scale(at, at, volume, size);
            if (panned)
                r.pan(s.streambuffer, at, s.leftgain.load(snx_relaxed), s.rightgain.load(snx_relaxed), size);
            else
                COPY(s.streambuffer, at, size);
        }
        at += size;
    } else {
        // The bytes wrap around the ring's end, or the stream's last ones do
        // not fill the call: gathered into the stream buffer first, then the
        // same gain stages in place there.
        const int32_t first = take < contiguous ? take : contiguous;
        COPY(s.streambuffer, at, first);
        if (take > first) COPY(s.streambuffer + first, s.ring_start, take - first);
        if (take < size) ZERO(s.streambuffer + take, size - take);
        at = take > first ? s.ring_start + (take - first) : at + take;
        if (volume == 0.0f)
            ZERO(s.streambuffer, size);
        else {
            if (volume != 1.0f) r.scale(s.streambuffer, s.streambuffer, volume, size);
            if (panned)
                r.pan(s.streambuffer, s.streambuffer, s.leftgain.load(snx_relaxed), s.rightgain.load(snx_relaxed),
                      size);
        }
    }
    s.ready_bytes.fetch_sub(take, std::memory_order_acq_rel);
    wake_decoder(s);
    s.buffers_taken.fetch_add(1, snx_relaxed);
    list[(*entries)++] = s.streambuffer;
    const BufferCallback callback = s.callback.load();
    if (callback && s.callbackon.load() == 1)
        callback(reinterpret_cast<int16_t*>(s.streambuffer), channels, snx_frames_per_buffer(size, channels));
    if (at >= s.ring_end) at = s.ring_start;
    s.read_position.store(at, snx_relaxed);
    // Again `decoding` before the count, which only this thread lowers.
    if (!s.decoding.load() && s.ready_bytes.load(std::memory_order_acquire) == 0) s.active.store(0);
    return 1;
}

int32_t snx_stream_suspend() {
    SnxStream& s = S();
    if (!s.active.load() || !s.thread.joinable()) return 0;
    s.suspend.store(1);
    stop_decoder(s);
    s.suspend.store(0);
    return s.finished.load() ? 0 : 1;
}

void snx_stream_resume(bool device_ok, int32_t was_decoding) {
    SnxStream& s = S();
    if (!s.active.load()) return;
    if (!device_ok) {
        end_stream(s);  // nothing is left to play it on
        return;
    }
    const SnxStreamDevice d = current_device();
    const bool same = d.rate == s.device.rate && d.channels == s.device.channels && d.buffersize == s.device.buffersize;
    if (!same) {
        // A finished decoder's last buffers were made for the old device.
        if (started(s) && !was_decoding) {
            end_stream(s);
            return;
        }
        // Made again for the new device; what the ring held is dropped.
        const int32_t ring_size = snx_stream_ring_size(d.buffersize, d.rate, 2 * d.channels);
        if (ring_size == 0 || !size_buffers(s, d.buffersize, ring_size)) {
            end_stream(s);
            return;
        }
        s.ready_bytes.store(0);
        s.read_position.store(s.ring_start);
        s.write_position = s.ring_start;
    }
    s.device = d;
    if (was_decoding && !start_decoder(s)) end_stream(s);
}

void snx_stream_release() {
    SnxStream& s = S();
    SNX_END_MP3STREAM();
    if (s.thread.joinable()) s.thread.join();
    std::free(s.input_buffer);
    std::free(s.frame_buffer);
    std::free(s.ring_start);
    std::free(s.streambuffer);
    s.input_buffer = s.frame_buffer = s.ring_start = s.ring_end = s.streambuffer = nullptr;
    s.streambuffer_size = 0;
    s.read_position.store(nullptr);
    s.write_position = nullptr;
}
