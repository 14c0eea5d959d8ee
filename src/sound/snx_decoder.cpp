// SPDX-License-Identifier: Zlib
// The decoder interface: inputs, the formats of this build, and a decoder
// read to its end into a wave.
#include "snx_decoder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "snx_file_io.h"
#include "snx_last_error.h"

size_t SnxInput::read(void* out, size_t n) {
    if (file) return std::fread(out, 1, n, file);
    const size_t got = std::min(n, size - std::min(at, size));
    if (got > 0) std::memcpy(out, bytes + at, got);
    at += got;
    return got;
}

bool SnxInput::seek(int64_t position) {
    if (position < 0) return false;
    if (file) return std::fseek(file, static_cast<off_t>(position), SEEK_SET) == 0;
    if (static_cast<uint64_t>(position) > size) return false;
    at = static_cast<size_t>(position);
    return true;
}

int64_t SnxInput::tell() const { return file ? ftello(file) : static_cast<int64_t>(at); }

namespace {

// WAV first: its probe is exact. MP3 last: its frames may start anywhere.
const SnxDecoderFormat* const kFormats[] = {
    &snx_wav_decoder,
#if defined(SNX_HAVE_VORBIS)
    &snx_vorbis_decoder,
#endif
#if defined(SNX_HAVE_OPUS)
    &snx_opus_decoder,
#endif
#if defined(SNX_HAVE_FLAC)
    &snx_flac_decoder,
#endif
#if defined(SNX_HAVE_MP3)
    &snx_mp3_decoder,
#endif
};

// What a refusal lists: the formats above, in their order.
constexpr const char* kFormatNames = "WAV"
#if defined(SNX_HAVE_VORBIS)
                                     ", Ogg Vorbis"
#endif
#if defined(SNX_HAVE_OPUS)
                                     ", Opus"
#endif
#if defined(SNX_HAVE_FLAC)
                                     ", FLAC"
#endif
#if defined(SNX_HAVE_MP3)
                                     ", MP3";
#else
                                     "; this build has no MP3";
#endif

constexpr size_t kProbeBytes = 64;

// Opens the format found on the input, which stands at its start; false
// with the error text set (the decoder is then closed).
bool open_format(SnxDecoder* d, int32_t device_channels, const char* what) {
    d->state = d->ops->open(&d->input, device_channels, &d->format);
    if (!d->state) {
        const std::string why = snx_last_error();
        snx_decoder_close(d);
        return snx_error("%s: %s", what, why.empty() ? "cannot be read" : why.c_str());
    }
    d->format.name = d->ops->name;
    return true;
}

bool open_found(SnxDecoder* d, int32_t device_channels, const char* what) {
    uint8_t head[kProbeBytes] = {};
    const size_t n = d->input.read(head, sizeof head);
    d->ops = snx_find_decoder(head, n);
    if (!d->ops || !d->input.seek(0)) {
        snx_decoder_close(d);
        return snx_error("%s: not a format this build reads (%s)", what, kFormatNames);
    }
    return open_format(d, device_channels, what);
}

}  // namespace

const SnxDecoderFormat* snx_find_decoder(const uint8_t* head, size_t n) {
    for (const SnxDecoderFormat* f : kFormats)
        if (f->probe(head, n)) return f;
    return nullptr;
}

bool snx_decoder_open_file(SnxDecoder* d, const char* filename, int32_t device_channels) {
    snx_decoder_close(d);
    if (!filename) return snx_error("no file name");
    const char* why = "";
    std::FILE* f = snx_open_regular(filename, "rb", &why);
    if (!f) return snx_error("%s: %s", snx_shown_path(filename).c_str(), why);
    struct stat st{};
    if (::fstat(::fileno(f), &st) != 0) {
        std::fclose(f);
        return snx_error("%s: cannot be read", snx_shown_path(filename).c_str());
    }
    d->input.file = f;
    d->input.size = static_cast<size_t>(st.st_size);
    return open_found(d, device_channels, snx_shown_path(filename).c_str());
}

bool snx_decoder_open_memory(SnxDecoder* d, const void* data, size_t size, int32_t device_channels) {
    snx_decoder_close(d);
    d->input.bytes = static_cast<const uint8_t*>(data);
    d->input.size = size;
    return open_found(d, device_channels, "data in memory");
}

bool snx_decoder_reopen(SnxDecoder* d, int32_t device_channels) {
    if (!d->ops) return snx_error("no decoder is open");
    d->ops->close(d->state);
    d->state = nullptr;
    if (!d->input.seek(0)) {
        snx_decoder_close(d);
        return snx_error("the stream: cannot be read again from its start");
    }
    return open_format(d, device_channels, "the stream");
}

