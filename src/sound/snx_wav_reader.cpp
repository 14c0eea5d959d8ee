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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#include "snx_resample.h"
#include "snx_wav_reader.h"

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

// The converted value of every possible 16-bit source sample, one table per
// output rule, made on first use: the conversion then takes a look-up per
// sample instead of two multiplications and a rounding, with the same result.
// Stereo device: round(32767 * L); mono device from a mono file:
// round(k * L + k * L) for k = 16383.0 or 16383.5.
struct SampleTables {
    std::vector<int16_t> stereo, mono_up, mono_down;
    SampleTables() : stereo(65536), mono_up(65536), mono_down(65536) {
        for (int32_t s = -32768; s < 32768; ++s) {
            const float v = static_cast<float>(s) * 1.5259254723787308e-05f;
            const size_t i = static_cast<uint16_t>(s);
            stereo[i] = static_cast<int16_t>(std::nearbyint(32767.0 * v));
            mono_up[i] = static_cast<int16_t>(std::nearbyint(16383.0 * v + 16383.0 * v));
            mono_down[i] = static_cast<int16_t>(std::nearbyint(16383.5 * v + 16383.5 * v));
        }
    }
};

const SampleTables& sample_tables() {
    static const SampleTables tables;
    return tables;
}

#if defined(__SSE2__)
// round(32767 * (s * 1.5259254723787308e-05f)) for the little-endian 16-bit
// samples at `in`, as many whole groups of eight as `samples` holds; returns
// how many were done.
int64_t stereo_rule_sse2(const uint8_t* in, int16_t* out, int64_t samples) {
    const __m128 scale = _mm_set1_ps(1.5259254723787308e-05f);
    const __m128d full = _mm_set1_pd(32767.0);
    // Two floats widened to doubles, scaled and rounded (the default
    // rounding mode, as nearbyint uses) into the low two 32-bit lanes.
    auto two = [&](__m128 f) { return _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(f), full)); };
    auto four = [&](__m128i s32) {
        const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(s32), scale);
        return _mm_unpacklo_epi64(two(f), two(_mm_movehl_ps(f, f)));
    };
    int64_t j = 0;
    for (; j + 8 <= samples; j += 8) {
        const __m128i s16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s16, s16), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s16, s16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(four(lo), four(hi)));
    }
    return j;
}
#endif

// Source frames in file order, converted to the device's frame format. The
// complete frames the data holds are converted in one block up front; once
// the file is exhausted a read leaves its variable as it was, so the frames
// beyond the end repeat the last values (those go sample by sample).
struct FrameReader {
    const uint8_t* bytes;
    size_t size;
    bool eight_bit;
    bool stereo;
    bool mono_out;
    double k;  // the mono-device factor of this conversion
    size_t at = 0;
    float l = 0.0f, r = 0.0f;
    int64_t frame = -1;        // the frame last read
    int64_t block_frames = 0;  // frames converted into `block`
    std::vector<int16_t> block;

    int32_t frame_bytes() const { return (eight_bit ? 1 : 2) * (stereo ? 2 : 1); }

