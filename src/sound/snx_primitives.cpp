// SPDX-License-Identifier: Zlib
// The exported sample primitives and the sound forms they share with the
// mixer's voice path. The primitives that have vector workers call the set
// chosen at load (snx_workers.cpp); the plain twins are in
// snx_primitives_plain.cpp.
//
// Sound positions are handled as byte offsets from `start`, so a position
// that runs past either end never forms an out-of-range pointer before it is
// wrapped back into the wave.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives.h"
#include "snx.h"
#include "snx_primitives_plain.h"
#include "snx_ramp.h"
#include "snx_resample.h"
#include "snx_voice.h"
#include "snx_workers.h"

namespace {

// ---- play-position arithmetic shared by the COPY…/MOVE… forms ----

struct Voice {
    uint8_t* start;
    int64_t offset;  // byte offset of the play position from start
    int64_t length;  // bytes of whole frames in the wave
    int32_t loops;
    int32_t frame;   // 2 or 4
};

bool voice_begin(Voice& v, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t frame) {
    if (!start || !position || !*position || !end || !loops) return false;
    v.start = start;
    v.frame = frame;
    v.length = ((end - start) / frame) * frame;
    v.offset = ((*position - start) / frame) * frame;  // whole frames only, whatever the position
    v.loops = *loops;
    return true;
}

void voice_end(const Voice& v, uint8_t** position, int32_t* loops) {
    *position = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(v.start) + static_cast<uintptr_t>(v.offset));
    *loops = v.loops;
}

// Takes `wraps` passes off the loop count; false when that ends the sound.
bool voice_count_wraps(Voice& v, int64_t wraps) {
    if (v.loops <= wraps) {
        v.loops = 0;
        return false;
    }
    v.loops -= static_cast<int32_t>(wraps);
    return true;
}

// Forward by `bytes`; at the end the position wraps by its overshoot, one
// pass counted per traversal. False when the sound ended (position is then
// left past the end).
bool voice_forward(Voice& v, int64_t bytes) {
    v.offset += bytes;
    if (v.offset < v.length) return true;
    const int64_t over = v.offset - v.length;
    if (!voice_count_wraps(v, over / v.length + 1)) return false;
    v.offset = over % v.length;
    return true;
}

// Backward by `bytes`; the end is reached when the position falls below the
// wave's first frame, and it wraps to the same distance below the wave's end.
bool voice_backward(Voice& v, int64_t bytes) {
    v.offset -= bytes;
    if (v.offset >= 0) return true;
    const int64_t under = -v.offset;
    if (!voice_count_wraps(v, (under - 1) / v.length + 1)) return false;
    v.offset = v.length - ((under - 1) % v.length + 1);
    return true;
}

// The offset must lie inside the wave for the first read; a sound whose
// position or wave is broken ends silently instead of reading outside it.
bool voice_readable(Voice& v) {
    if (v.length > 0 && v.offset >= 0 && v.offset < v.length && v.loops > 0) return true;
    v.loops = 0;
    return false;
}

int64_t slice_step(float speed) {
    double s = std::fabs(static_cast<double>(speed));
    if (s > 16777216.0) s = 16777216.0;
    return static_cast<int64_t>(std::nearbyint(65536.0 * s));
}

// Where the played frames go. Each sink takes runs of frames at output frame
// index i: a stretch of the wave read forwards, one read backwards, a 16.16
// stepped stretch, one frame held, or silence after the sound ended.
template <int32_t Frame>
struct NullSink {
    static constexpr bool writes = false;
    void forward(int64_t, const uint8_t*, int64_t) {}
    void reverse(int64_t, const uint8_t*, int64_t) {}
    void slice(int64_t, const uint8_t*, int64_t, int64_t, int64_t, bool) {}
    void resample(int64_t, const uint8_t*, int64_t, int64_t, int64_t, bool, int32_t) {}
    void hold(int64_t, const uint8_t*, int64_t) {}
    void silence(int64_t, int64_t) {}
};

