// SPDX-License-Identifier: Zlib
// RIFF/WAVE reading and the conversion of its samples to the device format.
//
// The header's two chunk tags are found by scanning byte by byte, so chunks
// at any offset are skipped. Whatever the header claims, nothing is read or
// written outside the file and the new block: a data chunk longer than the
// file is cut to the whole frames the file holds. Refused: what would divide
// by zero or overflow (sample rate or block_align not positive, a converted
// size beyond 32 bits), and layouts the converter cannot read correctly
// (other than 1 or 2 channels, other than 8 or 16 bits).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "snx_local.h"

namespace {

bool read_bytes(std::FILE* f, void* out, size_t n) { return std::fread(out, 1, n, f) == n; }

template <typename T>
bool read_le(std::FILE* f, T* out) {
    uint8_t b[sizeof(T)];
    if (!read_bytes(f, b, sizeof b)) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{b[i]} << (8 * i);
    *out = static_cast<T>(v);
    return true;
}

// Reads on from the current position until the last four bytes read are
// `tag`; the file is then positioned right after it.
bool scan_for(std::FILE* f, const char* tag, char out[4]) {
    uint8_t window[4];
    if (!read_bytes(f, window, 4)) return false;
    for (;;) {
        if (std::memcmp(window, tag, 4) == 0) {
            std::memcpy(out, window, 4);
            return true;
        }
        const int c = std::fgetc(f);
        if (c == EOF) return false;
        std::memmove(window, window + 1, 3);
        window[3] = static_cast<uint8_t>(c);
    }
}

int64_t file_length(std::FILE* f) {
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const int64_t n = ftello(f);
    std::rewind(f);
    return n;
}

// Source samples in file order. Once the file is exhausted a read leaves its
// variable as it was, so the frames beyond the end repeat the last values.
struct FrameReader {
    const std::vector<uint8_t>& bytes;
    bool eight_bit;
    bool stereo;
    size_t at = 0;
    float l = 0.0f, r = 0.0f;

    void sample(float& v) {
        if (eight_bit) {
            if (at + 1 <= bytes.size()) v = (static_cast<float>(bytes[at]) - 128.0f) * (1.0f / 256.0f);
            at += 1;
        } else {
            if (at + 2 <= bytes.size())
                v = static_cast<float>(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8))) * 1.5259254723787308e-05f;
            at += 2;
        }
    }
    bool exhausted() const { return at >= bytes.size(); }
    void next() {
        sample(l);
        if (stereo)
            sample(r);
        else
            r = l;
    }
};

}  // namespace

bool snx_read_wav_header_file(std::FILE* f, SnxWavHeader* h, int32_t* data_pos) {
    if (!data_pos || !f || !h) return false;
    std::memset(h, 0, sizeof *h);
    const int64_t length = file_length(f);
    if (length <= 44) return snx_error("too short for a WAV file");
    if (!read_bytes(f, h->riff_id, 4) || std::memcmp(h->riff_id, "RIFF", 4) != 0) return snx_error("not a RIFF file");
    if (!read_le(f, &h->riff_size) || !read_bytes(f, h->wave_id, 4) || std::memcmp(h->wave_id, "WAVE", 4) != 0)
        return snx_error("not a WAVE file");
    if (!scan_for(f, "fmt ", h->fmt_id)) return snx_error("no \"fmt \" chunk");
    if (!read_le(f, &h->fmt_size) || h->fmt_size < 16) return snx_error("\"fmt \" chunk shorter than 16 bytes");
    if (!read_le(f, &h->format) || h->format != 1) return snx_error("not PCM (format %d)", h->format);
    if (!read_le(f, &h->channels) || !read_le(f, &h->sample_rate) || !read_le(f, &h->byte_rate) ||
        !read_le(f, &h->block_align) || !read_le(f, &h->bits))
        return snx_error("\"fmt \" chunk cut short");
    if (h->sample_rate <= 0 || h->block_align <= 0)
        return snx_error("sample rate %d or block size %d not positive", h->sample_rate, h->block_align);
    if (h->channels != 1 && h->channels != 2) return snx_error("%d channels: only 1 or 2 are read", h->channels);
    if (h->bits != 8 && h->bits != 16) return snx_error("%d bits per sample: only 8 or 16 are read", h->bits);
    if (!scan_for(f, "data", h->data_id)) return snx_error("no \"data\" chunk");
    if (!read_le(f, &h->data_size) || h->data_size <= 0 || std::feof(f)) return snx_error("empty or cut \"data\" chunk");
    // A header that ends right after the size has reached the end of the file.
    if (ftello(f) >= length) return snx_error("no sample data after the header");
    const int64_t position = ftello(f) + 1;
    if (position > std::numeric_limits<int32_t>::max()) return snx_error("sample data beyond 2 GiB into the file");
    *data_pos = static_cast<int32_t>(position);
    return true;
}