    // Converts every complete frame of the data into `block`, or straight
    // into `direct` (one or two samples a frame, as the device takes them).
    void convert_block(int16_t* direct = nullptr) {
        block_frames = static_cast<int64_t>(size) / frame_bytes();
        const int32_t per_frame = mono_out ? 1 : 2;
        if (!direct) block.resize(static_cast<size_t>(block_frames * per_frame));
        int16_t* out = direct ? direct : block.data();
        const uint8_t* in = bytes;
        if (!eight_bit && (!mono_out || !stereo)) {
            const SampleTables& t = sample_tables();
            const int16_t* table = !mono_out ? t.stereo.data() : (k == 16383.0 ? t.mono_up.data() : t.mono_down.data());
            if (!mono_out && !stereo) {
                for (int64_t j = 0; j < block_frames; ++j) {
                    const int16_t v = table[static_cast<uint16_t>(in[2 * j] | (in[2 * j + 1] << 8))];
                    out[2 * j] = v;
                    out[2 * j + 1] = v;
                }
            } else {
                const int64_t samples = block_frames * (stereo ? 2 : 1);
                int64_t j = 0;
#if defined(__SSE2__)
                // The stereo device's rule computed eight samples at a time,
                // with the same IEEE operations as the table's (the float
                // product, the double product, rounding to nearest even):
                // the same values, without a look-up per sample.
                if (!mono_out) j = stereo_rule_sse2(in, out, samples);
#endif
                for (; j < samples; ++j) out[j] = table[static_cast<uint16_t>(in[2 * j] | (in[2 * j + 1] << 8))];
            }
            return;
        }
        // Stereo files on a mono device and 8-bit files: frame by frame.
        FrameReader one{bytes, size, eight_bit, stereo, mono_out, k};
        for (int64_t j = 0; j < block_frames; ++j) {
            one.read();
            one.convert(out + j * per_frame);
        }
    }