inline void slice_plain(uint8_t* out, const uint8_t* at, int64_t acc, int64_t step, int64_t count, bool forward,
                        int32_t frame) {
    for (int64_t k = 0; k < count; ++k, acc += step) {
        const int64_t moved = (acc >> 16) * frame;
        std::memcpy(out + k * frame, forward ? at + moved : at - moved, static_cast<size_t>(frame));
    }
}

// Writes the frames into a buffer: the COPY... primitives.
template <int32_t Frame>
struct BufferSink {
    static constexpr bool writes = true;
    uint8_t* d;
    void forward(int64_t i, const uint8_t* src, int64_t count) {
        std::memcpy(d + i * Frame, src, static_cast<size_t>(count * Frame));
    }
    void reverse(int64_t i, const uint8_t* last, int64_t count) {
        (Frame == 4 ? snx_primitive_table.reverse32 : snx_primitive_table.reverse16)(d + i * Frame, last, count);
    }
    void slice(int64_t i, const uint8_t* at, int64_t acc, int64_t step, int64_t count, bool forward) {
        if (Frame == 4)
            snx_primitive_table.slice32(d + i * Frame, at, acc, step, count, forward ? 1 : 0);
        else
            slice_plain(d + i * Frame, at, acc, step, count, forward, Frame);
    }
    void resample(int64_t i, const uint8_t* at, int64_t acc, int64_t step, int64_t count, bool forward,
                  int32_t mode) {
        SnxResampleWorker worker;
        if (Frame == 4)
            worker = mode == snx_mode_cubic ? snx_primitive_table.cubic32 : snx_primitive_table.linear32;
        else
            worker = mode == snx_mode_cubic ? snx_cubic_plain<2> : snx_linear_plain<2>;
        worker(d + i * Frame, at, acc, step, count, forward ? 1 : 0);
    }
    void hold(int64_t i, const uint8_t* frame, int64_t count) {
        for (int64_t k = 0; k < count; ++k) std::memcpy(d + (i + k) * Frame, frame, Frame);
    }
    void silence(int64_t i, int64_t count) { std::memset(d + i * Frame, 0, static_cast<size_t>(count) * Frame); }
};

// Adds the frames, scaled and panned, into an accumulator: the fused voice
// path, with fixed gains or, given `ramp`, gains that move frame by frame.
// Stretches the wave holds as they are are added straight from it; the
// others are built a small block at a time in a scratch buffer that stays in
// the first-level cache. Silence adds nothing.
template <int32_t Frame>
struct AddSink {
    static constexpr bool writes = true;
    static constexpr int64_t block = 2048;  // frames per scratch block
    uint8_t* acc;
    SnxVoiceGains gains;
    SnxVoiceAddWorker add;
    const SnxVoiceRamp* ramp = nullptr;
    alignas(64) uint8_t scratch[block * Frame];  // left uninitialised: every block is written before it is read

    AddSink(uint8_t* a, const SnxVoiceGains& g, SnxVoiceAddWorker w) : acc(a), gains(g), add(w) {}

