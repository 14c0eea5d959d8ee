// SPDX-License-Identifier: Zlib
// One interface for every file format the engine decodes: open from a file
// or from memory, read frames, seek, length, close. Each format lives in its
// own snx_decode_<format>.cpp and is found by its content, never its name.
// Loads (SNX_LOAD_FILE, SNX_LOAD_MEMORY) read a decoder to its end and hand
// the frames to the load converter (snx_load_convert.h); a stream reads it a
// piece at a time and converts each piece the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "snx_load_convert.h"

// The bytes a decoder reads: an open regular file (owned, closed with the
// input) or a block in memory (not copied: it must outlive the decoder).
struct SnxInput {
    std::FILE* file = nullptr;
    const uint8_t* bytes = nullptr;
    size_t size = 0;  // the whole length, file or memory
    size_t at = 0;    // memory only

    // Up to `n` bytes at the current position; how many came.
    size_t read(void* out, size_t n);
    bool seek(int64_t position);
    int64_t tell() const;
};

// What an open decoder gives.
struct SnxDecodedFormat {
    int32_t rate = 0;      // Hz
    int32_t channels = 0;  // of the frames read: 1 or 2
    SnxSampleKind kind = SnxSampleKind::s16le;  // of the samples read (s16le as native int16_t)
    int64_t frames = -1;   // the whole length in frames; -1 while unknown
    const char* name = "";  // "WAV", "MP3", "Ogg Vorbis", "FLAC", "Opus"
};

struct SnxDecoderFormat {
    const char* name;
    // Whether `head` (the first bytes, at most 64) starts a file of this format.
    bool (*probe)(const uint8_t* head, size_t n);
    // Opens the format on `input` (owned by the caller, positioned at 0);
    // `device_channels` lets a format mix to the device's channel count
    // itself where the engine's own loaders always did (MP3). Null with the
    // error text set when refused.
    void* (*open)(SnxInput* input, int32_t device_channels, SnxDecodedFormat* format);
    // Up to `frames` frames into `out` (format->kind, format->channels per
    // frame). 0 at the end; -1 when the data is damaged (error text set).
    int64_t (*read)(void* state, void* out, int64_t frames);
    // The next read starts at `frame` (from the start of the sound). False
    // when the input cannot seek there.
    bool (*seek)(void* state, int64_t frame);
    void (*close)(void* state);
};

// The formats of this build, in the order their probes are asked; null when
// none takes `head`.
const SnxDecoderFormat* snx_find_decoder(const uint8_t* head, size_t n);

// An open decoder with its input.
struct SnxDecoder {
    const SnxDecoderFormat* ops = nullptr;
    void* state = nullptr;
    SnxInput input;
    SnxDecodedFormat format;
};

// Opens the file (regular files only) or the memory block, tells its
// format by content and opens that decoder. False with the error text set;
// the decoder is then closed.
bool snx_decoder_open_file(SnxDecoder* d, const char* filename, int32_t device_channels);
bool snx_decoder_open_memory(SnxDecoder* d, const void* data, size_t size, int32_t device_channels);
// A closed decoder (one whose reopen failed) reads as damaged and seeks nowhere.
inline int64_t snx_decoder_read(SnxDecoder* d, void* out, int64_t frames) {
    return d->ops ? d->ops->read(d->state, out, frames) : -1;
}
inline bool snx_decoder_seek(SnxDecoder* d, int64_t frame) { return d->ops && d->ops->seek(d->state, frame); }
// Opens the decoder's format again on its input, from the start, for
// another device channel count; false with the error text set (the
// decoder is then closed).
bool snx_decoder_reopen(SnxDecoder* d, int32_t device_channels);
// Closes the decoder and its input; safe on a closed one.
void snx_decoder_close(SnxDecoder* d);

// Decodes to the end and converts to a wave for the device (`rate`,
// `channels`): the block and *size, or null with the error text set. Damage
// after some sound ends the wave there (a file cut short gives what it
// holds); damage before any is refused.
int16_t* snx_decode_to_wave(SnxDecoder* d, int32_t rate, int32_t channels, int32_t* size);

// The formats, one per file (defined only where built).
extern const SnxDecoderFormat snx_wav_decoder;
extern const SnxDecoderFormat snx_mp3_decoder;
extern const SnxDecoderFormat snx_vorbis_decoder;
extern const SnxDecoderFormat snx_flac_decoder;
extern const SnxDecoderFormat snx_opus_decoder;
