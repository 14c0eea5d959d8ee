// SPDX-License-Identifier: Zlib
// Streamed sounds: opening one as a sound, the mixer's visit of it, seeks,
// lengths and underruns. The decoder side is snx_stream_decoder.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "plugin.h"
#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_resample.h"
#include "snx_sounds.h"
#include "snx_streams.h"

namespace {

// The 16.16 step the copy routines take for `speed`.
int64_t step_of(float speed) {
    double s = std::fabs(static_cast<double>(speed));
    if (s > 16777216.0) s = 16777216.0;
    return static_cast<int64_t>(std::nearbyint(65536.0 * s));
}

int64_t frames_of_seconds(double seconds, int32_t rate) {
    return static_cast<int64_t>(std::llround(seconds * rate));
}

// Opens the stream's decoder with `open` and makes it a stopped, kept sound.
template <typename Open>
int32_t open_as_sound(SnxSoundStream* st, Open open, int32_t* sound) {
    SoundEngine& e = snx_engine;
    if (!st) return snx_error("out of memory for a stream");
    const Plugin* p = snx_selected_plugin();
    const int32_t channels = e.device_channels.load(snx_relaxed) == 1 ? 1 : 2;
    const int32_t buffer_frames = snx_frames_per_buffer(e.work_buffersize.load(snx_relaxed), channels);
    if (!open(st, e.device_channels.load(snx_relaxed))) {
        snx_stream_close(st);
        return 0;
    }
    const int32_t rate = p ? p->rate : 44100;
    if (st->decoder.format.rate < 1 || st->decoder.format.rate > 8 * static_cast<int64_t>(rate)) {
        const int32_t file_rate = st->decoder.format.rate;
        snx_stream_close(st);
        return snx_error("a stream of %d Hz: a stream's rate is at most 8 times the device's %d Hz", file_rate, rate);
    }
    if (!snx_stream_prepare(st, rate, channels, std::max(buffer_frames, 64))) {
        snx_stream_close(st);
        return snx_error("out of memory for a stream");
    }
    const int32_t index =
        snx_start_stream_sound(st->ring, st->ring + static_cast<size_t>(st->ring_frames) * st->frame, st);
    if (index < 0) {
        snx_stream_close(st);
        return snx_error("no sound slot free: out of memory or %d sounds", SNX_SOUND_SLOTS);
    }
    if (!snx_stream_register(st)) {
        int32_t handle = index;
        SNX_DESTROY_SOUND(&handle);
        return snx_error("the decoder thread could not be started");
    }
    *sound = index;
    return 1;
}

int32_t open_checks(const char* function, const void* source, int32_t* sound) {
    if (sound) *sound = -1;
    if (snx_engine.initialised.load() != 1) return snx_error_uninitialised();
    if (!sound) return snx_error_null(function, "sound");
    if (!source) return snx_error_null(function, function[15] == 'M' ? "data" : "filename");
    return 1;
}

// The stream of a valid sound, or null (a wave's sound). Caller holds the
// API lock.
SnxSoundStream* stream_of(Sound* s) { return s->stream.load(snx_relaxed); }

}  // namespace

void snx_stream_visit_begin(SnxSoundStream* st, int32_t frame, int32_t frames, int32_t mode, int32_t fraction,
                            uint8_t** start, uint8_t** position, uint8_t** end, int32_t* loops, float* speed,
                            SnxStreamVisit* visit) {
    visit->render = false;
    visit->end_frames = -1;
    visit->loops = *loops;
    if (frame != st->frame) return;
    // A seek the API has not finished: nothing to play yet, and no underrun.
    if (st->seek_serial.load(std::memory_order_acquire) != st->applied_serial.load(snx_relaxed)) return;
    // A stream plays forwards, and no faster than its ring can hold a
    // pass's frames (about 3 times its file's rate).
    const float fastest = static_cast<float>(st->ring_frames - 2 * st->chunk_frames - 8) / static_cast<float>(frames);
    const float played = std::min(std::fabs(*speed) * st->ratio, fastest);
    const int64_t step = played == 1.0f ? 65536 : step_of(played);
    const int64_t acc = played == 1.0f || mode == snx_mode_nearest ? 0 : (fraction & 0xFFFF);
    const int64_t ahead = played == 1.0f ? 0 : (mode == snx_mode_cubic ? 2 : (mode == snx_mode_linear ? 1 : 0));
    const int64_t taken = (acc + frames * step) >> 16;  // input frames the pass moves on
    const int64_t consumed = st->consumed.load(snx_relaxed);
    const int64_t ready = st->written.load(std::memory_order_acquire) - consumed;
    const int64_t length = st->length.load(std::memory_order_acquire);
    const int64_t fail_at = st->fail_at.load(std::memory_order_acquire);
    // Where the sound ends: after its last pass through the file, or where
    // damaged data stopped the decoder.
    int64_t to_end = -1;
    if (length >= 0) to_end = st->origin + static_cast<int64_t>(*loops) * length - consumed;
    if (fail_at >= 0 && (to_end < 0 || fail_at - consumed < to_end)) {
        to_end = fail_at - consumed;
    }
    const bool ends = to_end >= 0 && to_end <= taken;
    // The whole pass is read (frames after an end are cut afterwards), and
    // the vector copies load up to 32 frames past the last one they use:
    // all of them must be written already, or the decoder may be writing
    // them.
    int64_t needed = taken + ahead + (ahead > 0 ? 1 : 0) + 32;
    // Nothing comes after damage: the frames up to it are all there is.
    if (fail_at >= 0) needed = std::min(needed, fail_at - consumed);
    if (ready < needed) {
        st->underruns.fetch_add(frames, snx_relaxed);
        return;
    }
    visit->render = true;
    visit->to_end = to_end;
    if (ends) {
        const int64_t k = to_end <= 0 ? 0 : (((to_end << 16) - acc) + step - 1) / step;
        visit->end_frames = std::min<int64_t>(k, frames);
    }
    *start = st->ring;
    *end = st->ring + static_cast<size_t>(st->ring_frames) * st->frame;
    *position = st->ring + static_cast<size_t>(consumed % st->ring_frames) * st->frame;
    visit->position = *position;
    *loops = snx_stream_render_loops;
    *speed = played;
}

