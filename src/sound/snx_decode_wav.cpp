// SPDX-License-Identifier: Zlib
// RIFF/WAVE for the decoder interface, by its chunks: PCM of 8, 16, 24 and
// 32 bits, 32- and 64-bit float, A-law, mu-law and IMA ADPCM, plain or as
// WAVE_FORMAT_EXTENSIBLE, one or two channels. A data chunk that claims more
// than the file holds (0xFFFFFFFF from writers that stream) is cut to the
// whole frames present.
#include "snx_decode_wav.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "snx_decoder.h"
#include "snx_last_error.h"

namespace {

// Turns a RIFF/WAVE file into interleaved samples of one kind chosen when it is opened. `open`
// walks the chunks to the data, checks the format and fixes the block geometry that `read` and
// `seek` rely on. `read` clamps each request to the frames left, then hands it to `read_ima` for
// IMA ADPCM or to `read_samples` for the rest. The state's `frame` and the input's position must
// move together: `read` advances both, and `seek` sets both to a block's start before it decodes
// up to the frame wanted.
enum Coding : uint16_t { kPcm = 1, kFloat = 3, kAlaw = 6, kMulaw = 7, kImaAdpcm = 0x11, kExtensible = 0xFFFE };

struct WavState {
    SnxInput* input;
    // For an extensible file this holds the sub-format's coding, not `kExtensible`; `extensible`
    // remembers the difference.
    uint16_t coding;
    bool extensible = false;
    int32_t channels, bits, block_align;
    int64_t data_start, data_bytes;  // the data present, at most what the chunk claims
    int64_t frames, frame = 0;       // all, and the next to read
    int32_t block_frames = 1;        // frames per block (IMA ADPCM), else 1
    SnxSampleKind kind;
    // Scratch for bytes as read, kept between calls so its storage is reused.
    std::vector<uint8_t> raw;
    std::vector<int16_t> adpcm;      // one decoded IMA block
    // Both count frames, not samples; equal values mean the decoded block is used up and the next
    // must be read.
    int32_t adpcm_at = 0, adpcm_held = 0;
};

// Built byte by byte, so neither the alignment of `p` nor the host's byte order matters.
uint32_t le16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }

// The XOR undoes the inversion of alternate bits in stored A-law, and a set top bit then means
// positive. 0xD5 becomes 0x80, segment 0, and gives 8; 0x2A becomes 0x7F, segment 7, and gives
// -((240 + 264) << 6) = -32256.
int16_t alaw(uint8_t a) {
    a ^= 0x55;
    int32_t t = (a & 0x0F) << 4;
    const int32_t segment = (a & 0x70) >> 4;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// Mu-law is stored inverted. The bias 0x84 is added before the shift and taken off after it, so
// 0xFF gives 0, and 0x00 gives 132 - (252 << 7) = -32124.
int16_t mulaw(uint8_t u) {
    u = static_cast<uint8_t>(~u);
    int32_t t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>((u & 0x80) ? 0x84 - t : t - 0x84);
}

constexpr int16_t kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole nibble; the halves match because the sign bit does not affect the step
// size.
constexpr int8_t kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int32_t predictor, index;
    // The nibble's low three bits add fractions of the step and bit 3 is the sign. From predictor
    // 0 and index 0, nibble 7 gives 0 + 1 + 3 + 7 = 11 and moves the index to 8. The clamp on the
    // index keeps the next lookup inside the table.
    int16_t next(uint32_t nibble) {
        const int32_t step = kImaSteps[index];
        int32_t diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor += (nibble & 8) ? -diff : diff;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kImaIndex[nibble], 0, 88);
        return static_cast<int16_t>(predictor);
    }
};

