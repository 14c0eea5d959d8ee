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
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_file_io.h"
#include "snx_last_error.h"
#include "snx_wav_reader.h"
#include "snx_load_convert.h"

namespace {

// The bytes of a WAV: an open file, or a block in memory. The header reader
// and the converter see only this, so both sources go through one parser.
struct WavInput {
    std::FILE* file = nullptr;
    const uint8_t* bytes = nullptr;  // used when `file` is null
    size_t size = 0;
    size_t at = 0;

    bool read(void* out, size_t n) {
        if (file) return std::fread(out, 1, n, file) == n;
        const size_t got = std::min(n, size - at);
        if (got > 0) std::memcpy(out, bytes + at, got);
        at += got;
        return got == n;
    }
    int get() {
        if (file) return std::fgetc(file);
        return at < size ? bytes[at++] : EOF;
    }
    int64_t tell() const { return file ? ftello(file) : static_cast<int64_t>(at); }
    bool seek(int64_t position) {
        if (file) return std::fseek(file, static_cast<off_t>(position), SEEK_SET) == 0;
        if (position < 0 || static_cast<uint64_t>(position) > size) return false;
        at = static_cast<size_t>(position);
        return true;
    }
    // The whole length; a file is left at its start.
    int64_t length() {
        if (!file) return static_cast<int64_t>(size);
        if (std::fseek(file, 0, SEEK_END) != 0) return -1;
        const int64_t n = ftello(file);
        std::rewind(file);
        return n;
    }
};

bool read_bytes(WavInput& in, void* out, size_t n) { return in.read(out, n); }

template <typename T>
bool read_le(WavInput& in, T* out) {
    uint8_t b[sizeof(T)];
    if (!read_bytes(in, b, sizeof b)) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{b[i]} << (8 * i);
    *out = static_cast<T>(v);
    return true;
}

// Reads on from the current position until the last four bytes read are
// `tag`; the input is then positioned right after it.
bool scan_for(WavInput& in, const char* tag, char out[4]) {
    uint8_t window[4];
    if (!read_bytes(in, window, 4)) return false;
    for (;;) {
        if (std::memcmp(window, tag, 4) == 0) {
            std::memcpy(out, window, 4);
            return true;
        }
        const int c = in.get();
        if (c == EOF) return false;
        std::memmove(window, window + 1, 3);
        window[3] = static_cast<uint8_t>(c);
    }
}

// The sample data: bytes in memory used where they lie, the file's pages
// mapped (no copy) for the MP3 loader's own temporary file, else read into
// memory.
struct FileData {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    void* map = nullptr;
    size_t map_bytes = 0;
    std::unique_ptr<uint8_t[]> copy;

    bool read(WavInput& in, int64_t offset, int64_t count) {
        if (!in.file) {
            const auto from = std::min(static_cast<size_t>(offset), in.size);
            bytes = in.bytes + from;
            size = std::min(static_cast<size_t>(count), in.size - from);
            return true;
        }
        std::FILE* f = in.file;
        const int fd = snx_wav_own_file ? ::fileno(f) : -1;
        if (fd >= 0 && count > 0) {
            const auto page = static_cast<int64_t>(sysconf(_SC_PAGESIZE));
            const int64_t base = offset / page * page;
            map_bytes = static_cast<size_t>(offset - base + count);
            map = mmap(nullptr, map_bytes, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(base));
            if (map != MAP_FAILED) {
                snx_wav_mapped_loads.fetch_add(1, snx_relaxed);
                bytes = static_cast<const uint8_t*>(map) + (offset - base);
                size = static_cast<size_t>(count);
                return true;
            }
            map = nullptr;
        }
        copy.reset(new (std::nothrow) uint8_t[static_cast<size_t>(count) + 1]);
        if (!copy) return false;
        size = std::fread(copy.get(), 1, static_cast<size_t>(count), f);
        bytes = copy.get();
        return true;
    }
    ~FileData() {
        if (map) munmap(map, map_bytes);
    }
};

}  // namespace

namespace {

bool read_header(WavInput& f, SnxWavHeader* h, int32_t* data_pos) {
    if (!data_pos || !h) return false;
    std::memset(h, 0, sizeof *h);
    const int64_t length = f.length();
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
    // The size is unsigned: writers that stream leave 0xFFFFFFFF there, and
    // any size beyond the file is cut to the frames present.
    if (!read_le(f, &h->data_size) || h->data_size == 0 || (f.file && std::feof(f.file)))
        return snx_error("empty or cut \"data\" chunk");
    // A header that ends right after the size has reached the end of the file.
    if (f.tell() >= length) return snx_error("no sample data after the header");
    const int64_t position = f.tell() + 1;
    if (position > std::numeric_limits<int32_t>::max()) return snx_error("sample data beyond 2 GiB into the file");
    *data_pos = static_cast<int32_t>(position);
    return true;
}

}  // namespace