bool snx_read_wav_header(const char* filename, SnxWavHeader* header, int32_t* data_pos) {
    if (!data_pos || !filename) return false;
    std::FILE* f = std::fopen(filename, "rb");
    if (!f) return false;
    const bool ok = snx_read_wav_header_file(f, header, data_pos);
    std::fclose(f);
    return ok;
}

int16_t* snx_load_wav_file(std::FILE* f, int32_t rate, int32_t bits, int32_t channels, int32_t* size) {
    SnxWavHeader h;
    int32_t data_pos = 0;
    if (!size || rate <= 0 || bits != 16 || channels < 1) return nullptr;
    std::rewind(f);
    if (!snx_read_wav_header_file(f, &h, &data_pos)) return nullptr;

    // Only the frames the file really holds: a header may claim far more.
    const int64_t length = file_length(f);
    const int64_t present = std::max<int64_t>(0, length - (data_pos - 1));
    const int64_t n_in = std::min<int64_t>(h.data_size, present) / h.block_align;
    const double ratio = static_cast<double>(h.sample_rate) / static_cast<double>(rate);
    const double n_out_real = std::nearbyint(static_cast<double>(n_in) * (1.0 / ratio));
    const int64_t bytes = int64_t{bits / 8} * static_cast<int64_t>(n_out_real) * channels;
    if (n_out_real < 1.0 || n_out_real > 2147483647.0 || bytes > std::numeric_limits<int32_t>::max())
        return snx_error(n_out_real < 1.0 ? "no whole frame at the device rate" : "converted wave larger than 2 GiB"),
               nullptr;
    const int64_t n_out = static_cast<int64_t>(n_out_real);

    // The data the file really holds, at most what the header claims.
    if (std::fseek(f, data_pos - 1, SEEK_SET) != 0) return nullptr;
    const int64_t sample_bytes = h.bits == 8 ? 1 : 2;
    const int64_t wanted = n_in * sample_bytes * (h.channels == 2 ? 2 : 1);
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    while (static_cast<int64_t>(data.size()) < wanted) {
        const size_t ask = static_cast<size_t>(std::min<int64_t>(sizeof chunk, wanted - static_cast<int64_t>(data.size())));
        const size_t got = std::fread(chunk, 1, ask, f);
        data.insert(data.end(), chunk, chunk + got);
        if (got < ask) break;
    }

    auto* block = static_cast<int16_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!block) return snx_error("out of memory for %lld bytes", static_cast<long long>(bytes)), nullptr;

    FrameReader in{data, h.bits == 8, h.channels == 2};
    const bool mono_out = channels == 1;
    // Writes one output frame; with more than two device channels only the
    // first two of each frame carry the file's samples.
    auto write = [&](int64_t index, double k) {
        if (mono_out) {
            block[index] = static_cast<int16_t>(std::nearbyint(k * in.l + k * in.r));
        } else {
            block[index * channels] = static_cast<int16_t>(std::nearbyint(32767.0 * in.l));
            block[index * channels + 1] = static_cast<int16_t>(std::nearbyint(32767.0 * in.r));
        }
    };

    if (n_in <= n_out) {
        // Sample-and-hold: each source frame repeated about 1/ratio times.
        double pos = 0.0;
        int64_t src = 0, last = -1;
        for (int64_t i = 0; i < n_out; ++i) {
            if (src != last) {
                in.next();
                last = src;
            }
            write(i, 16383.0);
            pos += ratio;
            src = static_cast<int64_t>(std::floor(pos));
            if (src >= n_in) break;
        }
    } else {
        // Decimation: each output frame takes the first source frame mapping
        // to it; the final output frame stays silent.
        const double step = 1.0 / ratio;
        double pos = 0.0;
        int64_t dst = 0, last = -1;
        for (int64_t i = 0; i < n_in; ++i) {
            if (in.exhausted()) {
                // Past the file's end every frame repeats the last values:
                // the remaining output frames get them without stepping
                // through the source frames a header may claim.
                for (int64_t j = dst == last ? dst + 1 : dst; j < n_out - 1; ++j) write(j, 16383.5);
                break;
            }
            in.next();
            if (dst != last) {
                write(dst, 16383.5);
                last = dst;
            }
            pos += step;
            dst = static_cast<int64_t>(std::floor(pos));
            if (dst >= n_out - 1) break;
        }
    }
    *size = static_cast<int32_t>(bytes);
    return block;
}

int16_t* snx_load_wav(const char* filename, int32_t rate, int32_t bits, int32_t channels, int32_t* size) {
    if (!filename) return snx_error("no file name"), nullptr;
    std::FILE* f = std::fopen(filename, "rb");
    if (!f) return snx_error("%s: %s", snx_shown_path(filename).c_str(), std::strerror(errno)), nullptr;
    int16_t* block = snx_load_wav_file(f, rate, bits, channels, size);
    std::fclose(f);
    if (!block) {
        const std::string why = snx_last_error();
        snx_error("%s: %s", snx_shown_path(filename).c_str(), why.empty() ? "cannot be read" : why.c_str());
    }
    return block;
}