// One IMA ADPCM block: per channel a header (first sample, step index),
// then groups of four bytes (eight samples) per channel in turn.
void decode_ima_block(const uint8_t* block, int32_t channels, int32_t frames, int16_t* out) {
    // Room for two channels only, which `open` guarantees.
    ImaChannel state[2];
    for (int32_t c = 0; c < channels; ++c) {
        state[c].predictor = static_cast<int16_t>(le16(block + 4 * c));
        // The header byte can be up to 255, so it is capped at the last entry of the step table.
        state[c].index = std::min<int32_t>(block[4 * c + 2], 88);
        out[c] = static_cast<int16_t>(state[c].predictor);
    }
    const uint8_t* data = block + 4 * channels;
    // Frame 0 came from the header, hence the 1: nine frames need one group, seventeen need two.
    for (int32_t group = 0; 1 + group * 8 < frames; ++group) {
        for (int32_t c = 0; c < channels; ++c) {
            const uint8_t* bytes = data + (group * channels + c) * 4;
            for (int32_t i = 0; i < 8; ++i) {
                const int32_t frame = 1 + group * 8 + i;
                if (frame >= frames) break;
                // The low nibble of each byte comes first: samples 0 and 1 are the low and high
                // halves of byte 0.
                const uint32_t nibble = (bytes[i / 2] >> ((i & 1) * 4)) & 15;
                out[frame * channels + c] = state[c].next(nibble);
            }
        }
    }
}

// The RIFF size in bytes 4 to 7 is not checked. `open` uses the same test on the header it reads.
bool probe(const uint8_t* head, size_t n) {
    return n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

// Frees `s`, so a caller must return at once and not touch the state again.
void* refuse(WavState* s, const char* why) {
    delete s;
    snx_error("%s", why);
    return nullptr;
}

void* open(SnxInput* in, int32_t, SnxDecodedFormat* format) {
    auto* s = new (std::nothrow) WavState{};
    if (!s) return snx_error("out of memory"), nullptr;
    s->input = in;
    uint8_t riff[12];
    if (in->read(riff, 12) != 12 || !probe(riff, 12)) return refuse(s, "not a RIFF/WAVE file");
    uint8_t fmt[40] = {};
    size_t fmt_bytes = 0;
    bool have_fmt = false;
    for (;;) {
        uint8_t chunk[8];
        if (in->read(chunk, 8) != 8) return refuse(s, have_fmt ? "no \"data\" chunk" : "no \"fmt \" chunk");
        // Held in 64 bits, so a claimed size of 0xFFFFFFFF stays positive and adding it to `body`
        // cannot wrap.
        const int64_t size = le32(chunk + 4);
        const int64_t body = in->tell();
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            fmt_bytes = static_cast<size_t>(std::min<int64_t>(size, sizeof fmt));
            if (fmt_bytes < 16 || in->read(fmt, fmt_bytes) != fmt_bytes)
                return refuse(s, "\"fmt \" chunk shorter than 16 bytes");
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!have_fmt) return refuse(s, "\"data\" chunk before the \"fmt \" chunk");
            s->data_start = body;
            // With 0xFFFFFFFF claimed, a body at 44 in a file of 1044 bytes gives 1000.
            s->data_bytes = std::min<int64_t>(size, static_cast<int64_t>(in->size) - body);
            break;
        }
        // Counted from `body`, so it also passes whatever part of a long "fmt " chunk was not
        // read. Chunks are padded to even length: a body at 20 with size 25 leads to 46.
        if (!in->seek(body + size + (size & 1))) return refuse(s, "cut chunk before the \"data\" chunk");
    }
    s->coding = static_cast<uint16_t>(le16(fmt));
    s->channels = static_cast<int32_t>(le16(fmt + 2));
    const int64_t rate = le32(fmt + 4);
    s->block_align = static_cast<int32_t>(le16(fmt + 12));
    s->bits = static_cast<int32_t>(le16(fmt + 14));
    if (s->coding == kExtensible) {
        if (fmt_bytes < 40) return refuse(s, "WAVE_FORMAT_EXTENSIBLE \"fmt \" chunk shorter than 40 bytes");
        // The sub-format GUID starts at byte 24, and its first two bytes carry the coding.
        s->coding = static_cast<uint16_t>(le16(fmt + 24));
        s->extensible = true;
    }
    if (s->channels != 1 && s->channels != 2) {
        delete s;
        return snx_error("%d channels: only 1 or 2 are read", static_cast<int>(le16(fmt + 2))), nullptr;
    }
    // The block size is a divisor further down, so zero has to be refused here.
    if (rate < 1 || rate > INT32_MAX || s->block_align < 1) return refuse(s, "sample rate or block size not positive");
    const int32_t sample_bytes = s->bits / 8;
    switch (s->coding) {
        case kPcm:
            if (s->bits != 8 && s->bits != 16 && s->bits != 24 && s->bits != 32)
                return refuse(s, "PCM of other than 8, 16, 24 or 32 bits");
            // 24- and 32-bit PCM is given as float; 8 and 16 bits keep their stored form.
            s->kind = s->bits == 8 ? SnxSampleKind::u8 : s->bits == 16 ? SnxSampleKind::s16le : SnxSampleKind::f32;
            break;
        case kFloat:
            if (s->bits != 32 && s->bits != 64) return refuse(s, "float samples of other than 32 or 64 bits");
            s->kind = SnxSampleKind::f32;
            break;
        case kAlaw:
        case kMulaw:
            if (s->bits != 8) return refuse(s, "A-law or mu-law of other than 8 bits");
            s->kind = SnxSampleKind::s16le;
            break;
        case kImaAdpcm:
            // A block must hold the channel headers and at least one whole group per channel;
            // `block_frames` is then always 1 plus a multiple of 8.
            if (s->bits != 4 || s->block_align <= 4 * s->channels || s->block_align % (4 * s->channels) != 0)
                return refuse(s, "IMA ADPCM with a block layout other than 4 bits in 4-byte groups");
            s->kind = SnxSampleKind::s16le;
            // Two samples per byte after the headers, plus the header's own: mono blocks of 256
            // bytes give 252 * 2 + 1 = 505 frames, as do stereo blocks of 512.
            s->block_frames = (s->block_align - 4 * s->channels) * 2 / s->channels + 1;
            s->adpcm.resize(static_cast<size_t>(s->block_frames * s->channels));
            break;
        default: {
            // Copied out because the message is made after the state is gone.
            const unsigned coding = s->coding;
            delete s;
            return snx_error("WAV coding %u is not read (PCM, float, A-law, mu-law and IMA ADPCM are)", coding),
                   nullptr;
        }
    }
    // `read_samples` steps through the data by sample width, so a block must be exactly one frame:
    // 6 bytes for 24-bit stereo.
    if (s->coding != kImaAdpcm && s->block_align != sample_bytes * s->channels)
        return refuse(s, "block size does not match the samples");
    if (s->coding == kImaAdpcm) {
        // A last block cut short still gives the frames its whole groups hold.
        const int64_t blocks = s->data_bytes / s->block_align;
        const int64_t rest = s->data_bytes % s->block_align;
        int64_t tail = 0;
        // A mono rest of 15 bytes has 11 after the header, two whole groups, so 1 + 2 * 8 = 17
        // frames.
        if (rest >= 4 * s->channels) tail = 1 + (rest - 4 * s->channels) / (4 * s->channels) * 8;
        s->frames = blocks * s->block_frames + tail;
    } else {
        s->frames = s->data_bytes / s->block_align;
    }
    if (!in->seek(s->data_start)) return refuse(s, "cut \"data\" chunk");
    format->rate = static_cast<int32_t>(rate);
    format->channels = s->channels;
    format->kind = s->kind;
    format->frames = s->frames;
    return s;
}

