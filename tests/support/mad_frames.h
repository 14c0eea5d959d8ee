// SPDX-License-Identifier: Zlib
// libmad's low-level decoder over a whole file in memory: the reference the
// MP3 tests and benchmarks hold the engine's decoding against.
#pragma once

#include <mad.h>

#include <cstdint>
#include <vector>

namespace support {

// c(x) of the frame converters: clamp to 28 fraction bits, then 16 bits.
inline int16_t mad_to16(mad_fixed_t x) {
    if (x < -(1 << 28)) x = -(1 << 28);
    if (x > (1 << 28) - 1) x = (1 << 28) - 1;
    return static_cast<int16_t>(x >> 13);
}

// Decodes and synthesises every frame of `data` (which ends in
// MAD_BUFFER_GUARD zero bytes) and hands each frame's PCM to `on_pcm`.
// Frames with a recoverable error are skipped; any other error ends it.
template <typename OnPcm>
void mad_decode_frames(const std::vector<unsigned char>& data, OnPcm on_pcm) {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, data.data(), data.size());
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        on_pcm(synth.pcm);
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
}

}  // namespace support