    void put(int64_t i, const uint8_t* src, int64_t count) {
        if (ramp) return put_ramped(i, src, count);
        add(acc + i * Frame, src, gains.volume, gains.pan, gains.pan_lane, static_cast<int32_t>(count * Frame));
    }
    void put_ramped(int64_t i, const uint8_t* src, int64_t count) {
        const int64_t moving = std::clamp<int64_t>(ramp->until - i, 0, count);
        auto run = [&](const SnxRampGains& g, int64_t at, int64_t frames) {
            if (frames <= 0) return;
            uint8_t* a = acc + at * Frame;
            const uint8_t* s = src + (at - i) * Frame;
            if constexpr (Frame == 4)
                snx_primitive_table.voice_ramp(a, s, g, at, static_cast<int32_t>(frames));
            else
                snx_voice_ramp_mono(a, s, g.volume, at, static_cast<int32_t>(frames));
        };
        run(ramp->moving, i, moving);
        run(ramp->after, i + moving, count - moving);
    }
    void forward(int64_t i, const uint8_t* src, int64_t count) { put(i, src, count); }
    void reverse(int64_t i, const uint8_t* last, int64_t count) {
        BufferSink<Frame> out{scratch};
        for (int64_t k = 0; k < count; k += block) {
            const int64_t n = std::min(block, count - k);
            out.reverse(0, last - k * Frame, n);
            put(i + k, scratch, n);
        }
    }
    void slice(int64_t i, const uint8_t* at, int64_t pos, int64_t step, int64_t count, bool forward) {
        BufferSink<Frame> out{scratch};
        for (int64_t k = 0; k < count; k += block) {
            const int64_t n = std::min(block, count - k);
            const int64_t p = pos + k * step;
            const int64_t moved = (p >> 16) * Frame;
            out.slice(0, forward ? at + moved : at - moved, p & 0xFFFF, step, n, forward);
            put(i + k, scratch, n);
        }
    }
    void resample(int64_t i, const uint8_t* at, int64_t pos, int64_t step, int64_t count, bool forward,
                  int32_t mode) {
        BufferSink<Frame> out{scratch};
        for (int64_t k = 0; k < count; k += block) {
            const int64_t n = std::min(block, count - k);
            const int64_t p = pos + k * step;
            const int64_t moved = (p >> 16) * Frame;
            out.resample(0, forward ? at + moved : at - moved, p & 0xFFFF, step, n, forward, mode);
            put(i + k, scratch, n);
        }
    }
    void hold(int64_t i, const uint8_t* frame, int64_t count) {
        BufferSink<Frame> out{scratch};
        out.hold(0, frame, std::min(block, count));
        for (int64_t k = 0; k < count; k += block) put(i + k, scratch, std::min(block, count - k));
    }
    void silence(int64_t, int64_t) {}
};

// One run of stepped frames read with an interpolating resampler (`Mode`
// linear or cubic), all of whose positions lie inside the wave; `acc` is
// below one frame. Frames whose taps all lie inside go to the sink's worker;
// the few near the wave's ends are made here, one by one: a tap past the end
// in the direction of play is the wave's first frame again while another pass
// follows and silence beyond the last pass, and a tap before the first frame
// is the wave's last frame.
template <bool Forward, int32_t Frame, int32_t Mode, typename Sink>
void resampled_run(Sink& sink, const Voice& v, int64_t i, int64_t acc, int64_t step, int64_t run) {
    constexpr int64_t ahead = Mode == snx_mode_cubic ? 2 : 1;
    const int64_t frames_in = v.length / Frame;
    const int64_t current = v.offset / Frame;
    const int64_t room = Forward ? frames_in - current : current + 1;
    const int64_t behind = Forward ? current : frames_in - 1 - current;
    int64_t head = 0;
    if (Mode == snx_mode_cubic && behind == 0) head = std::min<int64_t>(run, (65535 - acc) / step + 1);
    int64_t body_end = room > ahead ? std::min<int64_t>(run, (((room - ahead) << 16) - 1 - acc) / step + 1) : 0;
    body_end = std::max(body_end, head);
    auto edge = [&](int64_t j) {
        const int64_t q = acc + j * step;
        const int64_t rel = q >> 16;
        auto tap = [&](int64_t d, int32_t c) -> int32_t {
            int64_t f = Forward ? current + rel + d : current - rel - d;
            if (f < 0 || f >= frames_in) {
                // Ahead: silent once it lies beyond the passes still to play.
                const int64_t beyond = Forward ? f - frames_in : -1 - f;
                if (d > 0 && beyond / frames_in + 1 >= v.loops) return 0;
                f = (f % frames_in + frames_in) % frames_in;
            }
            return snx_load16(v.start + f * Frame + c);
        };
        uint8_t frame[Frame];
        for (int32_t c = 0; c < Frame; c += 2) {
            int16_t value;
            if constexpr (Mode == snx_mode_cubic)
                value = snx_cubic(tap(-1, c), tap(0, c), tap(1, c), tap(2, c), snx_cubic_weights(snx_fraction14(q)));
            else
                value = snx_lerp(tap(0, c), tap(1, c), snx_fraction15(q));
            snx_store16(frame + c, value);
        }
        sink.forward(i + j, frame, 1);
    };
    for (int64_t j = 0; j < head; ++j) edge(j);
    if (body_end > head)
        sink.resample(i + head, v.start + v.offset, acc + head * step, step, body_end - head, Forward, Mode);
    for (int64_t j = body_end; j < run; ++j) edge(j);
}