void snx_stream_visit_end(SnxSoundStream* st, const SnxStreamVisit& visit, uint8_t* position, int32_t render_loops,
                          int32_t* loops) {
    if (!visit.render) {
        *loops = visit.loops;
        return;
    }
    const int64_t consumed = st->consumed.load(snx_relaxed);
    if (visit.end_frames >= 0) {
        // Played out: the frames after the end are the file's first ones
        // again (the decoder loops), unless damage stopped it.
        const int64_t at = consumed + std::max<int64_t>(visit.to_end, 0);
        st->origin = at;
        st->consumed.store(at, std::memory_order_release);
        *loops = 0;
        return;
    }
    const int64_t wraps = snx_stream_render_loops - render_loops;
    const int64_t moved = wraps * st->ring_frames + (position - visit.position) / st->frame;
    const int64_t now = consumed + moved;
    int32_t left = visit.loops;
    const int64_t length = st->length.load(snx_relaxed);
    if (length > 0 && now - st->origin >= length) {
        const int64_t passes = (now - st->origin) / length;
        st->origin += passes * length;
        left = static_cast<int32_t>(std::max<int64_t>(left - passes, 1));
    }
    st->consumed.store(now, std::memory_order_release);
    *loops = left;
}

void snx_streams_follow_device(int32_t device_rate, int32_t device_channels, int32_t buffer_frames) {
    if (snx_streams_open() < 1) return;
    const int32_t count = snx_engine.soundcount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i) {
        Sound* s = snx_sound_slot(i);
        SnxSoundStream* st = s ? s->stream.load(snx_relaxed) : nullptr;
        if (!st) continue;
        snx_stream_follow_device(st, device_rate, device_channels, std::max(buffer_frames, 64));
        snx_slot_lock(s);
        s->start.store(st->ring, snx_relaxed);
        s->end.store(st->ring + static_cast<size_t>(st->ring_frames) * st->frame, snx_relaxed);
        s->position.store(st->ring, snx_relaxed);
        s->serial.fetch_add(1, snx_relaxed);
        snx_slot_unlock(s);
    }
}

// The form of every call on one sound: under the API lock, the handle
// checked, then `call` made on the slot; the call's result is returned.
template <typename Call>
int32_t with_sound(int32_t sound, Call call) {
    SnxApiLock lock;
    Sound* s = snx_valid_sound_slot(sound);
    return s ? call(s) : 0;
}

