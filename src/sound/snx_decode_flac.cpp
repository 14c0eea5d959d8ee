// SPDX-License-Identifier: Zlib
// FLAC (native and in Ogg) through libFLAC's stream decoder. 16-bit files
// give 16-bit samples, 8-bit ones 8-bit samples, deeper ones full-scale
// floats, so each keeps what flac -d writes for it.
#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "snx_decoder.h"
#include "snx_last_error.h"
#include "snx_ogg_probe.h"

namespace {

// Decodes FLAC by pulling frames from libFLAC into a byte buffer and copying them out as the
// caller asks. open sets up the decoder and reads the metadata, which fixes the sample layout
// before any audio is decoded. read then drives libFLAC one step at a time; during such a step the
// callbacks fetch input and on_write appends interleaved samples to `pending`. The callbacks and
// the outer functions share this state through the `data` pointer. Damage found inside a callback
// is left in `damaged` for read to report.
struct FlacState {
    FLAC__StreamDecoder* decoder = nullptr;
    SnxInput* input = nullptr;
    uint32_t rate = 0, channels = 0, bits = 0;
    uint64_t total = 0;
    SnxSampleKind kind = SnxSampleKind::s16le;
    std::vector<uint8_t> pending;  // decoded frames not yet read, in `kind`
    size_t pending_at = 0;
    bool damaged = false;
    bool info_seen = false;
};

FLAC__StreamDecoderReadStatus on_read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data) {
    auto* s = static_cast<FlacState*>(data);
    *bytes = s->input->read(buffer, *bytes);
    // A read of 0 bytes must be reported as the end of the stream, or libFLAC would go on asking
    // for data.
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}
FLAC__StreamDecoderSeekStatus on_seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* data) {
    return static_cast<FlacState*>(data)->input->seek(static_cast<int64_t>(offset)) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                                                     : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
}
FLAC__StreamDecoderTellStatus on_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data) {
    *offset = static_cast<FLAC__uint64>(static_cast<FlacState*>(data)->input->tell());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus on_length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* data) {
    *length = static_cast<FLAC__uint64>(static_cast<FlacState*>(data)->input->size);
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool on_eof(const FLAC__StreamDecoder*, void* data) {
    const SnxInput* in = static_cast<FlacState*>(data)->input;
    return in->tell() >= static_cast<int64_t>(in->size);
}

// Runs inside FLAC__stream_decoder_process_single and also inside a seek, which delivers the rest
// of the target's block this way. It turns libFLAC's one array per channel into interleaved
// samples of `kind`.
FLAC__StreamDecoderWriteStatus on_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* data) {
    auto* s = static_cast<FlacState*>(data);
    const FLAC__FrameHeader& h = frame->header;
    // Frames must keep the stream's layout: anything else is damage.
    if (!s->info_seen || h.channels != s->channels || h.bits_per_sample != s->bits) {
        s->damaged = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const size_t n = h.blocksize, ch = s->channels;
    const size_t sample = static_cast<size_t>(snx_sample_bytes(s->kind));
    // Drops the bytes already read, so the buffer holds only unread frames and does not grow with
    // the length of the file.
    s->pending.erase(s->pending.begin(), s->pending.begin() + static_cast<std::ptrdiff_t>(s->pending_at));
    s->pending_at = 0;
    const size_t at = s->pending.size();
    // A stereo 16-bit block of 4096 frames adds 4096 * 2 * 2 = 16384 bytes.
    s->pending.resize(at + n * ch * sample);
    uint8_t* out = s->pending.data() + at;
    if (s->kind == SnxSampleKind::u8) {
        // FLAC samples are signed and u8 is centred on 128: -128 becomes 0, 0 becomes 128 and 127
        // becomes 255.
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < ch; ++c) *out++ = static_cast<uint8_t>(buffer[c][i] + 128);
    } else if (s->kind == SnxSampleKind::s16le) {
        auto* o = reinterpret_cast<int16_t*>(out);
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < ch; ++c) *o++ = static_cast<int16_t>(buffer[c][i]);
    } else {
        auto* o = reinterpret_cast<float*>(out);
        // Full scale maps to -1.0 up to just under 1.0: at 24 bits the divisor is 8388608, so
        // 4194304 gives 0.5. The unsigned 1u keeps the shift by 31 valid for 32-bit files.
        const float scale = 1.0f / static_cast<float>(1u << (s->bits - 1));
        for (size_t i = 0; i < n; ++i)
            for (size_t c = 0; c < ch; ++c) *o++ = static_cast<float>(buffer[c][i]) * scale;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void on_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* data) {
    auto* s = static_cast<FlacState*>(data);
    // Only the first STREAMINFO counts; a later one cannot change the layout that buffered samples
    // and the caller's format rely on.
    if (m->type != FLAC__METADATA_TYPE_STREAMINFO || s->info_seen) return;
    s->info_seen = true;
    s->rate = m->data.stream_info.sample_rate;
    s->channels = m->data.stream_info.channels;
    s->bits = m->data.stream_info.bits_per_sample;
    s->total = m->data.stream_info.total_samples;
}