// One engine for every sound form: the sink takes the frames (or nothing),
// Forward = direction, Slice = 16.16 stepping (else one frame per output
// frame), Frame = bytes, Mode = how stepped frames are read (nearest, or
// interpolated by resampled_run). `fraction`, when given, is the stepped
// position's fraction of a frame (16 bits) to start at and the one left at
// the end, so that a sound read across passes moves exactly at its speed;
// without it each call starts at a whole frame.
template <bool Forward, bool Slice, int32_t Frame, int32_t Mode = snx_mode_nearest, typename Sink>
void play(Sink& sink, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed, int32_t n,
          int32_t* fraction = nullptr) {
    constexpr bool Out = Sink::writes;
    Voice v;
    if (!voice_begin(v, start, position, end, loops, Frame)) return;
    const int32_t frames = n / Frame;
    int32_t i = 0;
    if (voice_readable(v)) {
        const int64_t step = Slice ? slice_step(speed) : 65536;
        if (step == 0) {
            // Below 1/131072 of the recorded speed the position never moves.
            if (Out) sink.hold(0, v.start + v.offset, frames);
            i = frames;
        } else if (step == 65536) {
            // One frame per output frame: whole runs up to the wave's end
            // (or start) at a time; the loop and wrap rules are the same.
            while (i < frames) {
                const int64_t room = Forward ? (v.length - v.offset) / Frame : v.offset / Frame + 1;
                const int64_t run = std::min<int64_t>(room, frames - i);
                if (Out) {
                    if (Forward)
                        sink.forward(i, v.start + v.offset, run);
                    else
                        sink.reverse(i, v.start + v.offset, run);
                }
                i += static_cast<int32_t>(run);
                const bool going = Forward ? voice_forward(v, run * Frame) : voice_backward(v, run * Frame);
                if (!going) break;
            }
        } else {
            // Runs of frames whose positions all lie inside the wave, so the
            // inner loop needs no end test: after writing j frames the
            // position has moved (acc + j * step) >> 16 frames, and it stays
            // inside while that is below `room`.
            int64_t acc = fraction ? (*fraction & 0xFFFF) : 0;
            bool going = true;
            while (i < frames) {
                const int64_t room = Forward ? (v.length - v.offset) / Frame : v.offset / Frame + 1;
                const int64_t inside = ((room << 16) - 1 - acc) / step + 1;
                const int64_t run = std::min<int64_t>(inside, frames - i);
                if (Out) {
                    if constexpr (Mode == snx_mode_nearest)
                        sink.slice(i, v.start + v.offset, acc, step, run, Forward);
                    else
                        resampled_run<Forward, Frame, Mode>(sink, v, i, acc, step, run);
                }
                i += static_cast<int32_t>(run);
                const int64_t total = acc + run * step;
                acc = total & 0xFFFF;
                going = Forward ? voice_forward(v, (total >> 16) * Frame) : voice_backward(v, (total >> 16) * Frame);
                if (!going) break;
            }
            if (fraction) *fraction = going ? static_cast<int32_t>(acc) : 0;
        }
    }
    if (Out && i < frames) sink.silence(i, frames - i);
    voice_end(v, position, loops);
}