extern "C" {

SNX_API int32_t SNX_OPEN_STREAM(const char* filename, int32_t* sound) {
    SnxApiLock lock;
    snx_error_clear();
    if (open_checks("SNX_OPEN_STREAM", filename, sound) != 1) return 0;
    return open_as_sound(
        snx_stream_new(),
        [&](SnxSoundStream* st, int32_t channels) { return snx_decoder_open_file(&st->decoder, filename, channels); },
        sound);
}

SNX_API int32_t SNX_OPEN_STREAMMEMORY(const void* data, int32_t size, int32_t* sound) {
    SnxApiLock lock;
    snx_error_clear();
    if (open_checks("SNX_OPEN_STREAMMEMORY", data, sound) != 1) return 0;
    if (size < 1) return snx_error("SNX_OPEN_STREAMMEMORY: size %d is below 1", size);
    return open_as_sound(
        snx_stream_new(),
        [&](SnxSoundStream* st, int32_t channels) {
            // The decoder reads the stream's own copy.
            try {
                st->bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            } catch (const std::bad_alloc&) {
                snx_error("out of memory for the stream's copy of %d bytes", size);
                return false;
            }
            return snx_decoder_open_memory(&st->decoder, st->bytes.data(), st->bytes.size(), channels);
        },
        sound);
}

SNX_API int32_t SNX_SEEK_SOUND(int32_t sound, double seconds) {
    return with_sound(sound, [&](Sound* s) {
        if (!(seconds >= 0.0 && seconds < 1e9)) return snx_error("seek to %g s: seconds must be 0 or more", seconds);
        if (SnxSoundStream* st = stream_of(s)) {
            const int64_t frame = frames_of_seconds(seconds, st->rate);
            const int64_t length = st->length.load(std::memory_order_acquire);
            if (length >= 0 && frame > length)
                return snx_error("seek to %g s: the sound is %g s long", seconds,
                                 static_cast<double>(length) / st->rate);
            const bool ok = snx_stream_request_seek(st, frame);
            snx_slot_lock(s);
            snx_stream_apply_seek(st);
            const size_t at = static_cast<size_t>(st->consumed.load(snx_relaxed) % st->ring_frames);
            s->position.store(st->ring + at * st->frame, snx_relaxed);
            s->serial.fetch_add(1, snx_relaxed);
            snx_slot_unlock(s);
            return ok ? 1 : snx_error("seek to %g s: %s", seconds, "the file cannot be read from there");
        }
        const Plugin* p = snx_selected_plugin();
        const int32_t frame_bytes = snx_engine.device_channels.load(snx_relaxed) == 1 ? 2 : 4;
        const int64_t frame = frames_of_seconds(seconds, p ? p->rate : 0);
        snx_slot_lock(s);
        uint8_t* start = s->start.load(snx_relaxed);
        const int64_t frames = (s->end.load(snx_relaxed) - start) / frame_bytes;
        const bool inside = frame <= frames;
        if (inside) {
            s->position.store(start + frame * frame_bytes, snx_relaxed);
            s->serial.fetch_add(1, snx_relaxed);
        }
        snx_slot_unlock(s);
        if (!inside)
            return snx_error("seek to %g s: the sound is %g s long", seconds, static_cast<double>(frames) / p->rate);
        return 1;
    });
}

SNX_API int32_t SNX_GET_SOUNDLENGTH(int32_t sound, double* seconds) {
    return with_sound(sound, [&](Sound* s) {
        if (!seconds) return snx_error_null("SNX_GET_SOUNDLENGTH", "seconds");
        if (SnxSoundStream* st = stream_of(s)) {
            const int64_t length = st->length.load(std::memory_order_acquire);
            if (length < 0) return snx_error("the stream's length is not known before it has been decoded to its end");
            *seconds = static_cast<double>(length) / st->rate;
            return 1;
        }
        const Plugin* p = snx_selected_plugin();
        const int32_t frame_bytes = snx_engine.device_channels.load(snx_relaxed) == 1 ? 2 : 4;
        const int64_t frames = (s->end.load(snx_relaxed) - s->start.load(snx_relaxed)) / frame_bytes;
        *seconds = p && p->rate > 0 ? static_cast<double>(frames) / p->rate : 0.0;
        return 1;
    });
}

SNX_API int32_t SNX_GET_STREAMUNDERRUNS(int32_t sound, int32_t* frames) {
    return with_sound(sound, [&](Sound* s) {
        if (!frames) return snx_error_null("SNX_GET_STREAMUNDERRUNS", "frames");
        SnxSoundStream* st = stream_of(s);
        if (!st) return snx_error("sound %d is not a stream", sound);
        *frames = static_cast<int32_t>(std::min<int64_t>(st->underruns.load(snx_relaxed), INT32_MAX));
        return 1;
    });
}

SNX_API int32_t SNX_GET_STREAMERROR(int32_t sound, char* text, int32_t size) {
    return with_sound(sound, [&](Sound* s) {
        if (!text || size < 1) return snx_error("SNX_GET_STREAMERROR: no room for the text");
        SnxSoundStream* st = stream_of(s);
        if (!st) return snx_error("sound %d is not a stream", sound);
        // The text is complete once fail_at is set, and stays until a seek.
        const bool failed = st->fail_at.load(std::memory_order_acquire) >= 0;
        std::snprintf(text, static_cast<size_t>(size), "%s", failed ? st->error : "");
        return 1;
    });
}

}  // extern "C"
