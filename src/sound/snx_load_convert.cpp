// SPDX-License-Identifier: Zlib
// The load converter: decoded frames of any format to a wave in the device
// format (see snx_load_convert.h for the level). Rates are changed by
// sample-and-hold going up, by decimation going down (the last output frame
// stays silent), or by the interpolating converter SNX_SET_LOADCONVERTER
// chose.
#include "snx_load_convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_resample.h"

std::atomic<int64_t> snx_max_wave_bytes{SNX_MAX_WAVEBYTES};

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

constexpr float k16 = 1.5259254723787308e-05f;  // 1 / 65534
// A full-scale float f = s / 32768 times this is exactly s * k16: the two
// differ by a power of two only.
constexpr float kFloat = 32768.0f * k16;

// A float sample at the load level, held where a device sample can carry it
// (a float file may hold anything, not a number included).
inline float float_level(float f) { return std::fmin(std::fmax(f * kFloat, -1.0f), 1.0f); }

// The converted value of every possible 16-bit source sample, one table per
// output rule, made on first use: the conversion then takes a look-up per
// sample instead of two multiplications and a rounding, with the same result.
// Stereo device: round(32767 * L); mono device from a mono file:
// round(k * L + k * L) for k = 16383.0 or 16383.5.
struct SampleTables {
    std::vector<int16_t> stereo, mono_up, mono_down;
    SampleTables() : stereo(65536), mono_up(65536), mono_down(65536) {
        for (int32_t s = -32768; s < 32768; ++s) {
            const float v = static_cast<float>(s) * k16;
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
// Two floats widened to doubles, scaled by 32767 and rounded (the default
// rounding mode, as nearbyint uses) into the low two 32-bit lanes.
inline __m128i round_two(__m128 f) {
    return _mm_cvtpd_epi32(_mm_mul_pd(_mm_cvtps_pd(f), _mm_set1_pd(32767.0)));
}
inline __m128i round_four(__m128 f) {
    return _mm_unpacklo_epi64(round_two(f), round_two(_mm_movehl_ps(f, f)));
}

// round(32767 * (s * k16)) for the little-endian 16-bit samples at `in`, as
// many whole groups of eight as `samples` holds; returns how many were done.
// The same IEEE operations as the table's: the same values, without a
// look-up per sample. Each group is loaded before it is stored, so `out`
// may be `in`.
int64_t stereo_rule_sse2(const uint8_t* in, int16_t* out, int64_t samples) {
    const __m128 scale = _mm_set1_ps(k16);
    auto four = [&](__m128i s32) { return round_four(_mm_mul_ps(_mm_cvtepi32_ps(s32), scale)); };
    int64_t j = 0;
    for (; j + 8 <= samples; j += 8) {
        const __m128i s16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s16, s16), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s16, s16), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(four(lo), four(hi)));
    }
    return j;
}

// The same rule for full-scale floats (float_level first).
int64_t stereo_rule_float_sse2(const float* in, int16_t* out, int64_t samples) {
    const __m128 scale = _mm_set1_ps(kFloat), lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    auto four = [&](const float* p) {
        // max(v, lo) gives lo for a NaN, as fmax does.
        return round_four(_mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), lo), hi));
    };
    int64_t j = 0;
    for (; j + 8 <= samples; j += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packs_epi32(four(in + j), four(in + j + 4)));
    return j;
}
#endif

// Source frames in order, converted to the device's frame format. The
// complete frames the data holds are converted in one block up front; once
// the data is exhausted a read leaves its variable as it was, so the frames
// beyond the end repeat the last values (those go sample by sample).
struct FrameReader {
    const uint8_t* bytes;
    size_t size;
    SnxSampleKind kind;
    bool stereo;
    bool mono_out;
    double k;  // the mono-device factor of this conversion
    size_t at = 0;
    float l = 0.0f, r = 0.0f;
    int64_t frame = -1;        // the frame last read
    int64_t block_frames = 0;  // frames converted into `block`
    std::vector<int16_t> block;

    int32_t frame_bytes() const { return snx_sample_bytes(kind) * (stereo ? 2 : 1); }

