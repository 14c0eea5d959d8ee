// SPDX-License-Identifier: Zlib
// Ogg Opus through libopusfile: 48000 Hz, 16-bit samples rounded without
// dither (what opusdec --no-dither writes), more than two channels mixed
// down to stereo by the library.
#include <opus/opusfile.h>

#include <algorithm>
#include <new>

#include "snx_decoder.h"
#include "snx_last_error.h"
#include "snx_ogg_cut.h"
#include "snx_ogg_probe.h"

namespace {

// libopusfile reads the input with a cut last page shortened.
struct OpusState {
    OggOpusFile* file;
    int32_t channels;
    SnxOggCutInput input;
};

int on_read(void* source, unsigned char* out, int n) {
    auto* in = static_cast<SnxOggCutInput*>(source);
    return static_cast<int>(snx_ogg_cut_read(in, out, static_cast<size_t>(std::max(n, 0))));
}
int on_seek(void* source, opus_int64 offset, int whence) {
    return snx_ogg_cut_seek(static_cast<SnxOggCutInput*>(source), offset, whence) ? 0 : -1;
}
opus_int64 on_tell(void* source) { return static_cast<SnxOggCutInput*>(source)->at; }

bool probe(const uint8_t* head, size_t n) { return snx_ogg_first_packet_is(head, n, "OpusHead", 8); }

void* open(SnxInput* input, int32_t, SnxDecodedFormat* format) {
    auto* s = new (std::nothrow) OpusState{};
    if (!s) return snx_error("out of memory"), nullptr;
    const bool shortened = snx_ogg_cut_open(&s->input, input);
    const OpusFileCallbacks io{on_read, on_seek, on_tell, nullptr};
    int error = 0;
    s->file = op_open_callbacks(&s->input, &io, nullptr, 0, &error);
    if (!s->file) {
        delete s;
        return snx_error("not a readable Ogg Opus stream (%d)", error), nullptr;
    }
    s->channels = op_channel_count(s->file, -1) == 1 ? 1 : 2;
    op_set_dither_enabled(s->file, 0);
    format->rate = 48000;
    format->channels = s->channels;
    format->kind = SnxSampleKind::s16le;
    // A shortened page keeps its end position, which counts the packets cut.
    const opus_int64 total = op_seekable(s->file) && !shortened ? op_pcm_total(s->file, -1) : -1;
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