template <bool Forward, bool Slice, int32_t Frame>
void copy_form(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed, int32_t n) {
    if (!dst) return;
    BufferSink<Frame> sink{static_cast<uint8_t*>(dst)};
    play<Forward, Slice, Frame>(sink, start, position, end, loops, speed, n);
}

template <bool Forward, bool Slice, int32_t Frame>
void move_form(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed, int32_t n) {
    NullSink<Frame> sink;
    play<Forward, Slice, Frame>(sink, start, position, end, loops, speed, n);
}

// A sound form at any speed: one frame per output frame at speed 1, stepped
// (and read by `Mode`) otherwise.
template <int32_t Frame, int32_t Mode, typename Sink>
void play_at_speed(Sink& sink, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                   int32_t* fraction, int32_t n) {
    if (speed == 1.0f)
        play<true, false, Frame>(sink, start, position, end, loops, speed, n);
    else if (speed > 0.0f)
        play<true, true, Frame, Mode>(sink, start, position, end, loops, speed, n, fraction);
    else if (speed < 0.0f)
        play<false, true, Frame, Mode>(sink, start, position, end, loops, speed, n, fraction);
}

// Nearest keeps no fraction between calls: its positions are the copy
// primitives' own.
template <int32_t Frame, typename Sink>
void play_in_mode(Sink& sink, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                  int32_t mode, int32_t* fraction, int32_t n) {
    if (mode == snx_mode_linear)
        play_at_speed<Frame, snx_mode_linear>(sink, start, position, end, loops, speed, fraction, n);
    else if (mode == snx_mode_cubic)
        play_at_speed<Frame, snx_mode_cubic>(sink, start, position, end, loops, speed, fraction, n);
    else
        play_at_speed<Frame, snx_mode_nearest>(sink, start, position, end, loops, speed, nullptr, n);
}

template <int32_t Frame>
void voice_add_form(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                    const SnxVoiceGains& gains, int32_t mode, int32_t* fraction, int32_t n) {
    AddSink<Frame> sink(acc, gains, snx_primitive_table.voice_add);
    play_in_mode<Frame>(sink, start, position, end, loops, speed, mode, fraction, n);
}

template <int32_t Frame>
void voice_ramp_form(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                     const SnxVoiceRamp& ramp, int32_t mode, int32_t* fraction, int32_t n) {
    AddSink<Frame> sink(acc, SnxVoiceGains{65536, 65536, -1}, snx_primitive_table.voice_add);
    sink.ramp = &ramp;
    play_in_mode<Frame>(sink, start, position, end, loops, speed, mode, fraction, n);
}

}  // namespace