// libFLAC may resynchronise and carry on after an error, so the flag is what makes read fail.
void on_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
    static_cast<FlacState*>(data)->damaged = true;
}

bool probe(const uint8_t* head, size_t n) {
    // The literal is split because F is a hex digit: written in one piece, the escape would take
    // it in as part of \x7f.
    return (n >= 4 && std::memcmp(head, "fLaC", 4) == 0) || snx_ogg_first_packet_is(head, n, "\x7f" "FLAC", 5);
}

// Also serves open's failure paths, so the decoder may still be null. The input is left alone.
void close(void* state) {
    auto* s = static_cast<FlacState*>(state);
    if (s->decoder) FLAC__stream_decoder_delete(s->decoder);
    delete s;
}

void* open(SnxInput* input, int32_t, SnxDecodedFormat* format) {
    auto* s = new (std::nothrow) FlacState{};
    if (!s || !(s->decoder = FLAC__stream_decoder_new())) {
        if (s) close(s);
        return snx_error("out of memory"), nullptr;
    }
    // Must be set before init and the metadata pass, whose callbacks read through it.
    s->input = input;
    uint8_t magic[4] = {};
    const bool ogg = input->read(magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0;
    // The four bytes were only a look ahead; libFLAC has to see the stream from its first byte.
    input->seek(0);
    const auto init = ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream;
    if (init(s->decoder, on_read, on_seek, on_tell, on_length, on_eof, on_write, on_metadata, on_error, s) !=
            FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(s->decoder) || !s->info_seen) {
        close(s);
        return snx_error("not a readable FLAC stream"), nullptr;
    }
    if ((s->channels != 1 && s->channels != 2) || s->rate < 1 || s->bits < 4 || s->bits > 32) {
        // Copied out because close deletes the state the message needs.
        const uint32_t channels = s->channels;
        close(s);
        return snx_error("FLAC of %u channels: only 1 or 2 are read", channels), nullptr;
    }
    s->kind = s->bits <= 8 ? SnxSampleKind::u8 : s->bits <= 16 ? SnxSampleKind::s16le : SnxSampleKind::f32;
    // Errors met while reading the metadata do not count against the audio, so the first read
    // starts with a clear flag.
    s->damaged = false;
    format->rate = static_cast<int32_t>(s->rate);
    format->channels = static_cast<int32_t>(s->channels);
    format->kind = s->kind;
    // STREAMINFO uses 0 for an unknown length; that and totals of 2^62 or more are given as -1.
    format->frames = s->total > 0 && s->total < (uint64_t{1} << 62) ? static_cast<int64_t>(s->total) : -1;
    return s;
}

// Returns the frames copied, fewer than asked for only at the end of the stream, or -1 on damage
// even if this call had already copied some.
int64_t read(void* state, void* out, int64_t frames) {
    auto* s = static_cast<FlacState*>(state);
    const size_t frame_bytes = static_cast<size_t>(snx_sample_bytes(s->kind)) * s->channels;
    auto* bytes = static_cast<uint8_t*>(out);
    int64_t done = 0;
    while (done < frames) {
        const size_t held = (s->pending.size() - s->pending_at) / frame_bytes;
        if (held > 0) {
            const size_t n = std::min<size_t>(held, static_cast<size_t>(frames - done));
            std::memcpy(bytes + static_cast<size_t>(done) * frame_bytes, s->pending.data() + s->pending_at, n * frame_bytes);
            s->pending_at += n * frame_bytes;
            done += static_cast<int64_t>(n);
            continue;
        }
        // Reached only when `pending` has no whole frame left, so frames decoded before the end
        // are handed out first.
        if (FLAC__stream_decoder_get_state(s->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (!FLAC__stream_decoder_process_single(s->decoder) || s->damaged)
            return snx_error("damaged FLAC data"), -1;
        // One step may yield no audio, for example when it takes in metadata; the loop then goes
        // on unless the stream has ended.
        if (s->pending.size() == s->pending_at &&
            FLAC__stream_decoder_get_state(s->decoder) == FLAC__STREAM_DECODER_END_OF_STREAM)
            break;
    }
    return done;
}

bool seek(void* state, int64_t frame) {
    auto* s = static_cast<FlacState*>(state);
    // Cleared before the seek and not after it, because the seek itself puts the samples from the
    // target frame onwards into `pending`.
    s->pending.clear();
    s->pending_at = 0;
    if (FLAC__stream_decoder_seek_absolute(s->decoder, static_cast<FLAC__uint64>(frame))) return true;
    // A failed seek leaves libFLAC in an error state; the flush lets it look for a frame again,
    // though not at the requested position.
    FLAC__stream_decoder_flush(s->decoder);
    return false;
}

}  // namespace

// The functions above are local to this source, so the rest of the program reaches them through
// this table.
const SnxDecoderFormat snx_flac_decoder{"FLAC", probe, open, read, seek, close};
