// SPDX-License-Identifier: Zlib
// Ogg Vorbis through libvorbisfile, decoded to 16-bit samples as its own
// ov_read gives them (what oggdec writes).
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "snx_decoder.h"
#include "snx_last_error.h"
#include "snx_ogg_probe.h"

namespace {

// libvorbisfile reads the input up to `cut`, then `tail`: a file whose last
// page is cut short has that page replaced by one of its whole packets, as
// libogg hands out only whole, checked pages (and an encoder may put a second
// of sound in one page).
struct VorbisState {
    OggVorbis_File file;
    SnxInput* input;
    int32_t rate, channels;
    int64_t cut, at;
    std::vector<uint8_t> tail;
};

int64_t stream_size(const VorbisState* s) { return s->cut + static_cast<int64_t>(s->tail.size()); }

size_t on_read(void* out, size_t size, size_t count, void* source) {
    auto* s = static_cast<VorbisState*>(source);
    if (size == 0) return 0;
    auto* to = static_cast<uint8_t*>(out);
    size_t done = 0;
    const size_t want = size * count;
    if (s->at < s->cut) {
        done = s->input->read(to, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), s->cut - s->at)));
        s->at += static_cast<int64_t>(done);
    }
    if (done < want && s->at >= s->cut && s->at < stream_size(s)) {
        const size_t n = std::min(want - done, static_cast<size_t>(stream_size(s) - s->at));
        std::memcpy(to + done, s->tail.data() + (s->at - s->cut), n);
        done += n;
        s->at += static_cast<int64_t>(n);
    }
    return done / size;
}
int on_seek(void* source, ogg_int64_t offset, int whence) {
    auto* s = static_cast<VorbisState*>(source);
    const int64_t to = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : stream_size(s)) + offset;
    if (to < 0 || to > stream_size(s) || !s->input->seek(std::min(to, s->cut))) return -1;
    s->at = to;
    return 0;
}
long on_tell(void* source) { return static_cast<long>(static_cast<VorbisState*>(source)->at); }

uint32_t ogg_crc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= uint32_t{p[i]} << 24;
        for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    return crc;
}

// Where the input's last page starts when it is cut short, and that page
// shortened to the packets it holds whole; false for a whole last page or a
// cut one holding no whole packet.
bool shorten_cut_page(SnxInput* in, int64_t* start, std::vector<uint8_t>* page) {
    constexpr size_t kHeader = 27, kLongestPage = 27 + 255 + 255 * 255;
    uint8_t first[kHeader];
    if (in->size < kHeader || !in->seek(0) || in->read(first, kHeader) != kHeader) return false;
    const size_t w = std::min(in->size, kLongestPage);
    std::vector<uint8_t> end(w);
    const int64_t base = static_cast<int64_t>(in->size - w);
    const bool got = in->seek(base) && in->read(end.data(), w) == w;
    if (!in->seek(0) || !got) return false;
    for (size_t i = w - kHeader + 1; i-- > 0;) {
        const uint8_t* h = end.data() + i;
        if (std::memcmp(h, "OggS", 4) != 0 || h[4] != 0 || std::memcmp(h + 14, first + 14, 4) != 0) continue;
        const size_t segments = h[26];
        if (i + kHeader + segments > w) return false;  // only a page head: nothing to give
        const uint8_t* lacing = h + kHeader;
        size_t body = 0, kept = 0, kept_body = 0;
        for (size_t k = 0; k < segments; ++k) {
            body += lacing[k];
            if (i + kHeader + segments + body > w) break;
            if (lacing[k] < 255) kept = k + 1, kept_body = body;
        }
        size_t whole = 0;
        for (size_t k = 0; k < segments; ++k) whole += lacing[k];
        if (i + kHeader + segments + whole <= w || kept == 0) return false;
        page->assign(h, h + kHeader + kept);
        page->insert(page->end(), lacing + segments, lacing + segments + kept_body);
        (*page)[5] &= static_cast<uint8_t>(~0x04);  // its end of stream is lost with the cut
        (*page)[26] = static_cast<uint8_t>(kept);
        std::memset(page->data() + 22, 0, 4);
        const uint32_t crc = ogg_crc(page->data(), page->size());
        for (int b = 0; b < 4; ++b) (*page)[22 + b] = static_cast<uint8_t>(crc >> (8 * b));
        *start = base + static_cast<int64_t>(i);
        return true;
    }
    return false;
}

bool probe(const uint8_t* head, size_t n) { return snx_ogg_first_packet_is(head, n, "\x01vorbis", 7); }

void* open(SnxInput* input, int32_t, SnxDecodedFormat* format) {
    auto* s = new (std::nothrow) VorbisState{};
    if (!s) return snx_error("out of memory"), nullptr;
    s->input = input;
    s->cut = static_cast<int64_t>(input->size);
    const bool shortened = shorten_cut_page(input, &s->cut, &s->tail);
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
    while (done < frames) {
        int link = 0;
        const long want = static_cast<long>(std::min<int64_t>((frames - done) * frame_bytes, 1 << 20));
        const long got = ov_read(&s->file, bytes + done * frame_bytes, want, 0, 2, 1, &link);
        if (got == OV_HOLE) continue;  // a gap in the pages: the decoder goes on after it
        if (got < 0) return snx_error("damaged Ogg Vorbis data"), -1;
        if (got == 0) break;
        const vorbis_info* info = ov_info(&s->file, link);
        if (!info || info->channels != s->channels || info->rate != s->rate)
            return snx_error("Ogg Vorbis streams chained with another rate or channel count"), -1;
        done += got / frame_bytes;
    }
    return done;
}

bool seek(void* state, int64_t frame) { return ov_pcm_seek(&static_cast<VorbisState*>(state)->file, frame) == 0; }

void close(void* state) {
    auto* s = static_cast<VorbisState*>(state);
    ov_clear(&s->file);
    delete s;
}

}  // namespace

const SnxDecoderFormat snx_vorbis_decoder{"Ogg Vorbis", probe, open, read, seek, close};