extern "C" {

SNX_API void ZERO(void* dst, int32_t n) {
    if (n > 1 && dst) std::memset(dst, 0, static_cast<size_t>(n));
}

SNX_API void ZEROBUFFER(uint8_t* start, uint8_t** position, uint8_t* end, int32_t n) {
    if (n <= 0 || !start || !position || !*position) return;
    uint8_t* p = *position;
    for (int32_t i = 0; i < n; ++i) {
        *p++ = 0;
        if (p >= end) p = start;
    }
    *position = p;
}

SNX_API void COPY(void* dst, const void* src, int32_t n) {
    if (n > 1 && dst && src) snx_primitive_table.copy(dst, src, n);
}

SNX_API void MIX16(void* dst, const void* a, const void* b, int32_t n) {
    if (n > 1 && (n & 1) == 0 && dst && a && b) snx_primitive_table.mix16(dst, a, b, n);
}

SNX_API void SCALE16(void* dst, const void* src, float volume, int32_t n) {
    if (n > 1 && (n & 1) == 0 && dst && src) snx_primitive_table.scale16(dst, src, snx_scale_factor(volume), n);
}

SNX_API void PAN16(void* dst, const void* src, float left, float right, int32_t n) {
    if (n < 4 || (n & 3) != 0 || !dst || !src || (left != 1.0f && right != 1.0f)) return;
    // The channel at 1.0 is copied, the other one scaled.
    const bool scale_right = left == 1.0f;
    snx_primitive_table.pan16(dst, src, snx_scale_factor(scale_right ? right : left), scale_right ? 1 : 0, n);
}

SNX_API void COPYRIGHT16(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n) {
    if (n >= 2) copy_form<true, false, 2>(dst, start, position, end, loops, 1.0f, n);
}

SNX_API void COPYRIGHT32(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n) {
    if (n >= 4) copy_form<true, false, 4>(dst, start, position, end, loops, 1.0f, n);
}

SNX_API void MOVERIGHT16(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n) {
    if (n > 1 && (n & 1) == 0) move_form<true, false, 2>(start, position, end, loops, 1.0f, n);
}

SNX_API void MOVERIGHT32(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n) {
    if (n > 1 && (n & 3) == 0) move_form<true, false, 4>(start, position, end, loops, 1.0f, n);
}

SNX_API void COPYSLICERIGHT16(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                              float speed, int32_t n) {
    if (n > 1 && (n & 1) == 0 && speed > 0.0f) copy_form<true, true, 2>(dst, start, position, end, loops, speed, n);
}

SNX_API void COPYSLICERIGHT32(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                              float speed, int32_t n) {
    if (n > 3 && (n & 3) == 0 && speed > 0.0f) copy_form<true, true, 4>(dst, start, position, end, loops, speed, n);
}

SNX_API void COPYSLICELEFT16(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                             float speed, int32_t n) {
    if (n > 1 && (n & 1) == 0 && speed < 0.0f) copy_form<false, true, 2>(dst, start, position, end, loops, speed, n);
}

SNX_API void COPYSLICELEFT32(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                             float speed, int32_t n) {
    if (n > 3 && (n & 3) == 0 && speed < 0.0f) copy_form<false, true, 4>(dst, start, position, end, loops, speed, n);
}

SNX_API void MOVESLICERIGHT16(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                              int32_t n) {
    if (n > 1 && (n & 1) == 0 && speed > 0.0f)
        move_form<true, true, 2>(start, position, end, loops, speed, n);
}

SNX_API void MOVESLICERIGHT32(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                              int32_t n) {
    if (n > 3 && (n & 3) == 0 && speed > 0.0f)
        move_form<true, true, 4>(start, position, end, loops, speed, n);
}

SNX_API void MOVESLICELEFT16(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                             int32_t n) {
    if (n > 1 && (n & 1) == 0 && speed < 0.0f)
        move_form<false, true, 2>(start, position, end, loops, speed, n);
}

SNX_API void MOVESLICELEFT32(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                             int32_t n) {
    if (n > 3 && (n & 3) == 0 && speed < 0.0f)
        move_form<false, true, 4>(start, position, end, loops, speed, n);
}

SNX_API void COPYMP3FRAME(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, int32_t n) {
    if (n < 4 || !start || !position || !*position || !end || !src) return;
    uint8_t* p = *position;
    const auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < n / 4; ++i) {
        std::memcpy(p, s + 4 * i, 4);
        p += 4;
        if (p >= end) p = start;
    }
    *position = p;
}

namespace {

void copy_slice_mp3(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed, int32_t n,
                    int32_t unit) {
    if (!start || !position || !*position || !end || !src || std::isnan(speed)) return;
    double sp = static_cast<double>(speed);
    if (sp > 16777216.0) sp = 16777216.0;
    const int64_t step = static_cast<int64_t>(std::nearbyint(65536.0 * sp));
    const auto* s = static_cast<const uint8_t*>(src);
    uint8_t* p = *position;
    uint8_t v[4];
    std::memcpy(v, s, static_cast<size_t>(unit));
    int64_t acc = 0;
    const int32_t units = n / unit;
    for (int32_t i = 0; i < units; ++i) {
        std::memcpy(p, v, static_cast<size_t>(unit));
        p += unit;
        if (p >= end) p = start;
        if (i + 1 == units) break;  // no read past the source for a unit that is never written
        acc += step;
        const int64_t a = acc >> 16;
        acc &= 0xFFFF;
        if (a > 0) {
            s += a * unit;
            std::memcpy(v, s, static_cast<size_t>(unit));
        }
    }
    *position = p;
}

inline int16_t mp3_sample(int32_t x) {
    constexpr int32_t lo = -(1 << 28), hi = (1 << 28) - 1;
    return static_cast<int16_t>((x < lo ? lo : (x > hi ? hi : x)) >> 13);
}

}  // namespace

