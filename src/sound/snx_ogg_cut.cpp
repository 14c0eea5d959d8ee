// SPDX-License-Identifier: Zlib
// The cut last page of an Ogg input, shortened to its whole packets (see
// snx_ogg_cut.h).
#include "snx_ogg_cut.h"

#include <algorithm>
#include <cstring>

namespace {

int64_t stream_size(const SnxOggCutInput* c) { return c->cut + static_cast<int64_t>(c->tail.size()); }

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

}  // namespace

bool snx_ogg_cut_open(SnxOggCutInput* c, SnxInput* input) {
    c->input = input;
    c->cut = static_cast<int64_t>(input->size);
    c->at = 0;
    c->tail.clear();
    return shorten_cut_page(input, &c->cut, &c->tail);
}

size_t snx_ogg_cut_read(SnxOggCutInput* c, void* out, size_t n) {
    auto* to = static_cast<uint8_t*>(out);
    size_t done = 0;
    if (c->at < c->cut) {
        done = c->input->read(to, static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), c->cut - c->at)));
        c->at += static_cast<int64_t>(done);
    }
    if (done < n && c->at >= c->cut && c->at < stream_size(c)) {
        const size_t more = std::min(n - done, static_cast<size_t>(stream_size(c) - c->at));
        std::memcpy(to + done, c->tail.data() + (c->at - c->cut), more);
        done += more;
        c->at += static_cast<int64_t>(more);
    }
    return done;
}

bool snx_ogg_cut_seek(SnxOggCutInput* c, int64_t offset, int whence) {
    const int64_t to = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? c->at : stream_size(c)) + offset;
    if (to < 0 || to > stream_size(c) || !c->input->seek(std::min(to, c->cut))) return false;
    c->at = to;
    return true;
}
