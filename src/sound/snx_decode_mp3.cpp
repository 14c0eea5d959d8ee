// SPDX-License-Identifier: Zlib
// MP3 through libmad for the decoder interface, gapless: a first frame with
// a Xing or Info tag is no sound, and the LAME tag's encoder delay (plus
// libmad's own 529 samples) and padding are cut, so a file of 1 s encoded
// from 44100 frames gives 44100 frames. Samples are made as the engine's MP3
// loaders make them (clamped, shifted to 16 bits, mixed to the device's
// channel count by the SCALEMP3FRAME routines). A seek far into a file
// decodes from a few frames before its frame, found in a table of the
// frames' offsets that a scan of their headers makes once.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "primitives.h"
#include "snx_decoder.h"
#include "snx_last_error.h"
#include "snx_mp3_frames.h"

namespace {

constexpr int64_t kDecoderDelay = 529;  // libmad's synthesis delay, in samples

struct Mp3State {
    SnxMp3Frames frames;
    SnxInput* input;
    int64_t audio_start = 0;  // past an ID3v2 tag
    int32_t channels;         // of the frames read: the device's, 1 or 2
    int64_t skip_start = 0;   // samples to drop after the tag frame
    int64_t length = -1;      // frames to give in all; -1 = to the end
    bool tagged = false;      // the first frame is a tag, not sound
    int64_t given = 0, to_skip = 0;
    std::vector<int16_t> pcm;  // the current frame, converted
    size_t pcm_at = 0, pcm_frames = 0;
    bool first_pending = false;  // the first decoded frame is still in `frames`
    int64_t per_frame = 1152;    // samples of the first frame
    // The frames' offsets in the input and the samples before each (from
    // the first frame of sound), from a scan of their headers at the first
    // seek far into the file; `scanned` once tried.
    std::vector<int64_t> offsets, first_samples;
    bool scanned = false;
};

uint32_t be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Reads the Xing/Info tag of the frame libmad just decoded: true when there
// is one, with the frame count and the LAME delay and padding when given.
bool read_tag(const mad_stream& stream, const mad_header& header, int64_t* frames, int32_t* delay, int32_t* padding) {
    const uint8_t* p = stream.this_frame;
    const size_t n = static_cast<size_t>(stream.next_frame - stream.this_frame);
    if (header.layer != MAD_LAYER_III || !p || n < 4) return false;
    const bool mpeg1 = !(header.flags & MAD_FLAG_LSF_EXT) && !(header.flags & MAD_FLAG_MPEG_2_5_EXT);
    const bool mono = header.mode == MAD_MODE_SINGLE_CHANNEL;
    size_t at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17)) + ((header.flags & MAD_FLAG_PROTECTION) ? 2 : 0);
    if (n < at + 8 || (std::memcmp(p + at, "Xing", 4) != 0 && std::memcmp(p + at, "Info", 4) != 0)) return false;
    const uint32_t flags = be32(p + at + 4);
    at += 8;
    *frames = -1;
    if (flags & 1) {
        if (n < at + 4) return true;
        *frames = be32(p + at);
        at += 4;
    }
    at += (flags & 2 ? 4 : 0) + (flags & 4 ? 100 : 0) + (flags & 8 ? 4 : 0);
    // The LAME tag: 9 bytes of version, then 12 more, then the two 12-bit counts.
    if (n >= at + 24 && (std::memcmp(p + at, "LAME", 4) == 0 || std::memcmp(p + at, "Lavc", 4) == 0)) {
        *delay = static_cast<int32_t>(p[at + 21] << 4 | p[at + 22] >> 4);
        *padding = static_cast<int32_t>((p[at + 22] & 15) << 8 | p[at + 23]);
    }
    return true;
}

void convert(Mp3State* s) {
    const mad_pcm& pcm = s->frames.synth.pcm;
    const int32_t n = pcm.length;
    s->pcm.resize(static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(s->channels));
    if (n > 0) {
        if (s->channels == 1) {
            if (pcm.channels >= 2)
                SCALEMP3FRAME_21_16(s->pcm.data(), pcm.samples[0], pcm.samples[1], n);
            else
                SCALEMP3FRAME_11_16(s->pcm.data(), pcm.samples[0], n);
        } else if (pcm.channels >= 2) {
            SCALEMP3FRAME_22_16(s->pcm.data(), pcm.samples[0], pcm.samples[1], n);
        } else {
            SCALEMP3FRAME_12_16(s->pcm.data(), pcm.samples[0], n);
        }
    }
    s->pcm_at = 0;
    s->pcm_frames = static_cast<size_t>(std::max(n, 0));
}

