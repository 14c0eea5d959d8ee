// SPDX-License-Identifier: Zlib
// The MP3 stream: one file decoded on its own thread into a ring of device
// buffers that the mixer takes one buffer per pass from.
#pragma once

#include <cstdint>

#include <mad.h>

// Ring size for a device buffer of `buffersize` bytes at `rate` frames per
// second with `frame_bytes` per frame: three device buffers, or more when
// one decoded MP3 frame after rate conversion would not fit beside a
// partly taken buffer. Always a multiple of the buffer size and of 4.
int32_t snx_stream_ring_size(int32_t buffersize, int32_t rate, int32_t frame_bytes);

// Converts one synthesized frame to the device format and writes it into the
// ring, waiting for room (until the mixer takes bytes) while the stream is
// decoding. Returns
// the bytes written, 0 when nothing was.
int32_t snx_stream_push(const mad_pcm* pcm);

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