void snx_decoder_close(SnxDecoder* d) {
    if (d->ops && d->state) d->ops->close(d->state);
    if (d->input.file) std::fclose(d->input.file);
    *d = SnxDecoder{};
}

namespace {

constexpr int64_t kChunkFrames = 4096;

// Equal rates: each piece converted into the wave as it comes, so the
// decoded frames never exist whole.
int16_t* decode_direct(SnxDecoder* d, int32_t rate, int32_t channels, int32_t* size) {
    const SnxDecodedFormat& f = d->format;
    const int64_t frame_out = 2 * int64_t{channels};
    std::vector<uint8_t> chunk(static_cast<size_t>(kChunkFrames * f.channels * snx_sample_bytes(f.kind)));
    int64_t capacity = f.frames > 0 ? f.frames : 0;
    if (capacity > 0 && !snx_converted_size_fits(capacity, rate, rate, 16, channels)) return nullptr;
    auto* block = static_cast<int16_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(capacity, 1) * frame_out)));
    if (!block) return snx_error("out of memory for a wave"), nullptr;
    int64_t done = 0;
    for (;;) {
        const int64_t n = snx_decoder_read(d, chunk.data(), kChunkFrames);
        if (n < 0 && done == 0) {
            std::free(block);
            return nullptr;
        }
        if (n <= 0) break;  // damage after sound (a file cut short): the sound before it
        if (done + n > capacity) {
            if (!snx_converted_size_fits(done + n, rate, rate, 16, channels)) {
                std::free(block);
                return nullptr;
            }
            const int64_t grown = std::max(done + n, capacity * 2);
            auto* more = static_cast<int16_t*>(std::realloc(block, static_cast<size_t>(grown * frame_out)));
            if (!more) {
                std::free(block);
                return snx_error("out of memory for a wave"), nullptr;
            }
            block = more;
            capacity = grown;
        }
        int16_t* out = block + done * channels;
        snx_convert_frames(chunk.data(), f.kind, f.channels, n, out, channels);
        done += n;
    }
    if (done < 1) {
        std::free(block);
        return snx_error("no sound in the file"), nullptr;
    }
    if (done < capacity)
        if (auto* fit = static_cast<int16_t*>(std::realloc(block, static_cast<size_t>(done * frame_out)))) block = fit;
    *size = static_cast<int32_t>(done * frame_out);
    return block;
}

}  // namespace

int16_t* snx_decode_to_wave(SnxDecoder* d, int32_t rate, int32_t channels, int32_t* size) {
    const SnxDecodedFormat& f = d->format;
    if (f.rate == rate && channels <= 2) return decode_direct(d, rate, channels, size);
    // Other rates: every source frame first (the rate converters read
    // around each position), checked against the limit as they come. The
    // decoded frames are held to the limit too: a few kilobytes of FLAC can
    // hold hours of silence at a high rate, which a low device rate would
    // make a small wave of. A length the file claims is only a hint.
    const size_t frame_in = static_cast<size_t>(f.channels * snx_sample_bytes(f.kind));
    const int64_t most = snx_max_wave_bytes.load(std::memory_order_relaxed);
    std::vector<uint8_t> all;
    int64_t done = 0;
    try {
        if (f.frames > 0) {
            if (!snx_converted_size_fits(f.frames, f.rate, rate, 16, channels)) return nullptr;
            all.reserve(static_cast<size_t>(std::min<int64_t>(f.frames * static_cast<int64_t>(frame_in), most)));
        }
        for (;;) {
            all.resize(static_cast<size_t>(done + kChunkFrames) * frame_in);
            const int64_t n = snx_decoder_read(d, all.data() + static_cast<size_t>(done) * frame_in, kChunkFrames);
            if (n < 0 && done == 0) return nullptr;
            if (n <= 0) break;
            done += n;
            if (!snx_converted_size_fits(done, f.rate, rate, 16, channels)) return nullptr;
            if (done * static_cast<int64_t>(frame_in) > most)
                return snx_error("decoded sound of more than %lld bytes at its own rate of %d Hz (the limit)",
                                 static_cast<long long>(most), f.rate),
                       nullptr;
        }
    } catch (const std::bad_alloc&) {
        return snx_error("out of memory for the decoded sound at its own rate of %d Hz", f.rate), nullptr;
    }
    SnxPcm pcm;
    pcm.data = all.data();
    pcm.bytes = static_cast<size_t>(done) * frame_in;
    pcm.kind = f.kind;
    pcm.channels = f.channels;
    pcm.rate = f.rate;
    pcm.frames = done;
    if (done < 1) return snx_error("no sound in the file"), nullptr;
    return snx_convert_pcm(pcm, rate, channels, size);
}