// The bytes of an ID3v2 tag at the input's start (header, body, footer), 0
// without one: libmad would search its bytes for frames.
int64_t id3_tag_bytes(SnxInput* in) {
    uint8_t h[10];
    if (!in->seek(0) || in->read(h, sizeof h) != sizeof h || std::memcmp(h, "ID3", 3) != 0 ||
        ((h[6] | h[7] | h[8] | h[9]) & 0x80))
        return 0;
    const int64_t body = int64_t{h[6]} << 21 | int64_t{h[7]} << 14 | int64_t{h[8]} << 7 | h[9];
    return 10 + body + ((h[5] & 0x10) ? 10 : 0);
}

// Starts decoding from the audio's start; the first frame with samples
// stays in `frames` for read. False when there is none.
bool start(Mp3State* s, SnxDecodedFormat* format) {
    if (!s->input->seek(s->audio_start)) return false;
    snx_mp3_frames_init(&s->frames, s->input);
    int next = 0;
    while ((next = snx_mp3_frames_next(&s->frames)) == 1 && s->frames.synth.pcm.length < 1) {
    }
    if (next != 1) return false;
    int64_t tag_frames = -1;
    int32_t delay = -1, padding = 0;
    s->tagged = read_tag(s->frames.stream, s->frames.frame.header, &tag_frames, &delay, &padding);
    const int64_t per_frame = s->frames.synth.pcm.length;
    s->per_frame = per_frame;
    s->skip_start = 0;
    s->length = -1;
    if (s->tagged && delay >= 0) {
        s->skip_start = delay + kDecoderDelay;
        if (tag_frames >= 0) s->length = std::max<int64_t>(0, tag_frames * per_frame - delay - padding);
    }
    if (format) {
        format->rate = static_cast<int32_t>(s->frames.synth.pcm.samplerate);
        format->kind = SnxSampleKind::s16le;
        format->channels = s->channels;
        format->frames = s->length;
    }
    s->given = 0;
    s->to_skip = s->skip_start;
    s->pcm_at = s->pcm_frames = 0;
    s->first_pending = !s->tagged;
    return true;
}

bool probe(const uint8_t* head, size_t n) {
    if (n >= 3 && std::memcmp(head, "ID3", 3) == 0) return true;
    // A frame header: the sync word, a layer, a bit rate and a sample rate.
    return n >= 4 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x06) != 0 && (head[2] & 0xF0) != 0xF0 &&
           (head[2] & 0x0C) != 0x0C;
}

void close(void* state) {
    auto* s = static_cast<Mp3State*>(state);
    snx_mp3_frames_finish(&s->frames);
    delete s;
}

void* open(SnxInput* input, int32_t device_channels, SnxDecodedFormat* format) {
    auto* s = new (std::nothrow) Mp3State{};
    if (!s) return snx_error("out of memory"), nullptr;
    s->input = input;
    s->channels = device_channels == 1 ? 1 : 2;
    s->audio_start = id3_tag_bytes(input);
    if (!start(s, format)) {
        close(s);
        return snx_error("no MP3 audio found"), nullptr;
    }
    return s;
}

int64_t read(void* state, void* out, int64_t frames) {
    auto* s = static_cast<Mp3State*>(state);
    auto* o = static_cast<int16_t*>(out);
    int64_t done = 0;
    while (done < frames && (s->length < 0 || s->given < s->length)) {
        if (s->pcm_at == s->pcm_frames) {
            if (s->first_pending) {
                s->first_pending = false;
            } else {
                const int next = snx_mp3_frames_next(&s->frames);
                if (next == 0) break;
                if (next < 0) return snx_error("damaged MP3 data"), -1;
            }
            convert(s);
            const auto dropped = static_cast<size_t>(std::min<int64_t>(s->to_skip, static_cast<int64_t>(s->pcm_frames)));
            s->pcm_at = dropped;
            s->to_skip -= static_cast<int64_t>(dropped);
            continue;
        }
        int64_t n = std::min<int64_t>(frames - done, static_cast<int64_t>(s->pcm_frames - s->pcm_at));
        if (s->length >= 0) n = std::min(n, s->length - s->given);
        std::memcpy(o + done * s->channels, s->pcm.data() + s->pcm_at * static_cast<size_t>(s->channels),
                    static_cast<size_t>(n * s->channels) * sizeof(int16_t));
        s->pcm_at += static_cast<size_t>(n);
        s->given += n;
        done += n;
    }
    return done;
}

