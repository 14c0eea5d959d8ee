// SPDX-License-Identifier: Zlib
#include "snx_mp3_frames.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Read this much of a file at a time: memory stays near the output's size
// whatever the file holds.
constexpr size_t kChunkBytes = size_t{1} << 20;
// The length of a free-format frame is where the next header is found,
// which libmad looks for only in the bytes it holds: a header it gives up
// on (lost sync) this near the end of a file's buffer is decoded again
// with the next bytes read behind it, as in one whole buffer.
constexpr size_t kLookahead = kChunkBytes / 2;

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
    if (m->at_end) return false;
    if (!in->file) {
        // Memory: the whole block, copied once to be followed by the guard.
        // Handed over where it lies, libmad would take a free-format frame
        // whose next header starts in the block's last bytes for lost sync
        // (not for bytes still to come) and skip it.
        const size_t at = std::min(in->at, in->size);
        m->buffer_at = static_cast<int64_t>(at);
        in->at = in->size;
        m->at_end = true;
        m->buffer.assign(in->bytes + at, in->bytes + in->size);
        m->buffer.resize(m->buffer.size() + MAD_BUFFER_GUARD, 0);
        mad_stream_buffer(&m->stream, m->buffer.data(), static_cast<unsigned long>(m->buffer.size()));
        return true;
    }
    const size_t rest =
        first || !m->stream.next_frame ? 0 : static_cast<size_t>(m->stream.bufend - m->stream.next_frame);
    if (m->buffer.size() < kChunkBytes + MAD_BUFFER_GUARD) m->buffer.resize(kChunkBytes + MAD_BUFFER_GUARD);
    if (rest >= kChunkBytes) return false;  // no frame is this long
    if (rest > 0) std::memmove(m->buffer.data(), m->stream.next_frame, rest);
    const size_t want = kChunkBytes - rest;
    m->buffer_at = in->tell() - static_cast<int64_t>(rest);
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

namespace {

// The next frame, decoded and synthesized (`full`), or only its header.
int next_frame(SnxMp3Frames* m, bool full) {
    for (;;) {
        if (m->need_input) {
            bool more = false;
            try {
                more = refill(m);
            } catch (const std::bad_alloc&) {
                return -1;  // no room for the input: broken off, not ended
            }
            if (!more) return 0;
            m->need_input = false;
        }
        const int sync = m->stream.sync;
        if ((full ? mad_frame_decode(&m->frame, &m->stream) : mad_header_decode(&m->frame.header, &m->stream)) == -1) {
            if (m->stream.error == MAD_ERROR_LOSTSYNC && m->input->file && !m->at_end && m->stream.this_frame &&
                static_cast<size_t>(m->stream.bufend - m->stream.this_frame) < kLookahead) {
                m->stream.next_frame = m->stream.this_frame;
                m->need_input = true;
                m->saved_sync = sync;
                continue;
            }
            if (MAD_RECOVERABLE(m->stream.error)) continue;
            if (m->stream.error != MAD_ERROR_BUFLEN) return -1;
            m->need_input = true;
            m->saved_sync = sync;
            continue;
        }
        if (full) mad_synth_frame(&m->synth, &m->frame);
        return 1;
    }
}

}  // namespace

int snx_mp3_frames_next(SnxMp3Frames* m) { return next_frame(m, true); }

int snx_mp3_frames_next_header(SnxMp3Frames* m) { return next_frame(m, false); }

int64_t snx_mp3_frames_offset(const SnxMp3Frames* m) {
    return m->buffer_at + (m->stream.this_frame - m->buffer.data());
}

void snx_mp3_frames_finish(SnxMp3Frames* m) {
    mad_synth_finish(&m->synth);
    mad_frame_finish(&m->frame);
    mad_stream_finish(&m->stream);
}
