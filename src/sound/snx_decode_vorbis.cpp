// SPDX-License-Identifier: Zlib
// Ogg Vorbis through libvorbisfile, decoded to 16-bit samples as its own
// ov_read gives them (what oggdec writes).
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <new>

#include "snx_decoder.h"
#include "snx_last_error.h"
#include "snx_ogg_cut.h"
#include "snx_ogg_probe.h"

namespace {

// libvorbisfile reads the input with a cut last page shortened.
// `broken`: libvorbisfile said OV_EBADLINK. When that came from a decoder
// set-up that failed on a bad codebook, libvorbis keeps the half-made books
// and takes them as made on the next read or seek (a division by a zero
// width), so nothing reads through this handle again.
struct VorbisState {
    OggVorbis_File file;
    SnxOggCutInput input;
    int32_t rate, channels;
    bool broken;
};

size_t on_read(void* out, size_t size, size_t count, void* source) {
    if (size == 0) return 0;
    return snx_ogg_cut_read(&static_cast<VorbisState*>(source)->input, out, size * count) / size;
}
int on_seek(void* source, ogg_int64_t offset, int whence) {
    return snx_ogg_cut_seek(&static_cast<VorbisState*>(source)->input, offset, whence) ? 0 : -1;
}
long on_tell(void* source) { return static_cast<long>(static_cast<VorbisState*>(source)->input.at); }

bool probe(const uint8_t* head, size_t n) { return snx_ogg_first_packet_is(head, n, "\x01vorbis", 7); }

void* open(SnxInput* input, int32_t, SnxDecodedFormat* format) {
    auto* s = new (std::nothrow) VorbisState{};
    if (!s) return snx_error("out of memory"), nullptr;
    const bool shortened = snx_ogg_cut_open(&s->input, input);
    const ov_callbacks io{on_read, on_seek, nullptr, on_tell};
    if (ov_open_callbacks(s, &s->file, nullptr, 0, io) != 0) {
        delete s;
        return snx_error("not a readable Ogg Vorbis stream"), nullptr;
    }
    const vorbis_info* info = ov_info(&s->file, -1);
    if (!info || info->rate < 1 || info->rate > INT32_MAX || (info->channels != 1 && info->channels != 2)) {
        const int channels = info ? info->channels : 0;
        ov_clear(&s->file);
        delete s;
        return snx_error("Ogg Vorbis of %d channels: only 1 or 2 are read", channels), nullptr;
    }
    s->rate = static_cast<int32_t>(info->rate);
    s->channels = info->channels;
    format->rate = s->rate;
    format->channels = s->channels;
    format->kind = SnxSampleKind::s16le;
    // A shortened page keeps its end position, which counts the packets cut.
    const ogg_int64_t total = ov_seekable(&s->file) && !shortened ? ov_pcm_total(&s->file, -1) : -1;
    format->frames = total >= 0 ? total : -1;
    return s;
}

int64_t read(void* state, void* out, int64_t frames) {
    auto* s = static_cast<VorbisState*>(state);
    auto* bytes = static_cast<char*>(out);
    const int64_t frame_bytes = 2 * int64_t{s->channels};
    int64_t done = 0;
    if (s->broken) return snx_error("damaged Ogg Vorbis data"), -1;
    while (done < frames) {
        int link = 0;
        const long want = static_cast<long>(std::min<int64_t>((frames - done) * frame_bytes, 1 << 20));
        const long got = ov_read(&s->file, bytes + done * frame_bytes, want, 0, 2, 1, &link);
        if (got == OV_HOLE) continue;  // a gap in the pages: the decoder goes on after it
        if (got < 0) {
            s->broken = got == OV_EBADLINK;
            return snx_error("damaged Ogg Vorbis data"), -1;
        }
        if (got == 0) break;
        const vorbis_info* info = ov_info(&s->file, link);
        if (!info || info->channels != s->channels || info->rate != s->rate)
            return snx_error("Ogg Vorbis streams chained with another rate or channel count"), -1;
        done += got / frame_bytes;
    }
    return done;
}

bool seek(void* state, int64_t frame) {
    auto* s = static_cast<VorbisState*>(state);
    if (s->broken) return false;
    const int result = ov_pcm_seek(&s->file, frame);
    s->broken = result == OV_EBADLINK;
    return result == 0;
}

void close(void* state) {
    auto* s = static_cast<VorbisState*>(state);
    ov_clear(&s->file);
    delete s;
}

}  // namespace

const SnxDecoderFormat snx_vorbis_decoder{"Ogg Vorbis", probe, open, read, seek, close};