bool snx_read_wav_header_file(std::FILE* f, SnxWavHeader* h, int32_t* data_pos) {
    if (!f) return false;
    WavInput in;
    in.file = f;
    return read_header(in, h, data_pos);
}

bool snx_read_wav_header(const char* filename, SnxWavHeader* header, int32_t* data_pos) {
    if (!data_pos || !filename) return false;
    const char* why = "";
    std::FILE* f = snx_open_regular(filename, "rb", &why);
    if (!f) return false;
    const bool ok = snx_read_wav_header_file(f, header, data_pos);
    std::fclose(f);
    return ok;
}

namespace {

int16_t* load_wav(WavInput& f, int32_t rate, int32_t bits, int32_t channels, int32_t* size) {
    SnxWavHeader h;
    int32_t data_pos = 0;
    if (!size || rate <= 0 || bits != 16 || channels < 1) return nullptr;
    if (!f.seek(0) || !read_header(f, &h, &data_pos)) return nullptr;

    // Only the frames the file really holds: a header may claim far more.
    const int64_t length = f.length();
    const int64_t present = std::max<int64_t>(0, length - (data_pos - 1));
    const int64_t claimed = static_cast<uint32_t>(h.data_size);
    const int64_t n_in = std::min<int64_t>(claimed, present) / h.block_align;
    SnxPcm pcm;
    pcm.kind = h.bits == 8 ? SnxSampleKind::u8 : SnxSampleKind::s16le;
    pcm.channels = h.channels == 2 ? 2 : 1;
    pcm.rate = h.sample_rate;
    pcm.frames = n_in;
    if (snx_converted_frames(n_in, h.sample_rate, rate) < 1.0) return snx_error("no whole frame at the device rate"), nullptr;
    if (!snx_converted_size_fits(n_in, h.sample_rate, rate, bits, channels)) return nullptr;

    // The data the file really holds, at most what the header claims.
    const int64_t wanted = n_in * snx_sample_bytes(pcm.kind) * pcm.channels;
    if (length < 0 || !f.seek(data_pos - 1)) return nullptr;
    const int64_t held = std::max<int64_t>(0, std::min(wanted, present));
    pcm.bytes = static_cast<size_t>(held);
    if (f.file && !snx_wav_own_file && snx_converts_in_place(pcm, rate, channels)) {
        // Read in one pass into the wave's own block and converted there.
        const size_t bytes = static_cast<size_t>(n_in) * 2u * static_cast<size_t>(channels);
        auto* block = static_cast<int16_t*>(std::malloc(std::max<size_t>(bytes, 1)));
        if (!block) return snx_error("out of memory for %zu bytes", bytes), nullptr;
        uint8_t* at = reinterpret_cast<uint8_t*>(block) + (bytes - pcm.bytes);
        const size_t got = std::fread(at, 1, pcm.bytes, f.file);
        if (got == pcm.bytes) {
            snx_convert_in_place(pcm, block, channels);
            *size = static_cast<int32_t>(bytes);
            return block;
        }
        // Cut short while it was read: converted from what arrived.
        std::memmove(block, at, got);
        pcm.data = block;
        pcm.bytes = got;
        int16_t* wave = snx_convert_pcm(pcm, rate, channels, size);
        std::free(block);
        return wave;
    }
    FileData data;
    if (!data.read(f, data_pos - 1, held)) return nullptr;
    pcm.data = data.bytes;
    pcm.bytes = data.size;
    return snx_convert_pcm(pcm, rate, channels, size);
}

}  // namespace

int16_t* snx_load_wav_file(std::FILE* f, int32_t rate, int32_t bits, int32_t channels, int32_t* size) {
    if (!f) return nullptr;
    WavInput in;
    in.file = f;
    return load_wav(in, rate, bits, channels, size);
}

int16_t* snx_load_wav_memory(const uint8_t* data, size_t bytes, int32_t rate, int32_t bits, int32_t channels,
                             int32_t* size) {
    if (!data && bytes > 0) return nullptr;
    WavInput in;
    in.bytes = data;
    in.size = bytes;
    return load_wav(in, rate, bits, channels, size);
}

thread_local bool snx_wav_own_file = false;
std::atomic<int32_t> snx_wav_mapped_loads{0};

int16_t* snx_load_wav(const char* filename, int32_t rate, int32_t bits, int32_t channels, int32_t* size) {
    if (!filename) return snx_error("no file name"), nullptr;
    const char* why_not = "";
    std::FILE* f = snx_open_regular(filename, "rb", &why_not);
    if (!f) return snx_error("%s: %s", snx_shown_path(filename).c_str(), why_not), nullptr;
    int16_t* block = snx_load_wav_file(f, rate, bits, channels, size);
    std::fclose(f);
    if (!block) {
        const std::string why = snx_last_error();
        snx_error("%s: %s", snx_shown_path(filename).c_str(), why.empty() ? "cannot be read" : why.c_str());
    }
    return block;
}
