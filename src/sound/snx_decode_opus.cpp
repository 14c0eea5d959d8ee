// SPDX-License-Identifier: Zlib
// Ogg Opus through libopusfile: 48000 Hz, 16-bit samples rounded without
// dither (what opusdec --no-dither writes), more than two channels mixed
// down to stereo by the library.
#include <opus/opusfile.h>

#include <algorithm>
#include <new>

#include "snx_decoder.h"
#include "snx_last_error.h"
#include "snx_ogg_probe.h"

namespace {

struct OpusState {
    OggOpusFile* file;
    int32_t channels;
};

int on_read(void* source, unsigned char* out, int n) {
    return static_cast<int>(static_cast<SnxInput*>(source)->read(out, static_cast<size_t>(std::max(n, 0))));
}
int on_seek(void* source, opus_int64 offset, int whence) {
    auto* in = static_cast<SnxInput*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? in->tell() : static_cast<int64_t>(in->size);
    return in->seek(base + offset) ? 0 : -1;
}
opus_int64 on_tell(void* source) { return static_cast<SnxInput*>(source)->tell(); }

bool probe(const uint8_t* head, size_t n) { return snx_ogg_first_packet_is(head, n, "OpusHead", 8); }

void* open(SnxInput* input, int32_t, SnxDecodedFormat* format) {
    const OpusFileCallbacks io{on_read, on_seek, on_tell, nullptr};
    int error = 0;
    OggOpusFile* file = op_open_callbacks(input, &io, nullptr, 0, &error);
    if (!file) return snx_error("not a readable Ogg Opus stream (%d)", error), nullptr;
    auto* s = new (std::nothrow) OpusState{file, op_channel_count(file, -1) == 1 ? 1 : 2};
    if (!s) {
        op_free(file);
        return snx_error("out of memory"), nullptr;
    }
    op_set_dither_enabled(file, 0);
    format->rate = 48000;
    format->channels = s->channels;
    format->kind = SnxSampleKind::s16le;
    const opus_int64 total = op_seekable(file) ? op_pcm_total(file, -1) : -1;
    format->frames = total >= 0 ? total : -1;
    return s;
}

int64_t read(void* state, void* out, int64_t frames) {
    auto* s = static_cast<OpusState*>(state);
    auto* samples = static_cast<opus_int16*>(out);
    int64_t done = 0;
    while (done < frames) {
        const int room = static_cast<int>(std::min<int64_t>((frames - done) * s->channels, 1 << 20));
        opus_int16* at = samples + done * s->channels;
        // Each link may have its own channel count: read as the first one has.
        const int got = s->channels == 2 ? op_read_stereo(s->file, at, room)
                                         : op_read(s->file, at, room, nullptr);
        if (got == OP_HOLE) continue;
        if (got < 0) return snx_error("damaged Ogg Opus data (%d)", got), -1;
        if (got == 0) break;
        if (s->channels == 1 && op_channel_count(s->file, -1) != 1)
            return snx_error("Ogg Opus links chained with another channel count"), -1;
        done += got;
    }
    return done;
}

bool seek(void* state, int64_t frame) { return op_pcm_seek(static_cast<OpusState*>(state)->file, frame) == 0; }

void close(void* state) {
    auto* s = static_cast<OpusState*>(state);
    op_free(s->file);
    delete s;
}

}  // namespace

const SnxDecoderFormat snx_opus_decoder{"Opus", probe, open, read, seek, close};
