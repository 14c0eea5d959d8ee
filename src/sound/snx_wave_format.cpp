// SPDX-License-Identifier: Zlib
// Waves follow the device: a repeated SNX_INIT that opens another rate or
// channel count converts every wave to it, with the load converter's
// interpolation, and moves the sounds playing them to the same place in the
// new block. Only while no pass runs (SNX_INIT closed the mixer).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_resample.h"
#include "snx_sounds.h"
#include "snx_waves.h"

namespace {

// `frames` frames of `channels` at `in` read at position i * ratio for each
// output frame i, by `mode` (nearest takes the frame at or before).
void resample(int16_t* out, int64_t frames_out, const int16_t* in, int64_t frames_in, int32_t channels,
              double ratio, int32_t mode) {
    if (mode == snx_mode_nearest) {
        for (int64_t i = 0; i < frames_out; ++i) {
            const auto at = std::min(frames_in - 1, static_cast<int64_t>(std::floor(static_cast<double>(i) * ratio)));
            for (int32_t c = 0; c < channels; ++c) out[i * channels + c] = in[at * channels + c];
        }
        return;
    }
    snx_convert_interpolated(out, frames_out, channels, in, frames_in, channels, ratio, mode);
}

// One wave's block in the new format, at the same level: null when out of
// memory (the wave keeps its old block and is then refused by no one: the
// caller drops it).
int16_t* convert(const int16_t* in, int64_t frames_in, int32_t from_rate, int32_t from_channels, int32_t to_rate,
                 int32_t to_channels, int32_t mode, int64_t* frames_out) {
    const double ratio = static_cast<double>(from_rate) / to_rate;
    const auto frames = std::max<int64_t>(1, std::llround(static_cast<double>(frames_in) / ratio));
    std::vector<int16_t> at_rate;
    try {
        at_rate.resize(static_cast<size_t>(frames * from_channels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (from_rate == to_rate)
        std::copy(in, in + frames_in * from_channels, at_rate.begin());
    else
        resample(at_rate.data(), frames, in, frames_in, from_channels, ratio, mode);
    auto* out = static_cast<int16_t*>(std::calloc(static_cast<size_t>(frames * to_channels), 2));
    if (!out) return nullptr;
    for (int64_t i = 0; i < frames; ++i) {
        if (from_channels == to_channels) {
            for (int32_t c = 0; c < to_channels; ++c) out[i * to_channels + c] = at_rate[static_cast<size_t>(i * from_channels + c)];
        } else if (to_channels == 2) {
            out[2 * i] = out[2 * i + 1] = at_rate[static_cast<size_t>(i)];
        } else {
            const int32_t sum = at_rate[static_cast<size_t>(2 * i)] + at_rate[static_cast<size_t>(2 * i + 1)];
            out[i] = static_cast<int16_t>(sum >= 0 ? (sum + 1) / 2 : -((-sum + 1) / 2));
        }
    }
    *frames_out = frames;
    return out;
}

// The byte offset `offset` of a frame in the old block, in the new one.
int64_t moved(int64_t offset, int32_t from_frame, int32_t to_frame, double scale, int64_t frames_out) {
    const int64_t frame = std::llround(static_cast<double>(offset / from_frame) * scale);
    return std::min(frame, frames_out) * to_frame;
}

}  // namespace

void snx_convert_waves(int32_t from_rate, int32_t from_channels, int32_t to_rate, int32_t to_channels) {
    SoundEngine& e = snx_engine;
    if (from_rate <= 0 || from_channels < 1 || (from_rate == to_rate && from_channels == to_channels)) return;
    from_channels = from_channels == 1 ? 1 : 2;
    to_channels = to_channels == 1 ? 1 : 2;
    const int32_t from_frame = 2 * from_channels, to_frame = 2 * to_channels;
    const int32_t mode = e.loadconverter.load(snx_relaxed);
    const double scale = static_cast<double>(to_rate) / from_rate;
    const int32_t count = e.soundcount.load(std::memory_order_acquire);
    for (Wave& w : e.waves) {
        if (!w.data || w.size < from_frame) continue;
        int64_t frames = 0;
        int16_t* block = convert(w.data, w.size / from_frame, from_rate, from_channels, to_rate, to_channels, mode,
                                 &frames);
        if (!block || frames * to_frame > INT32_MAX) {
            std::free(block);
            continue;  // out of memory: this wave stays as it was
        }
        auto* old_start = reinterpret_cast<uint8_t*>(w.data);
        auto* new_start = reinterpret_cast<uint8_t*>(block);
        const int64_t new_size = frames * to_frame;
        for (int32_t i = 0; i < count; ++i) {
            Sound* s = snx_sound_slot(i);
            if (!s || s->start.load(snx_relaxed) != old_start) continue;
            snx_slot_lock(s);
            const int64_t at = s->position.load(snx_relaxed) - old_start;
            s->start.store(new_start, snx_relaxed);
            s->position.store(new_start + moved(at, from_frame, to_frame, scale, frames), snx_relaxed);
            s->end.store(new_start + new_size, snx_relaxed);
            s->serial.fetch_add(1, snx_relaxed);
            snx_slot_unlock(s);
        }
        std::free(w.data);
        w.data = block;
        w.size = static_cast<int32_t>(new_size);
    }
}
