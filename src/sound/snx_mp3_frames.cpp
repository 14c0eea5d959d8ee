// SPDX-License-Identifier: Zlib
#include "snx_mp3_frames.h"

#include <cstring>

namespace {

// Read this much of a file at a time: memory stays near the output's size
// whatever the file holds.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Hands libmad the next bytes after it ran out: the undecoded rest moved to
// the front, then more of the file; at the input's end the guard's zero
// bytes follow, so that the last frame decodes. False when nothing is left.
// libmad takes a new buffer as starting at a frame; the sync state of the
// decode that ran out is given back, so the frames found are those of one
// whole buffer.
bool refill(SnxMp3Frames* m) {
    SnxInput* in = m->input;
    const bool first = !m->started;
    m->started = true;
    if (first && !in->file) {
        // Memory: the block itself, until libmad needs bytes beyond it.
        const size_t at = in->at;
        in->at = in->size;
        mad_stream_buffer(&m->stream, in->bytes + at, static_cast<unsigned long>(in->size - at));
        return true;
    }
    if (m->at_end) return false;
    const size_t rest =
        first || !m->stream.next_frame ? 0 : static_cast<size_t>(m->stream.bufend - m->stream.next_frame);
    if (!in->file) {
        // The block's last bytes, copied to be followed by the guard.
        m->buffer.assign(m->stream.next_frame, m->stream.next_frame + rest);
        m->buffer.resize(rest + MAD_BUFFER_GUARD, 0);
        m->at_end = true;
    } else {
        if (m->buffer.size() < kChunkBytes + MAD_BUFFER_GUARD) m->buffer.resize(kChunkBytes + MAD_BUFFER_GUARD);
        if (rest >= kChunkBytes) return false;  // no frame is this long
        if (rest > 0) std::memmove(m->buffer.data(), m->stream.next_frame, rest);
        const size_t want = kChunkBytes - rest;
        const size_t got = in->read(m->buffer.data() + rest, want);
        size_t held = rest + got;
        if (got < want) {
            std::memset(m->buffer.data() + held, 0, MAD_BUFFER_GUARD);
            held += MAD_BUFFER_GUARD;
            m->at_end = true;
        }
        mad_stream_buffer(&m->stream, m->buffer.data(), static_cast<unsigned long>(held));
        if (!first) m->stream.sync = m->saved_sync;
        return true;
    }
    mad_stream_buffer(&m->stream, m->buffer.data(), static_cast<unsigned long>(m->buffer.size()));
    m->stream.sync = m->saved_sync;
    return true;
}

}  // namespace

void snx_mp3_frames_init(SnxMp3Frames* m, SnxInput* input) {
    m->input = input;
    m->started = m->at_end = false;
    m->need_input = true;
    m->saved_sync = 0;
    mad_stream_init(&m->stream);
    mad_frame_init(&m->frame);
    mad_synth_init(&m->synth);
}

int snx_mp3_frames_next(SnxMp3Frames* m) {
    for (;;) {
        if (m->need_input) {
            if (!refill(m)) return 0;
            m->need_input = false;
        }
        const int sync = m->stream.sync;
        if (mad_frame_decode(&m->frame, &m->stream) == -1) {
            if (MAD_RECOVERABLE(m->stream.error)) continue;
            if (m->stream.error != MAD_ERROR_BUFLEN) return -1;
            m->need_input = true;
            m->saved_sync = sync;
            continue;
        }
        mad_synth_frame(&m->synth, &m->frame);
        return 1;
    }
}

void snx_mp3_frames_finish(SnxMp3Frames* m) {
    mad_synth_finish(&m->synth);
    mad_frame_finish(&m->frame);
    mad_stream_finish(&m->stream);
}
