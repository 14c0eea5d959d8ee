// SPDX-License-Identifier: Zlib
// Streamed sounds: a sound whose frames a decoder thread decodes as it plays
// into a ring of device-format frames, which the mixer reads like a wave.
//
// The ring is played as a wave that loops for ever (its start follows its
// end), so every resampler and gain path of the mixer plays it unchanged;
// the stream counts the frames the mixer took and places the ends of the
// passes through the file itself. The decoder loops the file without a gap
// (it seeks back to the start at its end), so the frames after one pass
// are the next pass's first ones, and a loop is seamless.
//
// Counters are frames since the stream opened: the decoder has written
// `written`, the mixer taken `consumed`; the ring holds the frames between.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "snx_decoder.h"

struct SnxSoundStream {
    SnxDecoder decoder;           // the decoder thread's (the API's while opening)
    std::vector<uint8_t> bytes;   // SNX_OPEN_STREAMMEMORY's copy of the file
    uint8_t* ring = nullptr;      // ring_frames device frames
    int32_t ring_frames = 0;
    int32_t frame = 4;            // bytes per device frame
    int32_t device_channels = 2;
    int32_t device_rate = 0;      // the device's, and its buffer's frames,
    int32_t buffer_frames = 0;    // the ring was made for
    int32_t rate = 0;             // the file's
    float ratio = 1.0f;           // the file's rate over the device's
    int32_t chunk_frames = 1024;  // decoded per step

    std::atomic<int64_t> written{0};   // decoder
    std::atomic<int64_t> consumed{0};  // mixer, or API, under the slot lock
    // Frames of one pass through the file: the decoder's count at its end,
    // or the decoder's claim until then; -1 while unknown.
    std::atomic<int64_t> length{-1};
    // `written` where damaged data stopped the decoder; -1 while it decodes.
    std::atomic<int64_t> fail_at{-1};
    char error[256] = {};              // why, written before fail_at
    int64_t file_frame = 0;            // decoder: the file's next frame

    // A seek: the API asks (seek_frame, seek_serial), the decoder moves and
    // answers (flush_at = `written` then, seek_ok, ack_serial), and the API,
    // under the slot lock, moves `consumed` to flush_at and marks it done
    // (applied_serial). Until then the mixer plays nothing of the stream.
    std::atomic<int64_t> seek_frame{0};
    std::atomic<uint32_t> seek_serial{0};
    std::atomic<uint32_t> ack_serial{0};
    std::atomic<int64_t> flush_at{0};
    std::atomic<int32_t> seek_ok{1};
    std::atomic<uint32_t> applied_serial{0};
    // Set under the list lock while a caller seeks the decoder without that
    // lock (a long seek must not hold up the other streams): the decoder
    // thread leaves the stream alone meanwhile.
    bool seeking = false;

    // Mixer (or API) under the slot lock: `consumed` at the file's first
    // frame of the pass through it being played.
    int64_t origin = 0;
    std::atomic<int64_t> underruns{0};  // frames played as silence for want of data
    std::atomic<int32_t> error_shown{0};
};

// What the mixer's visit of a streamed sound found (snx_stream_visit_begin).
struct SnxStreamVisit {
    bool render = false;     // false: nothing to play in this pass (a seek under way, or an underrun)
    int64_t end_frames = -1; // the sound ends after this many output frames of the pass; -1: plays on
    int64_t to_end = 0;      // frames of input left before that end
    int32_t loops = 0;       // the passes through the file still to play
    uint8_t* position = nullptr;
};

constexpr int32_t snx_stream_render_loops = 1 << 30;

// Mixer, under the slot lock, for a playing streamed sound: maps the voice
// onto the ring (start, position, end, a loop count that never runs out,
// the speed times the rate ratio) when this pass can play, and counts an
// underrun when it cannot. `frames` is the pass's, `mode` its resampler,
// `fraction` the voice's fraction of a frame.
// A stream whose ring holds frames of another size than the pass's (one
// whose ring could not be made again for a new device) stays silent.
void snx_stream_visit_begin(SnxSoundStream* st, int32_t frame, int32_t frames, int32_t mode, int32_t fraction,
                            uint8_t** start,
                            uint8_t** position, uint8_t** end, int32_t* loops, float* speed, SnxStreamVisit* visit);
// After the render: takes the frames the voice moved on, and gives the
// sound's loop count back (0 when it ended in this pass).
void snx_stream_visit_end(SnxSoundStream* st, const SnxStreamVisit& visit, uint8_t* position, int32_t render_loops,
                          int32_t* loops);

// A new stream whose decoder the caller opens in place (st->decoder: the
// decoders keep pointers to their input), and once open sizes its ring for
// the device with snx_stream_prepare (false when memory runs out).
SnxSoundStream* snx_stream_new();
bool snx_stream_prepare(SnxSoundStream* st, int32_t device_rate, int32_t device_channels, int32_t buffer_frames);
// After a repeated SNX_INIT, no pass running: a ring made again for the
// new device and filled from the file's frame the mixer was at (the rate
// ratio follows the new rate; a file is decoded again for a new channel
// count). False when the ring's memory cannot be had (the stream has none).
bool snx_stream_follow_device(SnxSoundStream* st, int32_t device_rate, int32_t device_channels, int32_t buffer_frames);
// Every open stream's sound follows the device (SNX_INIT, under the API lock).
void snx_streams_follow_device(int32_t device_rate, int32_t device_channels, int32_t buffer_frames);
// Hands the stream to the decoder thread (started when none runs).
bool snx_stream_register(SnxSoundStream* st);
// Takes it back from the decoder and frees it; nothing else may use it.
void snx_stream_close(SnxSoundStream* st);
// Ends the decoder thread once no stream is left (SNX_EXIT); a new stream
// starts it again. Between, it idles in 1 ms sleeps.
void snx_streams_stop();
// Asks the decoder to move to file frame `frame` and waits for its answer;
// false when the decoder cannot seek there. The caller then applies it
// under the slot lock with snx_stream_apply_seek, whatever the answer (a
// refused one leaves the stream playing on where it was).
bool snx_stream_request_seek(SnxSoundStream* st, int64_t frame);
void snx_stream_apply_seek(SnxSoundStream* st);
// Whether the frames ahead of the mixer are the file's first ones (a new or
// played-out stream), so a restart needs no seek. Under the slot lock.
bool snx_stream_at_start(const SnxSoundStream* st);
// One step of decoding for every stream, on the calling thread: a build
// without threads runs it before each mixing pass. True when it did work.
bool snx_streams_pump();
// Waits until the stream's ring is full, its file has ended or failed (tests
// and benchmarks that drive the mixer by hand).
void snx_stream_settle(SnxSoundStream* st);
// Streams open now.
int32_t snx_streams_open();
