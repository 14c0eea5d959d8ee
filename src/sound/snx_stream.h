// SPDX-License-Identifier: Zlib
// The MP3 stream: one file decoded on its own thread into a ring of device
// buffers that the mixer takes one buffer per pass from.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#if defined(SNX_HAVE_MP3)
#include <mad.h>
#endif

#include "snx.h"
#include "snx_routines.h"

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
#if defined(SNX_HAVE_MP3)
    mad_stream mstream;
    mad_frame mframe;
    mad_synth msynth;
#endif
};

// Ring size for a device buffer of `buffersize` bytes at `rate` frames per
// second with `frame_bytes` per frame: three device buffers, or more when
// one decoded MP3 frame after rate conversion would not fit beside a
// partly taken buffer. Always a multiple of the buffer size and of 4.
int32_t snx_stream_ring_size(int32_t buffersize, int32_t rate, int32_t frame_bytes);

// Converts one synthesized frame to the device format and writes it into the
// ring, waiting for room (until the mixer takes bytes) while the stream is
// decoding. Returns
// the bytes written, 0 when nothing was.
#if defined(SNX_HAVE_MP3)
int32_t snx_stream_push(const mad_pcm* pcm);
#endif

// The decoder thread's routine.
void snx_stream_decoder();

// The mixer's stream stage: takes one device buffer of `size` bytes from the
// ring when a whole one is ready (or a finished stream's last bytes, padded
// with silence), applies the stream's volume, pan and callback, and appends
// the stream buffer to `list` (at *entries). Returns
// 1 when the stream held any ready bytes (it counts as playing), else 0.
int32_t snx_mix_stream(int32_t size, int32_t channels, void** list, int32_t* entries);

// SNX_INIT moving the stream to another device, only while the mixer is
// closed: suspend stops a running decoder without ending the stream (1 when
// one was running); resume, once the new device is set up, makes the
// stream's buffers for it and lets a suspended decoder go on where it
// stopped, or ends the stream when there is no device (device_ok false) or
// it cannot follow.
int32_t snx_stream_suspend();
void snx_stream_resume(bool device_ok, int32_t was_decoding);

// Ends the stream and frees its work buffers (SNX_EXIT).
void snx_stream_release();