// Up to `frames` frames of the data's samples, converted to `kind`.
int64_t read_samples(WavState* s, uint8_t* out, int64_t frames) {
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(s->block_align);
    s->raw.resize(n);
    // The division drops a frame that the input gave only in part.
    const size_t got = s->input->read(s->raw.data(), n) / static_cast<size_t>(s->block_align);
    const size_t samples = got * static_cast<size_t>(s->channels);
    const uint8_t* in = s->raw.data();
    switch (s->coding) {
        case kPcm:
            if (s->bits <= 16) {
                std::memcpy(out, in, got * static_cast<size_t>(s->block_align));
            } else {
                auto* f = reinterpret_cast<float*>(out);
                for (size_t i = 0; i < samples; ++i) {
                    if (s->bits == 24) {
                        // The three bytes go into the top of the word, and the shift back down
                        // extends the sign: 00 00 80 becomes -8388608, which scales to -1.0.
                        const int32_t v = static_cast<int32_t>(le16(in + 3 * i) << 8 | uint32_t{in[3 * i + 2]} << 24) >> 8;
                        f[i] = static_cast<float>(v) * (1.0f / 8388608.0f);
                    } else {
                        f[i] = static_cast<float>(static_cast<int32_t>(le32(in + 4 * i))) * (1.0f / 2147483648.0f);
                    }
                }
            }
            break;
        case kFloat: {
            auto* f = reinterpret_cast<float*>(out);
            for (size_t i = 0; i < samples; ++i) {
                if (s->bits == 32) {
                    std::memcpy(&f[i], in + 4 * i, 4);
                } else {
                    double d;
                    std::memcpy(&d, in + 8 * i, 8);
                    // The limit also keeps huge values within a float's range: 1e300 becomes 4.0.
                    f[i] = static_cast<float>(std::clamp(d, -4.0, 4.0));  // NaN stays NaN
                }
            }
            break;
        }
        // Only A-law and mu-law get here: `open` refuses unknown codings and `read` sends IMA
        // ADPCM elsewhere.
        default: {
            auto* o = reinterpret_cast<int16_t*>(out);
            for (size_t i = 0; i < samples; ++i) o[i] = s->coding == kAlaw ? alaw(in[i]) : mulaw(in[i]);
        }
    }
    return static_cast<int64_t>(got);
}

