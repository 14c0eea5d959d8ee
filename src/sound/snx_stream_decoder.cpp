// SPDX-License-Identifier: Zlib
// The decoder side of streamed sounds: one thread for every stream, which
// keeps each ring as full as the mixer leaves room for, a piece at a time,
// and answers seeks. Where there are no threads (the web build) the same
// steps run on the caller's thread before each mixing pass.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "snx_atomic.h"
#include "snx_last_error.h"
#include "snx_load_convert.h"
#include "snx_streams.h"

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define SNX_STREAM_THREAD 0
#else
#define SNX_STREAM_THREAD 1
#endif

namespace {

// Frames kept free behind the mixer's position: a cubic resampler reads
// the frame before it.
constexpr int64_t kGuard = 4;

struct Streams {
    std::mutex lock;  // the list and every step; never taken by the mixer
    std::atomic<int32_t> waiting{0};  // callers waiting for `lock`, which the decoder lets have it first
    std::vector<SnxSoundStream*> list;
    std::atomic<int32_t> count{0};
#if SNX_STREAM_THREAD
    std::thread thread;
    std::atomic<bool> run{false};
#endif
};

Streams& streams() {
    static Streams* s = new Streams;  // outlives every static destructor that may close a stream
    return *s;
}

// The list lock as a caller takes it: the decoder thread, which takes it
// again as soon as it lets go, steps aside while anyone waits.
struct CallerLock {
    Streams& s;
    explicit CallerLock(Streams& streams) : s(streams) {
        s.waiting.fetch_add(1, std::memory_order_acq_rel);
        s.lock.lock();
        s.waiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    ~CallerLock() { s.lock.unlock(); }
    CallerLock(const CallerLock&) = delete;
    CallerLock& operator=(const CallerLock&) = delete;
};

// Answers a pending seek. Caller holds the list lock.
// A seek to `frame`; the very end, which libFLAC and libopusfile refuse
// as a position, is reached by reading the frame before it.
bool seek_to(SnxSoundStream* st, int64_t frame) {
    if (snx_decoder_seek(&st->decoder, frame)) return true;
    const SnxDecodedFormat& f = st->decoder.format;
    uint8_t last[64];
    if (frame < 1 || frame != st->length.load(snx_relaxed) ||
        static_cast<size_t>(f.channels) * snx_sample_bytes(f.kind) > sizeof last)
        return false;
    return snx_decoder_seek(&st->decoder, frame - 1) && snx_decoder_read(&st->decoder, last, 1) == 1;
}

void answer_seek(SnxSoundStream* st) {
    const uint32_t serial = st->seek_serial.load(std::memory_order_acquire);
    if (serial == st->ack_serial.load(snx_relaxed)) return;
    const int64_t target = st->seek_frame.load(snx_relaxed);
    const bool ok = seek_to(st, target);
    if (ok) {
        st->file_frame = target;
    } else if (!snx_decoder_seek(&st->decoder, st->file_frame)) {
        // Lost where it was as well: decoding starts again from the start.
        st->file_frame = snx_decoder_seek(&st->decoder, 0) ? 0 : st->file_frame;
    }
    // A seek is a new start after damage, too.
    if (ok) st->fail_at.store(-1, snx_relaxed);
    st->seek_ok.store(ok ? 1 : 0, snx_relaxed);
    st->flush_at.store(st->written.load(snx_relaxed), snx_relaxed);
    st->ack_serial.store(serial, std::memory_order_release);
}

void fail(SnxSoundStream* st, const char* why) {
    std::snprintf(st->error, sizeof st->error, "%s", why && *why ? why : "the data is damaged");
    st->fail_at.store(st->written.load(snx_relaxed), std::memory_order_release);
}

// Decodes one piece into the ring when there is room. True when it did work.
bool step(SnxSoundStream* st, std::vector<uint8_t>& scratch, std::vector<int16_t>& converted) {
    if (st->seeking) return false;
    answer_seek(st);
    if (st->fail_at.load(snx_relaxed) >= 0) return false;
    const int64_t written = st->written.load(snx_relaxed);
    const int64_t room = st->ring_frames - kGuard - (written - st->consumed.load(std::memory_order_acquire));
    // Less than a piece of room: wait for the mixer to take more, unless
    // the ring is nearly empty (a ring shorter than two pieces).
    if (room < std::min<int64_t>(st->chunk_frames, st->ring_frames / 2)) return false;
    const SnxDecodedFormat& f = st->decoder.format;
    const int64_t want = std::min<int64_t>(room, st->chunk_frames);
    scratch.resize(static_cast<size_t>(want * f.channels * snx_sample_bytes(f.kind)));
    const int64_t got = snx_decoder_read(&st->decoder, scratch.data(), want);
    if (got < 0) {
        fail(st, snx_last_error());
        return true;
    }
    if (got == 0) {
        // The end of the file: its length is now known, and the next pass
        // through it starts right after (the seek happens before any frame
        // of it is written).
        if (st->file_frame == 0) {
            // Nothing to play: the sound ends where it starts, with no text.
            st->length.store(0, std::memory_order_release);
            st->fail_at.store(written, std::memory_order_release);
            return true;
        }
        st->length.store(st->file_frame, std::memory_order_release);
        if (!snx_decoder_seek(&st->decoder, 0)) {
            fail(st, "the file cannot be read again from its start");
            return true;
        }
        st->file_frame = 0;
        return true;
    }
    converted.resize(static_cast<size_t>(got * st->device_channels));
    snx_convert_frames(scratch.data(), f.kind, f.channels, got, converted.data(), st->device_channels);
    const int64_t at = written % st->ring_frames;
    const int64_t first = std::min<int64_t>(got, st->ring_frames - at);
    std::memcpy(st->ring + at * st->frame, converted.data(), static_cast<size_t>(first * st->frame));
    if (got > first)
        std::memcpy(st->ring, converted.data() + first * st->device_channels,
                    static_cast<size_t>((got - first) * st->frame));
    st->file_frame += got;
    // A file longer than it claimed: its length is known only at its end.
    if (st->length.load(snx_relaxed) >= 0 && st->file_frame > st->length.load(snx_relaxed))
        st->length.store(-1, snx_relaxed);
    st->written.store(written + got, std::memory_order_release);
    return true;
}

// One step for every stream; caller holds the list lock.
bool pump_locked(Streams& s) {
    thread_local std::vector<uint8_t> scratch;
    thread_local std::vector<int16_t> converted;
    bool worked = false;
    for (SnxSoundStream* st : s.list) worked = step(st, scratch, converted) || worked;
    return worked;
}

// Decodes on the calling thread until the ring is full, or the file has
// ended or failed; the caller holds the list's lock.
void fill(SnxSoundStream* st) {
    thread_local std::vector<uint8_t> scratch;
    thread_local std::vector<int16_t> converted;
    for (int32_t k = 0; k < 256 && step(st, scratch, converted); ++k) {
    }
}

#if SNX_STREAM_THREAD
void decoder_thread() {
    Streams& s = streams();
    while (s.run.load(std::memory_order_acquire)) {
        bool worked;
        {
            const CallerLock hold(s);
            worked = pump_locked(s);
        }
        while (s.waiting.load(std::memory_order_acquire) > 0) std::this_thread::yield();
        if (!worked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
#endif

}  // namespace

SnxSoundStream* snx_stream_new() { return new (std::nothrow) SnxSoundStream; }

bool snx_stream_prepare(SnxSoundStream* st, int32_t device_rate, int32_t device_channels, int32_t buffer_frames) {
    st->device_channels = device_channels == 1 ? 1 : 2;
    st->device_rate = device_rate;
    st->buffer_frames = buffer_frames;
    st->frame = 2 * st->device_channels;
    st->rate = st->decoder.format.rate;
    st->ratio = static_cast<float>(static_cast<double>(st->rate) / device_rate);
    // A few device buffers, more when the file's rate is higher: the mixer
    // takes one buffer's worth at its speed per pass, the rest is headroom
    // for a decoder thread that has to wait. Small buffers get room for two
    // of the decoder's pieces beside them, as large ones have: the mixer
    // plays no faster than what the ring holds beyond those.
    const double per_pass = std::max(1.0, static_cast<double>(st->ratio));
    st->chunk_frames = std::clamp(buffer_frames / 2, 256, 2048);
    st->ring_frames = std::max(static_cast<int32_t>(buffer_frames * (3.0 + 2.0 * per_pass)) + 64,
                               static_cast<int32_t>(buffer_frames * (2.0 + 2.0 * per_pass)) + 2 * st->chunk_frames + 64);
    st->ring = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(st->ring_frames), static_cast<size_t>(st->frame)));
    st->length.store(st->decoder.format.frames, snx_relaxed);
    return st->ring != nullptr;
}

bool snx_stream_follow_device(SnxSoundStream* st, int32_t device_rate, int32_t device_channels,
                              int32_t buffer_frames) {
    const int32_t channels = device_channels == 1 ? 1 : 2;
    if (channels == st->device_channels && device_rate == st->device_rate && buffer_frames == st->buffer_frames)
        return true;
    Streams& s = streams();
    const CallerLock hold(s);
    // The file's frame the mixer plays next: decoding goes on from there.
    const int64_t at = st->consumed.load(snx_relaxed) - st->origin;
    const int64_t length = st->length.load(snx_relaxed);
    const bool reopened = channels == st->device_channels || snx_decoder_reopen(&st->decoder, channels);
    uint8_t* const old_ring = st->ring;
    const int32_t old_frames = st->ring_frames;
    if (!snx_stream_prepare(st, device_rate, channels, buffer_frames)) {
        // The old ring stays, played by no pass (its frames are of no size).
        st->ring = old_ring;
        st->ring_frames = old_frames;
        st->frame = 0;
        fail(st, "out of memory for the stream on the new device");
        return false;
    }
    std::free(old_ring);
    if (length >= 0) st->length.store(length, snx_relaxed);
    st->written.store(0, snx_relaxed);
    st->consumed.store(0, snx_relaxed);
    st->origin = -at;
    st->fail_at.store(-1, snx_relaxed);
    if (!reopened || !snx_decoder_seek(&st->decoder, at)) {
        fail(st, "the file cannot be read again from where it played");
        return true;
    }
    st->file_frame = at;
    // Filled here, so the first pass on the new device finds its frames.
    fill(st);
    return true;
}

bool snx_stream_register(SnxSoundStream* st) {
    Streams& s = streams();
    const CallerLock hold(s);
    // Filled here too: a stream played (or cross-faded in) at once finds
    // its first pass ready instead of an underrun while the thread starts.
    fill(st);
    s.list.push_back(st);
    s.count.store(static_cast<int32_t>(s.list.size()), snx_relaxed);
#if SNX_STREAM_THREAD
    if (!s.run.load(snx_relaxed)) {
        if (s.thread.joinable()) s.thread.join();
        s.run.store(true, snx_relaxed);
        try {
            s.thread = std::thread(decoder_thread);
        } catch (...) {
            s.run.store(false, snx_relaxed);
            s.list.pop_back();
            s.count.store(static_cast<int32_t>(s.list.size()), snx_relaxed);
            return false;
        }
    }
#endif
    return true;
}

void snx_stream_close(SnxSoundStream* st) {
    if (!st) return;
    Streams& s = streams();
    {
        const CallerLock hold(s);
        s.list.erase(std::remove(s.list.begin(), s.list.end(), st), s.list.end());
        s.count.store(static_cast<int32_t>(s.list.size()), snx_relaxed);
    }
    snx_decoder_close(&st->decoder);
    std::free(st->ring);
    delete st;
}

void snx_streams_stop() {
#if SNX_STREAM_THREAD
    Streams& s = streams();
    std::thread finished;
    {
        const CallerLock hold(s);
        if (!s.list.empty() || !s.run.exchange(false)) return;
        finished = std::move(s.thread);
    }
    if (finished.joinable()) finished.join();
#endif
}

bool snx_stream_request_seek(SnxSoundStream* st, int64_t frame) {
    // Answered on this thread, with the list lock let go: a format that
    // seeks by decoding up to the frame may take long, and the decoder
    // thread goes on filling the other streams' rings meanwhile. It leaves
    // this one alone until the answer is in; the API lock keeps every
    // other user of the stream out.
    Streams& s = streams();
    {
        const CallerLock hold(s);
        st->seeking = true;
    }
    st->seek_frame.store(frame, snx_relaxed);
    st->seek_serial.store(st->seek_serial.load(snx_relaxed) + 1, std::memory_order_release);
    answer_seek(st);
    {
        const CallerLock hold(s);
        st->seeking = false;
    }
    return st->seek_ok.load(snx_relaxed) == 1;
}

void snx_stream_apply_seek(SnxSoundStream* st) {
    // A refused seek leaves the decoder where it was: the frames in the ring
    // play on.
    if (st->seek_ok.load(snx_relaxed) == 1) {
        const int64_t at = st->flush_at.load(snx_relaxed);
        st->consumed.store(at, std::memory_order_release);
        st->origin = at - st->seek_frame.load(snx_relaxed);
    }
    st->applied_serial.store(st->ack_serial.load(snx_relaxed), std::memory_order_release);
}

bool snx_stream_at_start(const SnxSoundStream* st) {
    // Damage the decoder has met ahead leaves the file's first frames before
    // it (or none at all: a file without a frame); a stream played out up to
    // damage has to decode them again.
    const int64_t consumed = st->consumed.load(snx_relaxed), fail_at = st->fail_at.load(snx_relaxed);
    const bool ahead = fail_at < 0 || fail_at > consumed || st->length.load(snx_relaxed) == 0;
    return consumed == st->origin && ahead &&
           st->seek_serial.load(snx_relaxed) == st->applied_serial.load(snx_relaxed);
}

bool snx_streams_pump() {
    Streams& s = streams();
    if (s.count.load(snx_relaxed) == 0) return false;
    const CallerLock hold(s);
    return pump_locked(s);
}

void snx_stream_settle(SnxSoundStream* st) {
    for (;;) {
#if !SNX_STREAM_THREAD
        (void)st;  // every stream is pumped here
        if (!snx_streams_pump()) return;
#else
        const int64_t ahead = st->written.load(std::memory_order_acquire) - st->consumed.load(snx_relaxed);
        if (st->fail_at.load(snx_relaxed) >= 0 || ahead >= st->ring_frames - kGuard - st->chunk_frames) return;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
#endif
    }
}

int32_t snx_streams_open() { return streams().count.load(snx_relaxed); }
