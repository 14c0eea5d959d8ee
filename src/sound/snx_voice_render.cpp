// SPDX-License-Identifier: Zlib
// Gain planning and rendering of one voice (see snx_voice_render.h).
#include "snx_voice_render.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "snx_atomic.h"
#include "snx_buses.h"
#include "snx_engine.h"
#include "snx_mixer.h"
#include "snx_primitives_plain.h"
#include "snx_ramp.h"
#include "snx_resample.h"
#include "snx_routines.h"
#include "snx_sounds.h"
#include "snx_voice.h"

// Volume movement has three sources, tried in order: a curved or late fade, a linear fade, then
// smoothing towards a changed volume, so a running fade hides a volume change. Pan movement is
// tested apart from them and can join any. With none, the plan stays inactive but still holds the
// end gains.
SnxGainPlan snx_plan_gains(const SnxSlotView& v, int32_t frames, float stored, double law) {
    SnxGainPlan g{};
    g.left_end = v.leftgain;
    g.right_end = v.rightgain;
    g.volume_end = v.volume;
    g.stored_end = stored;
    if (v.fade_frames > 0 && (v.fade_curve != SNX_FADE_LINEAR || v.fade_lag > 0)) {
        // Clamping the lag keeps the frames left from going negative. With fade_total 1000,
        // fade_frames 600, a lag of 100 and a 256-frame pass, 500 are left, 256 run now and 244
        // stay, so the curve is read at 1 - 0.244 = 0.756.
        const int32_t left = v.fade_frames - std::min(v.fade_lag, v.fade_frames);
        const int32_t n = std::min(left, frames);
        const int32_t after = left - n;
        const double end = snx_fade_curve(v.fade_curve, v.fade_from, v.fade_target,
                                          1.0 - static_cast<double>(after) / v.fade_total);
        g.active = true;
        g.volume_from = stored * law;
        // When the lag has used up the whole fade, n is 0: there is no ramp to divide by, and the
        // renderers hold volume_end from the first frame.
        g.volume_step = n > 0 ? (end - stored) / n * law : 0.0;
        g.volume_frames = n;
        g.fade_left = after;
        g.fade_ended = after == 0;
        // An ended fade takes the target itself rather than the computed value, so no rounding
        // error stays in the slot's volume.
        g.stored_end = g.fade_ended ? v.fade_target : static_cast<float>(end);
        g.volume_end = static_cast<float>(g.stored_end * law);
        g.silent_after = g.fade_ended && v.fade_stop != 0;
    } else if (v.fade_frames > 0) {
        const int32_t n = v.fade_frames < frames ? v.fade_frames : frames;
        // The slope is taken over all the frames still to go, not just this pass. From 0 to 1 with
        // 1000 frames left it is 0.001; a 256-frame pass ends at 0.256 with 744 to go, which gives
        // the same slope next time.
        const double step = (static_cast<double>(v.fade_target) - stored) / v.fade_frames;
        g.active = true;
        g.volume_from = stored * law;
        g.volume_step = step * law;
        g.volume_frames = n;
        g.fade_left = v.fade_frames - n;
        g.fade_ended = g.fade_left == 0;
        g.stored_end = g.fade_ended ? v.fade_target : static_cast<float>(stored + step * n);
        g.volume_end = static_cast<float>(g.stored_end * law);
        g.silent_after = g.fade_ended && v.fade_stop != 0;
    } else if (v.remembered && v.applied_volume != v.volume) {
        // No law factor here: v.volume already contains it, unlike `stored`. The slot's own volume
        // does not move, so stored_end stays as set above. `frames` divides and must be above 0.
        g.active = true;
        g.volume_from = v.applied_volume;
        g.volume_step = (static_cast<double>(v.volume) - v.applied_volume) / frames;
        g.volume_frames = frames;
    }
    // When only the pan moves, volume_frames stays 0 and the volume is held at volume_end for the
    // whole pass.
    if (v.remembered && (v.applied_left != v.leftgain || v.applied_right != v.rightgain)) {
        g.active = true;
        g.pan_moves = true;
        g.left_from = v.applied_left;
        g.right_from = v.applied_right;
    }
    // Taken before snx_fold_bus_gain multiplies volume_end, so smoothing does not count a bus gain
    // twice.
    g.own_end = g.volume_end;
    return g;
}