    void sample(float& v) {
        if (eight_bit) {
            if (at + 1 <= size) v = (static_cast<float>(bytes[at]) - 128.0f) * (1.0f / 256.0f);
            at += 1;
        } else {
            if (at + 2 <= size)
                v = static_cast<float>(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8))) * 1.5259254723787308e-05f;
            at += 2;
        }
    }
    void read() {
        sample(l);
        if (stereo)
            sample(r);
        else
            r = l;
    }
    void convert(int16_t* out) const {
        if (mono_out) {
            out[0] = static_cast<int16_t>(std::nearbyint(k * l + k * r));
        } else {
            out[0] = static_cast<int16_t>(std::nearbyint(32767.0 * l));
            out[1] = static_cast<int16_t>(std::nearbyint(32767.0 * r));
        }
    }
    // Every byte read: inside the block the reads are counted in frames.
    bool exhausted() const {
        const size_t read_to =
            frame < block_frames ? static_cast<size_t>(frame + 1) * static_cast<size_t>(frame_bytes()) : at;
        return read_to >= size;
    }
    void next() {
        ++frame;
        if (frame < block_frames) return;
        if (frame == block_frames) {
            // Leaving the block: the last complete frame's values carry on.
            at = static_cast<size_t>(block_frames) * static_cast<size_t>(frame_bytes());
            if (block_frames > 0) {
                at -= static_cast<size_t>(frame_bytes());
                read();
            }
        }
        read();
    }
    // The current frame in the device format: one sample, or left and right.
    void put(int16_t* out) const {
        if (frame >= 0 && frame < block_frames) {
            const int32_t per_frame = mono_out ? 1 : 2;
            std::memcpy(out, block.data() + frame * per_frame, sizeof(int16_t) * static_cast<size_t>(per_frame));
        } else {
            convert(out);
        }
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
    if (!read_le(f, &h->data_size) || h->data_size <= 0 || (f.file && std::feof(f.file))) return snx_error("empty or cut \"data\" chunk");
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

double snx_converted_frames(int64_t frames, int32_t file_rate, int32_t rate) {
    const double ratio = static_cast<double>(file_rate) / static_cast<double>(rate);
    return std::nearbyint(static_cast<double>(frames) * (1.0 / ratio));
}

bool snx_converted_size_fits(int64_t frames, int32_t file_rate, int32_t rate, int32_t bits, int32_t channels) {
    const double n_out_real = snx_converted_frames(frames, file_rate, rate);
    const int64_t most = snx_max_wave_bytes.load(snx_relaxed);
    if (n_out_real <= static_cast<double>(most) &&
        int64_t{bits / 8} * static_cast<int64_t>(n_out_real) * channels <= most)
        return true;
    snx_error("converted wave of %.0f bytes is larger than the limit of %lld bytes (%lld MiB)",
              n_out_real * (bits / 8) * channels, static_cast<long long>(most), static_cast<long long>(most >> 20));
    return false;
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
    const int64_t n_in = std::min<int64_t>(h.data_size, present) / h.block_align;
    const double ratio = static_cast<double>(h.sample_rate) / static_cast<double>(rate);
    const double n_out_real = snx_converted_frames(n_in, h.sample_rate, rate);
    const int64_t bytes = int64_t{bits / 8} * static_cast<int64_t>(n_out_real) * channels;
    if (n_out_real < 1.0) return snx_error("no whole frame at the device rate"), nullptr;
    // A low file rate multiplies the size: a few kilobytes at 1 Hz would
    // take gigabytes.
    if (!snx_converted_size_fits(n_in, h.sample_rate, rate, bits, channels)) return nullptr;
    const int64_t n_out = static_cast<int64_t>(n_out_real);

    // The data the file really holds, at most what the header claims, read
    // in one piece.
    const int64_t sample_bytes = h.bits == 8 ? 1 : 2;
    const int64_t wanted = n_in * sample_bytes * (h.channels == 2 ? 2 : 1);
    if (length < 0 || !f.seek(data_pos - 1)) return nullptr;
    const int64_t held = std::max<int64_t>(0, std::min(wanted, present));
    FileData data;
    if (!data.read(f, data_pos - 1, held)) return nullptr;
    const size_t data_size = data.size;

    auto* block = static_cast<int16_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!block) return snx_error("out of memory for %lld bytes", static_cast<long long>(bytes)), nullptr;

    const bool mono_out = channels == 1;
    const bool upsampling = n_in <= n_out;
    FrameReader in{data.bytes, data_size, h.bits == 8, h.channels == 2, mono_out, upsampling ? 16383.0 : 16383.5};
    // Writes one output frame; with more than two device channels only the
    // first two of each frame carry the file's samples.
    auto write = [&](int64_t index) { in.put(block + index * channels); };

    const int32_t converter = snx_engine.loadconverter.load(snx_relaxed);
    if (converter != snx_mode_nearest && ratio != 1.0) {
        // Interpolated: every output frame read between the source frames.
        in.convert_block();
        snx_convert_interpolated(block, n_out, channels, in.block.data(), in.block_frames, mono_out ? 1 : 2, ratio,
                                 converter);
    } else if (upsampling && ratio == 1.0 && channels <= 2) {
        // Equal rates: output frame i is source frame i (pos counts whole
        // frames exactly), so the loop below reduces to converting the
        // frames in place; only frames beyond the data go one by one.
        in.convert_block(block);
        in.frame = std::min(in.block_frames, n_out) - 1;
        for (int64_t i = in.frame + 1; i < n_out; ++i) {
            in.next();
            write(i);
        }
    } else if (upsampling) {
        in.convert_block();
        // Sample-and-hold: each source frame repeated about 1/ratio times.
        // pos is never negative: truncation is floor.
        double pos = 0.0;
        int64_t src = 0, last = -1;
        for (int64_t i = 0; i < n_out; ++i) {
            if (src != last) {
                in.next();
                last = src;
            }
            write(i);
            pos += ratio;
            src = static_cast<int64_t>(pos);
            if (src >= n_in) break;
        }
    } else {
        // Decimation: each output frame takes the first source frame mapping
        // to it; the final output frame stays silent.
        in.convert_block();
        const double step = 1.0 / ratio;
        double pos = 0.0;
        int64_t dst = 0, last = -1;
        for (int64_t i = 0; i < n_in; ++i) {
            if (in.exhausted()) {
                // Past the file's end every frame repeats the last values:
                // the remaining output frames get them without stepping
                // through the source frames a header may claim.
                for (int64_t j = dst == last ? dst + 1 : dst; j < n_out - 1; ++j) write(j);
                break;
            }
            in.next();
            if (dst != last) {
                write(dst);
                last = dst;
            }
            pos += step;
            dst = static_cast<int64_t>(pos);
            if (dst >= n_out - 1) break;
        }
    }
    *size = static_cast<int32_t>(bytes);
    return block;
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
std::atomic<int64_t> snx_max_wave_bytes{SNX_MAX_WAVEBYTES};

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