SNX_API void COPYSLICEMP3FRAME16(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed,
                                 int32_t n) {
    if (n >= 2) copy_slice_mp3(start, position, end, src, speed, n, 2);
}

SNX_API void COPYSLICEMP3FRAME32(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed,
                                 int32_t n) {
    if (n >= 4) copy_slice_mp3(start, position, end, src, speed, n, 4);
}

SNX_API void SCALEMP3FRAME_22_16(void* dst, const int32_t* left, const int32_t* right, int32_t count) {
    if (count < 1 || !dst || !left || !right) return;
    auto* d = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i) {
        snx_store16(d + 4 * i, mp3_sample(left[i]));
        snx_store16(d + 4 * i + 2, mp3_sample(right[i]));
    }
}

SNX_API void SCALEMP3FRAME_21_16(void* dst, const int32_t* left, const int32_t* right, int32_t count) {
    if (count < 1 || !dst || !left || !right) return;
    auto* d = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i)
        snx_store16(d + 2 * i, static_cast<int16_t>((int32_t{mp3_sample(left[i])} + mp3_sample(right[i])) >> 2));
}

SNX_API void SCALEMP3FRAME_12_16(void* dst, const int32_t* src, int32_t count) {
    if (count < 1 || !dst || !src) return;
    auto* d = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i) {
        const int16_t v = mp3_sample(src[i]);
        snx_store16(d + 4 * i, v);
        snx_store16(d + 4 * i + 2, v);
    }
}

SNX_API void SCALEMP3FRAME_11_16(void* dst, const int32_t* src, int32_t count) {
    if (count < 1 || !dst || !src) return;
    auto* d = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; ++i) snx_store16(d + 2 * i, mp3_sample(src[i]));
}

}  // extern "C"

void snx_voice_add(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                   int32_t frame, const SnxVoiceGains& gains, int32_t mode, int32_t* fraction, int32_t n) {
    if (!acc || n < frame) return;
    if (frame == 4)
        voice_add_form<4>(acc, start, position, end, loops, speed, gains, mode, fraction, n);
    else
        voice_add_form<2>(acc, start, position, end, loops, speed, gains, mode, fraction, n);
}

void snx_voice_ramp_add(uint8_t* acc, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                        int32_t frame, const SnxVoiceRamp& ramp, int32_t mode, int32_t* fraction, int32_t n) {
    if (!acc || n < frame) return;
    if (frame == 4)
        voice_ramp_form<4>(acc, start, position, end, loops, speed, ramp, mode, fraction, n);
    else
        voice_ramp_form<2>(acc, start, position, end, loops, speed, ramp, mode, fraction, n);
}

void snx_copy_resampled(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                        int32_t frame, int32_t mode, int32_t* fraction, int32_t n) {
    if (!dst || n < frame || (n % frame) != 0 || speed == 0.0f || std::isnan(speed)) return;
    if (frame == 4) {
        BufferSink<4> sink{static_cast<uint8_t*>(dst)};
        play_in_mode<4>(sink, start, position, end, loops, speed, mode, fraction, n);
    } else {
        BufferSink<2> sink{static_cast<uint8_t*>(dst)};
        play_in_mode<2>(sink, start, position, end, loops, speed, mode, fraction, n);
    }
}