// `frames` divides and must be above 0. From 0.8 to 0 over 64 frames the step is -0.0125, and the
// exact 0 at the end marks the rest of the pass silent.
SnxGainPlan snx_short_ramp(const SnxSlotView& v, float stored, double from, double to, int32_t frames) {
    SnxGainPlan g{};
    g.active = true;
    g.volume_from = from;
    g.volume_frames = frames;
    g.volume_step = (to - from) / frames;
    g.volume_end = static_cast<float>(to);
    g.own_end = g.volume_end;
    g.silent_after = to == 0.0;
    g.stored_end = stored;
    g.left_end = v.leftgain;
    g.right_end = v.rightgain;
    return g;
}

// own_end and stored_end of an active plan are left alone, since they describe the voice without
// its buses.
void snx_fold_bus_gain(SnxSlotView& v, SnxGainPlan& g, const SnxBusPass& bus) {
    if (!bus.moves()) {
        const double b = bus.gain_to;
        if (b == 1.0) return;
        if (g.active) {
            g.volume_from *= b;
            g.volume_step *= b;
            g.volume_end = static_cast<float>(g.volume_end * b);
        }
        // The plain paths read v.volume and not the plan, so it is scaled whether or not a plan is
        // active.
        v.volume = static_cast<float>(v.volume * b);
        return;
    }
    // An active plan may have no volume ramp, as when only the pan moves; its volume_from is then
    // not set to a useful start, and v.volume is used.
    const double from = (g.active && g.volume_frames > 0 ? g.volume_from : v.volume) * bus.gain_from;
    const double own_end = g.active ? g.volume_end : v.volume;
    // n divides below, so a moving bus needs frames above 0 when the voice has no ramp. A steady
    // voice at 0.5 under a bus going from 1.0 to 0.5 in 100 frames runs from 0.5 to 0.25 in steps
    // of -0.0025.
    const int32_t n = std::max(g.active ? g.volume_frames : 0, bus.frames);
    // An inactive plan may be all zeros, like snx_steady_gains. Without these ends, making it
    // active would silence a panned voice.
    if (!g.active) {
        g.left_end = v.leftgain;
        g.right_end = v.rightgain;
        g.stored_end = v.volume;
        g.own_end = v.volume;
    }
    g.active = true;
    g.volume_from = from;
    g.volume_end = static_cast<float>(own_end * bus.gain_to);
    g.volume_step = (g.volume_end - from) / n;
    g.volume_frames = n;
    v.volume = g.volume_end;
}

void snx_advance_silent(SnxSlotView& v, const SnxRoutines& r, int32_t size) {
    // The move routines take no fraction, so the sound goes on from a whole frame.
    v.fraction = 0;
    if (v.speed == 1.0f)
        r.move_right(v.start, &v.position, v.end, &v.loops, size);
    else if (v.speed > 0.0f)
        r.move_slice_right(v.start, &v.position, v.end, &v.loops, v.speed, size);
    else
        r.move_slice_left(v.start, &v.position, v.end, &v.loops, v.speed, size);
}

bool snx_stereo_out(const SnxRoutines& r) { return r.pan && snx_engine.device_channels.load(snx_relaxed) == 2; }

bool snx_pans(const SnxSlotView& v, const SnxRoutines& r) { return snx_stereo_out(r) && v.pan != 0.0f; }