    // Converts every complete frame of the data into `block`, or straight
    // into `direct` (one or two samples a frame, as the device takes them).
    void convert_block(int16_t* direct = nullptr) {
        block_frames = static_cast<int64_t>(size) / frame_bytes();
        const int32_t per_frame = mono_out ? 1 : 2;
        if (!direct) block.resize(static_cast<size_t>(block_frames * per_frame));
        convert(bytes, block_frames, direct ? direct : block.data());
    }

    // `frames` whole frames at `in` to `out`, in order; `out` may overlap
    // `in` where each frame's bytes are read before they are written over.
    void convert(const uint8_t* in, int64_t frames, int16_t* out) const {
        const int32_t per_frame = mono_out ? 1 : 2;
        const int64_t samples = frames * (stereo ? 2 : 1);
        if (kind == SnxSampleKind::s16le && (!mono_out || !stereo)) {
            const SampleTables& t = sample_tables();
            const int16_t* table = !mono_out ? t.stereo.data() : (k == 16383.0 ? t.mono_up.data() : t.mono_down.data());
            if (!mono_out && !stereo) {
                for (int64_t j = 0; j < frames; ++j) {
                    const int16_t v = table[static_cast<uint16_t>(in[2 * j] | (in[2 * j + 1] << 8))];
                    out[2 * j] = v;
                    out[2 * j + 1] = v;
                }
                return;
            }
            int64_t j = 0;
#if defined(__SSE2__)
            if (!mono_out) j = stereo_rule_sse2(in, out, samples);
#endif
            for (; j < samples; ++j) out[j] = table[static_cast<uint16_t>(in[2 * j] | (in[2 * j + 1] << 8))];
            return;
        }
        if (kind == SnxSampleKind::f32 && !mono_out && stereo) {
            const auto* f = reinterpret_cast<const float*>(in);
            int64_t j = 0;
#if defined(__SSE2__)
            j = stereo_rule_float_sse2(f, out, samples);
#endif
            for (; j < samples; ++j) out[j] = static_cast<int16_t>(std::nearbyint(32767.0 * float_level(f[j])));
            return;
        }
        // The other layouts: frame by frame.
        FrameReader one{in, static_cast<size_t>(frames * frame_bytes()), kind, stereo, mono_out, k};
        for (int64_t j = 0; j < frames; ++j) {
            one.read();
            one.put_values(out + j * per_frame);
        }
    }

    void sample(float& v) {
        const size_t n = static_cast<size_t>(snx_sample_bytes(kind));
        if (at + n <= size) {
            if (kind == SnxSampleKind::u8) {
                v = (static_cast<float>(bytes[at]) - 128.0f) * (1.0f / 256.0f);
            } else if (kind == SnxSampleKind::s16le) {
                v = static_cast<float>(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8))) * k16;
            } else {
                float f;
                std::memcpy(&f, bytes + at, sizeof f);
                v = float_level(f);
            }
        }
        at += n;
    }
    void read() {
        sample(l);
        if (stereo)
            sample(r);
        else
            r = l;
    }
    void put_values(int16_t* out) const {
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
            put_values(out);
        }
    }
};

FrameReader reader_for(const SnxPcm& in, int32_t channels, bool upsampling) {
    return FrameReader{static_cast<const uint8_t*>(in.data), in.bytes, in.kind, in.channels == 2, channels == 1,
                       upsampling ? 16383.0 : 16383.5};
}

}  // namespace

void snx_convert_frames(const void* in, SnxSampleKind kind, int32_t in_channels, int64_t frames, int16_t* out,
                        int32_t channels, double mono_k) {
    const FrameReader r{static_cast<const uint8_t*>(in), 0, kind, in_channels == 2, channels == 1, mono_k};
    r.convert(static_cast<const uint8_t*>(in), frames, out);
}

bool snx_converts_in_place(const SnxPcm& in, int32_t rate, int32_t channels) {
    const int64_t frame_bytes = int64_t{snx_sample_bytes(in.kind)} * in.channels;
    return in.rate == rate && (channels == 1 || channels == 2) && (in.channels == 1 || in.channels == 2) &&
           static_cast<int64_t>(in.bytes) == in.frames * frame_bytes && frame_bytes <= 2 * channels;
}

