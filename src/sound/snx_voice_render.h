// SPDX-License-Identifier: Zlib
// One voice of a mixing pass: the view of its slot the mixer works on, how
// its gains move during the pass (a fade, a smoothed change, a bus gain),
// and the paths that render it: the fused ones straight into the device
// buffer, the staged ones into the sound's own buffer.
#pragma once

#include <cstdint>

#include "snx.h"
#include "snx_ramp.h"

struct Sound;
struct SnxBusPass;
struct SnxMixPass;
struct SnxRoutines;

// What the mixer needs of a slot, read under its lock.
struct SnxSlotView {
    uint8_t* start;
    uint8_t* position;
    uint8_t* end;
    uint8_t* mixbuffer;
    int32_t loops;
    int32_t paused;
    int32_t muted;
    int32_t keep;
    int32_t callbackon;
    float speed;
    float volume;
    float pan;
    float leftgain;
    float rightgain;
    BufferCallback callback;
    uint32_t serial;
    uint32_t loops_serial;
    int32_t fraction;
    // The fade, and with smoothing the gains the last pass ended on; only
    // read when in use.
    int32_t fade_frames;   // still to go
    float fade_target;
    int32_t fade_stop;
    int32_t fade_curve;    // SNX_FADE_*
    int32_t fade_total;    // the fade's whole length, from `fade_from`
    float fade_from;
    int32_t fade_lag;      // frames of the fade that went by before this pass
    uint32_t volume_serial;
    int32_t bus;
    int32_t priority;
    bool remembered;  // applied_* below hold the last pass's gains
    bool applied_silent;
    float applied_volume;
    float applied_left;
    float applied_right;

    bool playing() const { return start && mixbuffer && loops > 0 && paused == 0; }
};

// How a voice's gains move during this pass. A fade, or with smoothing a
// change of volume or pan since the last pass, ramps them frame by frame;
// otherwise they are constant and the plain paths play the voice.
struct SnxGainPlan {
    bool active;
    double volume_from;    // the volume before the first frame
    double volume_step;    // added per frame over the first `volume_frames`
    int32_t volume_frames;
    float volume_end;      // the volume after them, and after the pass
    float own_end;         // volume_end without the buses' gains (what smoothing remembers)
    float stored_end;      // the slot's volume after the pass (what a fade moves)
    bool silent_after;     // a stopping fade ended: the frames after it are silent
    bool pan_moves;        // the pan gains go from *_from to *_end across the pass
    float left_from, right_from;
    float left_end, right_end;
    int32_t fade_left;     // frames of the fade still to go after the pass
    bool fade_ended;
};

// A gain ramp in 16.16 factors, stepped per frame in fixed point with 24
// more fraction bits: no rounding call per frame. Gains beyond +-65536,
// where every sample saturates anyway, are held there, so nothing overflows.
struct SnxFactorRamp {
    static constexpr int kFraction = 24;
    int64_t at;
    int64_t step;
    static int64_t fixed(double gain) {
        constexpr double limit = 65536.0;
        gain = gain > limit ? limit : (gain < -limit ? -limit : gain);  // NaN stays NaN: 0 below
        const double f = gain * 65536.0 * static_cast<double>(int64_t{1} << kFraction);
        return f == f ? static_cast<int64_t>(f) : 0;
    }
    SnxFactorRamp(double from, double to, int32_t frames)
        : at(fixed(from)), step(frames > 0 ? snx_quotient(fixed(to) - fixed(from), frames) : 0) {}
    // The factor of the next frame.
    int64_t next() {
        at += step;
        return (at + (int64_t{1} << (kFraction - 1))) >> kFraction;
    }
};

// The gains of a voice that no ramp moves in this pass.
constexpr SnxGainPlan snx_steady_gains{};

// The volume a fade from `from` to `to` along `curve` (SNX_FADE_*) has at
// `t` (0 ... 1) of its length.
double snx_fade_curve(int32_t curve, double from, double to, double t);

// How the gains move across the pass's `frames` frames (a fade, or a
// smoothed change). A linear fade steps by its slope; along a curve, or
// catching up, the volume goes in a straight line to the curve's value at
// the pass's end. `stored` is the volume the slot holds, which a fade moves; `law` the gain
// the pan law put into v.volume (1 for the linear law). Ramps are planned on
// the gains the voice is rendered with.
SnxGainPlan snx_plan_gains(const SnxSlotView& v, int32_t frames, float stored, double law);

// With smoothing, a pause, mute or stop fades the sound out over the pass's
// first `frames` frames from where the last pass left it, and a resume or
// unmute fades it in: a straight ramp of the volume, the pan held.
SnxGainPlan snx_short_ramp(const SnxSlotView& v, float stored, double from, double to, int32_t frames);

// The gains of the buses on a sound's way to the master on top of its own:
// a steady bus gain scales them; a moving one makes one straight ramp from
// the start gain (the voice's own times the buses' at the first frame) to
// the end gain over the longer of the two ramps.
void snx_fold_bus_gain(SnxSlotView& v, SnxGainPlan& g, const SnxBusPass& bus);

// Moves a sound on without output: muted, or beyond maxchannels.
void snx_advance_silent(SnxSlotView& v, const SnxRoutines& r, int32_t size);

// True when the pan stage runs: a pan routine and a stereo device.
bool snx_stereo_out(const SnxRoutines& r);
// True when this voice is panned at all.
bool snx_pans(const SnxSlotView& v, const SnxRoutines& r);

// The constant-power pan law: left cos a, right sin a with a = (pan + 1) pi / 4,
// so left^2 + right^2 = 1 at every pan (a centred sound is 3 dB down). Put in
// the linear law's terms for both paths: the louder channel's gain goes into
// the volume, and the pan stage scales the other one by their ratio.
// The law's two numbers for a pan are kept in the slot, so the cosine and
// sine are taken once per pan rather than once per pass.
double snx_apply_constant_power(SnxSlotView& v, Sound* s);

// The sound's next size bytes into its own buffer, at unit gain.
void snx_render_copy(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r);

// Called once the slot's lock is let go: the routine may take its time.
void snx_call_sound_callback(const SnxSlotView& v, const SnxMixPass& pass);

// The staged path: the sound rendered into its own buffer, then scaled and
// panned there (for its callback).
void snx_render_staged(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r);

// A voice whose gains move: rendered into its own buffer, then each frame
// scaled by its own volume and pan gains, with the staged path's rounding
// (volume first, then the pan gain of each channel).
void snx_render_ramped(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r, const SnxGainPlan& g);

// The fused path with moving gains: snx_render_ramped's factors frame by frame,
// in the ramp workers.
void snx_render_fused_ramped(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r, const SnxGainPlan& g);

// The fused path: read once from the wave, scaled, panned and added into the
// device buffer, with the staged path's factors.
void snx_render_fused(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r);