// Every frame's offset and first sample, from their headers alone (a
// read of the file, no decoding). Empty when memory runs out.
void scan(Mp3State* s) {
    s->scanned = true;
    if (!s->input->seek(s->audio_start)) return;
    auto* m = new (std::nothrow) SnxMp3Frames;
    if (!m) return;
    snx_mp3_frames_init(m, s->input);
    try {
        int64_t samples = 0;
        while (snx_mp3_frames_next_header(m) == 1) {
            s->offsets.push_back(snx_mp3_frames_offset(m));
            s->first_samples.push_back(samples);
            // The tag frame holds no sound.
            if (!s->tagged || s->offsets.size() > 1) samples += 32 * MAD_NSBSAMPLES(&m->frame.header);
        }
    } catch (const std::bad_alloc&) {
        s->offsets.clear();
        s->first_samples.clear();
    }
    snx_mp3_frames_finish(m);
    delete m;
}

// Decoded frames before the one a seek lands in: the bit reservoir of the
// frames that set the filters' state reaches up to 511 bytes back.
constexpr int64_t kWarmBytes = 1024;
constexpr size_t kWarmFrames = 2;

// The seek from the frame table: decoding starts a few frames before the
// one holding `sample` (of the sound's samples, the encoder delay
// included), so that the reservoir and the filters hold what decoding from
// the start gives them there. False when the table has no such frame or
// decoding does not reach it; the caller then decodes from the start.
bool seek_by_table(Mp3State* s, int64_t sample) {
    if (!s->scanned) scan(s);
    const auto& firsts = s->first_samples;
    const size_t first_sound = s->tagged ? 1 : 0;
    if (firsts.size() <= first_sound + kWarmFrames) return false;
    const size_t t = static_cast<size_t>(std::upper_bound(firsts.begin(), firsts.end(), sample) - firsts.begin()) - 1;
    if (t < first_sound + kWarmFrames) return false;
    size_t w = t - kWarmFrames;
    while (w > first_sound && s->offsets[t - kWarmFrames] - s->offsets[w] < kWarmBytes) --w;
    if (w <= first_sound) return false;
    snx_mp3_frames_finish(&s->frames);
    if (!s->input->seek(s->offsets[w])) return false;
    snx_mp3_frames_init(&s->frames, s->input);
    for (;;) {
        if (snx_mp3_frames_next(&s->frames) != 1) return false;
        const int64_t at = snx_mp3_frames_offset(&s->frames);
        if (at == s->offsets[t]) break;
        if (at > s->offsets[t]) return false;  // the frame itself did not decode
    }
    convert(s);
    const int64_t into = sample - firsts[t];
    if (into >= static_cast<int64_t>(s->pcm_frames)) return false;
    s->pcm_at = static_cast<size_t>(into);
    s->to_skip = 0;
    s->first_pending = false;
    return true;
}

// Far into the file from the frame table; near its start, or where the
// table fails, from the start again, decoding up to the frame.
bool seek(void* state, int64_t frame) {
    auto* s = static_cast<Mp3State*>(state);
    if (frame < 0) return false;
    if (frame + s->skip_start >= 8 * s->per_frame && seek_by_table(s, frame + s->skip_start)) {
        s->given = frame;
        return true;
    }
    snx_mp3_frames_finish(&s->frames);
    if (!start(s, nullptr)) return frame == 0;
    std::vector<int16_t> scratch(4096 * 2);
    while (frame > 0) {
        const int64_t n = read(s, scratch.data(), std::min<int64_t>(frame, 4096));
        if (n <= 0) return false;
        frame -= n;
    }
    return true;
}

}  // namespace

const SnxDecoderFormat snx_mp3_decoder{"MP3", probe, open, read, seek, close};