int64_t read_ima(WavState* s, int16_t* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames && s->frame + done < s->frames) {
        if (s->adpcm_at == s->adpcm_held) {
            s->raw.resize(static_cast<size_t>(s->block_align));
            const size_t got = s->input->read(s->raw.data(), s->raw.size());
            if (got < static_cast<size_t>(4 * s->channels)) break;
            // Clears what an earlier block left in the buffer after a short read.
            std::fill(s->raw.begin() + static_cast<std::ptrdiff_t>(got), s->raw.end(), 0);
            // `s->frame` moves only once `read` has the result, so `done` must be added to find
            // the frames left.
            s->adpcm_held = static_cast<int32_t>(
                std::min<int64_t>(s->block_frames, s->frames - (s->frame + done)));
            decode_ima_block(s->raw.data(), s->channels, s->adpcm_held, s->adpcm.data());
            s->adpcm_at = 0;
        }
        const int64_t n = std::min<int64_t>(frames - done, s->adpcm_held - s->adpcm_at);
        std::memcpy(out + done * s->channels, s->adpcm.data() + s->adpcm_at * s->channels,
                    static_cast<size_t>(n * s->channels) * sizeof(int16_t));
        s->adpcm_at += static_cast<int32_t>(n);
        done += n;
    }
    return done;
}

int64_t read(void* state, void* out, int64_t frames) {
    auto* s = static_cast<WavState*>(state);
    frames = std::min(frames, s->frames - s->frame);
    if (frames <= 0) return 0;
    const int64_t got = s->coding == kImaAdpcm ? read_ima(s, static_cast<int16_t*>(out), frames)
                                              : read_samples(s, static_cast<uint8_t*>(out), frames);
    s->frame += got;
    return got;
}

bool seek(void* state, int64_t frame) {
    auto* s = static_cast<WavState*>(state);
    if (frame < 0 || frame > s->frames) return false;
    // Without ADPCM a block is one frame and the seek is exact. With blocks of 505, frame 1200
    // lands in block 2, which starts at 1010, and 190 frames are decoded and dropped.
    const int64_t block = frame / s->block_frames;
    if (!s->input->seek(s->data_start + block * s->block_align)) return false;
    s->frame = block * s->block_frames;
    // Forgets the decoded block, or `read_ima` would go on giving samples from the old position.
    s->adpcm_at = s->adpcm_held = 0;
    if (frame == s->frame) return true;
    // Inside an ADPCM block: decoded from its start.
    std::vector<int16_t> skip(static_cast<size_t>((frame - s->frame) * s->channels));
    // The right side is worked out from `block` because `read` advances `s->frame`. A short read
    // makes the seek fail.
    return read(s, skip.data(), frame - s->frame) == frame - (block * s->block_frames);
}

// The input is not closed here; it stays with the caller.
void close(void* state) { delete static_cast<WavState*>(state); }

}  // namespace

// The cast is unchecked, so `state` must come from this decoder's `open`. An extensible file is
// not plain even when its sub-format is PCM.
bool snx_wav_decoder_is_plain(const void* state) {
    const auto* s = static_cast<const WavState*>(state);
    return s->coding == kPcm && !s->extensible && (s->bits == 8 || s->bits == 16);
}

const SnxDecoderFormat snx_wav_decoder{"WAV", probe, open, read, seek, close};