void snx_convert_in_place(const SnxPcm& in, int16_t* block, int32_t channels) {
    const size_t block_bytes = static_cast<size_t>(in.frames) * 2u * static_cast<size_t>(channels);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(block) + (block_bytes - in.bytes);
    // Frame j is read from at least as far on as it is written to.
    FrameReader r{source, in.bytes, in.kind, in.channels == 2, channels == 1, 16383.0};
    r.convert(source, in.frames, block);
}

int16_t* snx_convert_pcm(const SnxPcm& in, int32_t rate, int32_t channels, int32_t* size) {
    if (!size || rate <= 0 || channels < 1 || in.rate <= 0 || in.frames < 0) return nullptr;
    const int64_t n_in = in.frames;
    const double ratio = static_cast<double>(in.rate) / static_cast<double>(rate);
    const double n_out_real = snx_converted_frames(n_in, in.rate, rate);
    const int64_t bytes = 2 * static_cast<int64_t>(n_out_real) * channels;
    if (n_out_real < 1.0) return snx_error("no whole frame at the device rate"), nullptr;
    // A low file rate multiplies the size: a few kilobytes at 1 Hz would
    // take gigabytes.
    if (!snx_converted_size_fits(n_in, in.rate, rate, 16, channels)) return nullptr;
    const int64_t n_out = static_cast<int64_t>(n_out_real);

    auto* block = static_cast<int16_t*>(std::calloc(static_cast<size_t>(bytes), 1));
    if (!block) return snx_error("out of memory for %lld bytes", static_cast<long long>(bytes)), nullptr;

    // The source frames are converted into a block of their own first: with
    // no memory for it the load is refused, as for the wave's block.
    try {
        const bool upsampling = n_in <= n_out;
        FrameReader src = reader_for(in, channels, upsampling);
        // Writes one output frame; with more than two device channels only the
        // first two of each frame carry the file's samples.
        auto write = [&](int64_t index) { src.put(block + index * channels); };

        const int32_t converter = snx_engine.loadconverter.load(snx_relaxed);
        if (converter != snx_mode_nearest && ratio != 1.0) {
            // Interpolated: every output frame read between the source frames.
            src.convert_block();
            snx_convert_interpolated(block, n_out, channels, src.block.data(), src.block_frames, channels == 1 ? 1 : 2,
                                     ratio, converter);
        } else if (upsampling && ratio == 1.0 && channels <= 2) {
            // Equal rates: output frame i is source frame i (pos counts whole
            // frames exactly), so the loop below reduces to converting the
            // frames in place; only frames beyond the data go one by one.
            src.convert_block(block);
            src.frame = std::min(src.block_frames, n_out) - 1;
            for (int64_t i = src.frame + 1; i < n_out; ++i) {
                src.next();
                write(i);
            }
        } else if (upsampling) {
            src.convert_block();
            // Sample-and-hold: each source frame repeated about 1/ratio times.
            // pos is never negative: truncation is floor.
            double pos = 0.0;
            int64_t at = 0, last = -1;
            for (int64_t i = 0; i < n_out; ++i) {
                if (at != last) {
                    src.next();
                    last = at;
                }
                write(i);
                pos += ratio;
                at = static_cast<int64_t>(pos);
                if (at >= n_in) break;
            }
        } else {
            // Decimation: each output frame takes the first source frame mapping
            // to it; the final output frame stays silent.
            src.convert_block();
            const double step = 1.0 / ratio;
            double pos = 0.0;
            int64_t dst = 0, last = -1;
            for (int64_t i = 0; i < n_in; ++i) {
                if (src.exhausted()) {
                    // Past the data's end every frame repeats the last values:
                    // the remaining output frames get them without stepping
                    // through the source frames a header may claim.
                    for (int64_t j = dst == last ? dst + 1 : dst; j < n_out - 1; ++j) write(j);
                    break;
                }
                src.next();
                if (dst != last) {
                    write(dst);
                    last = dst;
                }
                pos += step;
                dst = static_cast<int64_t>(pos);
                if (dst >= n_out - 1) break;
            }
        }
    } catch (const std::bad_alloc&) {
        std::free(block);
        return snx_error("out of memory for the sound's %lld frames", static_cast<long long>(n_in)), nullptr;
    }
    *size = static_cast<int32_t>(bytes);
    return block;
}
