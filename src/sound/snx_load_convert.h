// SPDX-License-Identifier: Zlib
// Decoded PCM to a wave in the device format: the one converter every load
// goes through, whatever the file's format, and the size limit it holds to.
//
// The level is the WAV loader's: a 16-bit sample s becomes
// s * (1/65534) (about +-0.5), an 8-bit sample u becomes (u - 128) / 256;
// then a stereo device takes round(32767 * v) per channel and a mono device
// round(k * left + k * right), with k = 16383.0 when the rate goes up or
// stays and 16383.5 when it goes down. Floats at full scale (+-1.0) take the
// 16-bit rule: f = s / 32768 gives exactly what s gives.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

enum class SnxSampleKind : uint8_t {
    u8,     // unsigned 8-bit, 128 = silence
    s16le,  // signed 16-bit little-endian, at any byte address
    f32,    // native float, full scale +-1.0, 4-byte aligned
};

constexpr int32_t snx_sample_bytes(SnxSampleKind kind) {
    return kind == SnxSampleKind::u8 ? 1 : kind == SnxSampleKind::s16le ? 2 : 4;
}

// Source frames for the converter: `channels` (1 or 2) interleaved samples
// a frame at `rate` Hz. `frames` is how many the conversion takes; those
// beyond the whole frames `bytes` holds repeat the last values read, sample
// by sample (a WAV whose header claims more than its data chunk holds).
struct SnxPcm {
    const void* data = nullptr;
    size_t bytes = 0;
    SnxSampleKind kind = SnxSampleKind::s16le;
    int32_t channels = 1;
    int32_t rate = 0;
    int64_t frames = 0;
};

// Output frames `frames` source frames at `file_rate` become at `rate`.
double snx_converted_frames(int64_t frames, int32_t file_rate, int32_t rate);
// Whether they fit in snx_max_wave_bytes at `bits` and `channels`; when not,
// the "larger than the limit" error is set. A load refuses what does not fit,
// and the MP3 decoder stops as soon as its output would not.
bool snx_converted_size_fits(int64_t frames, int32_t file_rate, int32_t rate, int32_t bits, int32_t channels);
// The largest wave a load converts to, SNX_MAX_WAVEBYTES; tests lower it.
extern std::atomic<int64_t> snx_max_wave_bytes;

// Converts `in` to a new block at the device's `rate` and `channels` (16-bit
// samples; with more than two channels only the first two of a frame carry
// sound), with the load converter SNX_SET_LOADCONVERTER chose. *size
// receives the block's bytes. Null with the error text set when no whole
// frame results, the block would pass the limit, or memory runs out.
int16_t* snx_convert_pcm(const SnxPcm& in, int32_t rate, int32_t channels, int32_t* size);

// Whether snx_convert_in_place takes `in` to this device.
bool snx_converts_in_place(const SnxPcm& in, int32_t rate, int32_t channels);
// The same conversion into `block`, which holds the source samples
// themselves at its end: the whole frames of `in`, at `block` + the block's
// bytes - in.bytes (the block holds in.frames device frames). Only for what
// snx_converts_in_place accepts: equal rates, whole frames, at most two
// channels, never more source bytes a frame than device bytes.
void snx_convert_in_place(const SnxPcm& in, int16_t* block, int32_t channels);

// The equal-rate conversion of `frames` whole source frames at `in` (as
// `kind`, `in_channels`) to `out` in the device format (`channels`;
// `mono_k` the mono device's factor): what snx_convert_pcm makes of them,
// a piece at a time, for loads and streams that decode as they go.
void snx_convert_frames(const void* in, SnxSampleKind kind, int32_t in_channels, int64_t frames, int16_t* out,
                        int32_t channels, double mono_k = 16383.0);