// Multiplies v.volume in place, so it must run once per view and before snx_plan_gains, which
// takes the returned gain as `law`. At pan 0.5 the cosine is 0.3827 and the sine 0.9239: the
// volume is scaled by 0.9239, leftgain is 0.4142 and rightgain 1.
double snx_apply_constant_power(SnxSlotView& v, Sound* s) {
    if (!s->law_known || s->law_pan != v.pan) {
        const double a = (static_cast<double>(v.pan) + 1.0) * (M_PI / 4.0);
        const double left = std::cos(a), right = std::sin(a);
        s->law_louder = std::max(left, right);
        // For pans from -1 to 1 the louder gain is at least 0.7071, so the division is sound.
        s->law_ratio = static_cast<float>(std::min(left, right) / s->law_louder);
        s->law_left = left >= right;
        s->law_pan = v.pan;
        s->law_known = true;
    }
    const double louder = s->law_louder;
    const float ratio = s->law_ratio;
    v.volume = static_cast<float>(static_cast<double>(v.volume) * louder);
    v.leftgain = s->law_left ? 1.0f : ratio;
    v.rightgain = s->law_left ? ratio : 1.0f;
    // At the centre both channels are equal and the volume carries the whole law; a zero pan makes
    // snx_pans skip the pan stage.
    if (ratio == 1.0f) v.pan = 0.0f;
    return louder;
}

// Speed 1 takes the plain copy whatever the resampler. Position and loops advance in the view, so
// one pass must call this once.
void snx_render_copy(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r) {
    const int32_t size = pass.size;
    if (v.speed == 1.0f)
        r.copy_right(v.mixbuffer, v.start, &v.position, v.end, &v.loops, size);
    else if (pass.resampler != snx_mode_nearest)
        snx_copy_resampled(v.mixbuffer, v.start, &v.position, v.end, &v.loops, v.speed, pass.frame, pass.resampler,
                           &v.fraction, size);
    else if (v.speed > 0.0f)
        r.copy_slice_right(v.mixbuffer, v.start, &v.position, v.end, &v.loops, v.speed, size);
    else
        r.copy_slice_left(v.mixbuffer, v.start, &v.position, v.end, &v.loops, v.speed, size);
}

// The routine gets the mix buffer itself and can change the samples in place, so a staged path
// must have filled it first.
void snx_call_sound_callback(const SnxSlotView& v, const SnxMixPass& pass) {
    if (v.callback && v.callbackon == 1)
        v.callback(reinterpret_cast<int16_t*>(v.mixbuffer), pass.channels, pass.frames);
}

void snx_render_staged(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r) {
    const int32_t size = pass.size;
    snx_render_copy(v, pass, r);
    if (v.volume != 1.0f) r.scale(v.mixbuffer, v.mixbuffer, v.volume, size);
    if (snx_pans(v, r)) r.pan(v.mixbuffer, v.mixbuffer, v.leftgain, v.rightgain, size);
}

void snx_render_ramped(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r, const SnxGainPlan& g) {
    snx_render_copy(v, pass, r);
    const int32_t channels = pass.frame / 2;
    const int32_t frames = pass.size / pass.frame;
    // A pan that has just returned to the centre reads 0 while its gains still travel there, so
    // pan_moves keeps the stage on.
    const bool panned = channels == 2 && snx_stereo_out(r) && (g.pan_moves || v.pan != 0.0f);
    const int64_t volume_end = g.silent_after ? 0 : snx_scale_factor(g.volume_end);
    SnxFactorRamp volume(g.volume_from, g.volume_from + g.volume_step * g.volume_frames, g.volume_frames);
    SnxFactorRamp left_gain(g.pan_moves ? g.left_from : g.left_end, g.left_end, frames);
    SnxFactorRamp right_gain(g.pan_moves ? g.right_from : g.right_end, g.right_end, frames);
    const int64_t left_end = snx_scale_factor(g.left_end), right_end = snx_scale_factor(g.right_end);
    uint8_t* p = v.mixbuffer;
    for (int32_t k = 0; k < frames; ++k, p += pass.frame) {
        // next() steps before it returns: a ramp from 0 to 1 over 4 frames gives 16384, 32768,
        // 49152 and 65536, reaching its end on its last frame.
        const int64_t f = k < g.volume_frames ? volume.next() : volume_end;
        int16_t left = snx_scale_sample(snx_load16(p), f);
        if (channels == 1) {
            snx_store16(p, left);
            continue;
        }
        int16_t right = snx_scale_sample(snx_load16(p + 2), f);
        if (panned) {
            const int64_t lf = g.pan_moves ? left_gain.next() : left_end;
            const int64_t rf = g.pan_moves ? right_gain.next() : right_end;
            left = snx_scale_sample(left, lf);
            right = snx_scale_sample(right, rf);
        }
        snx_store16(p, left);
        snx_store16(p + 2, right);
    }
    // A last part frame (the staged path takes any size) at the final gain.
    for (uint8_t* q = p; q + 2 <= v.mixbuffer + pass.size; q += 2)
        snx_store16(q, snx_scale_sample(snx_load16(q), volume_end));
}

void snx_render_fused_ramped(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r, const SnxGainPlan& g) {
    const int32_t frames = pass.size / pass.frame;
    SnxVoiceRamp ramp{};
    // Only the start and step are taken from this ramp; the stepping is left to
    // snx_voice_ramp_add.
    const SnxFactorRamp volume(g.volume_from, g.volume_from + g.volume_step * g.volume_frames, g.volume_frames);
    ramp.moving.volume = {volume.at, volume.step};
    ramp.after.volume = snx_held_ramp(g.silent_after ? 0 : snx_scale_factor(g.volume_end));
    ramp.until = g.volume_frames;
    SnxRampGains pan{};
    pan.pan_mode = SnxRampGains::kNoPan;
    if (snx_stereo_out(r) && (g.pan_moves || v.pan != 0.0f)) {
        const int64_t left = snx_scale_factor(g.left_end), right = snx_scale_factor(g.right_end);
        if (g.pan_moves) {
            const SnxFactorRamp l(g.left_from, g.left_end, frames), rr(g.right_from, g.right_end, frames);
            pan.pan_mode = SnxRampGains::kBothRamped;
            pan.left = {l.at, l.step};
            // A factor of 65536 is exactly 1.0, so just the other channel needs scaling: a full
            // left gain gives lane 1, the right.
            pan.right = {rr.at, rr.step};
        } else if (left == 65536 || right == 65536) {
            pan.pan_mode = SnxRampGains::kOneChannel;
            pan.pan_lane = left == 65536 ? 1 : 0;
            pan.pan = left == 65536 ? right : left;
        } else {
            pan.pan_mode = SnxRampGains::kBothRamped;
            pan.left = snx_held_ramp(left);
            pan.right = snx_held_ramp(right);
        }
    }
    // The volume changes parts at ramp.until, but the pan runs across the whole pass, so both
    // parts get the same pan.
    for (SnxRampGains* part : {&ramp.moving, &ramp.after}) {
        part->pan_mode = pan.pan_mode;
        part->pan = pan.pan;
        part->pan_lane = pan.pan_lane;
        part->left = pan.left;
        part->right = pan.right;
    }
    snx_voice_ramp_add(pass.out, v.start, &v.position, v.end, &v.loops, v.speed, pass.frame, ramp, pass.resampler,
                       &v.fraction, pass.size);
}

void snx_render_fused(SnxSlotView& v, SnxMixPass& pass, const SnxRoutines& r) {
    SnxVoiceGains gains{v.volume == 1.0f ? 65536 : snx_scale_factor(v.volume), 65536, -1};
    // PAN16 scales the channel whose factor is not 1.0, and does nothing
    // when neither is.
    if (snx_pans(v, r) && (v.leftgain == 1.0f || v.rightgain == 1.0f)) {
        // With leftgain 1.0 and rightgain 0.5 the right lane is scaled by 32768.
        const bool right = v.leftgain == 1.0f;
        gains.pan = snx_scale_factor(right ? v.rightgain : v.leftgain);
        gains.pan_lane = right ? 1 : 0;
    }
    snx_voice_add(pass.out, v.start, &v.position, v.end, &v.loops, v.speed, pass.frame, gains, pass.resampler,
                  &v.fraction, pass.size);
}
