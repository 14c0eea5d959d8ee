// SPDX-License-Identifier: Zlib
// Fades of a sound's volume along a curve, and cross-fades of two sounds.
//
// The API stores where a fade goes, along which curve and over how many
// frames; each mixing pass moves the volume in a straight line to the
// curve's value at the pass's end (snx_plan_gains), so the ramp workers stay
// straight-line ones and a curve is exact at every pass boundary.
#include <algorithm>
#include <cmath>

#include "plugin.h"
#include "snx.h"
#include "snx_atomic.h"
#include "snx_buses.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_sounds.h"

namespace {

// The longest fade: one hour.
constexpr float kLongestFade = 3600000.0f;

bool fade_length_ok(float milliseconds) {
    if (milliseconds >= 0.0f && milliseconds <= kLongestFade) return true;  // false for NaN
    snx_error("fade of %g ms: the duration must be 0 ... 3600000 ms (one hour)", static_cast<double>(milliseconds));
    return false;
}

bool fade_curve_ok(const char* function, int32_t curve) {
    if (curve >= SNX_FADE_LINEAR && curve <= SNX_FADE_EXPONENTIAL) return true;
    snx_error("%s: curve %d is not SNX_FADE_LINEAR, SNX_FADE_EQUALPOWER or SNX_FADE_EXPONENTIAL", function, curve);
    return false;
}

// The frame of the played-frames clock the next pass starts at.
int64_t next_pass_frame() {
    const SoundEngine& e = snx_engine;
    return e.playedbytes_total.load(snx_relaxed) / (e.routines.pan ? 4 : 2);
}

// Starts the fade of a checked sound, from the volume it plays at now;
// `begin` as in Sound::fade_begin.
int32_t start_fade(int32_t sound, Sound* s, float volume, float milliseconds, int32_t stop_at_end, int32_t curve,
                   int64_t begin) {
    const Plugin* p = snx_selected_plugin();
    const double rate = p && p->rate > 0 ? p->rate : 0.0;
    const double frames = std::nearbyint(static_cast<double>(milliseconds) * rate / 1000.0);
    volume = snx_clamp_volume(volume);
    if (frames < 1.0) {
        SNX_SET_SOUNDVOLUME(sound, volume);
        return stop_at_end != 0 ? SNX_STOP_SOUND(sound) : 1;
    }
    const float from = snx_current_volume(s);  // from where a running fade has got to
    snx_settings_begin(s);
    s->volume.store(from, snx_relaxed);
    s->fade_target.store(volume, snx_relaxed);
    s->fade_stop.store(stop_at_end != 0 ? 1 : 0, snx_relaxed);
    s->fade_curve.store(curve, snx_relaxed);
    s->fade_begin.store(begin, snx_relaxed);
    s->fade_frames.store(frames > 2147483647.0 ? 2147483647 : static_cast<int32_t>(frames), snx_relaxed);
    s->volume_serial.fetch_add(1, snx_relaxed);
    snx_settings_end(s);
    return 1;
}

}  // namespace

int32_t snx_rescale_frames(int32_t frames, double ratio) {
    if (frames <= 0) return frames;
    const double scaled = std::max(1.0, std::nearbyint(frames * ratio));
    return scaled > 2147483647.0 ? 2147483647 : static_cast<int32_t>(scaled);
}

void snx_fades_follow_rate(int32_t old_rate, int32_t new_rate) {
    if (old_rate <= 0 || new_rate <= 0 || old_rate == new_rate) return;
    const double ratio = static_cast<double>(new_rate) / old_rate;
    const int32_t count = snx_engine.soundcount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i) {
        Sound* s = snx_sound_slot(i);
        if (!s || s->fade_frames.load(snx_relaxed) <= 0) continue;
        // The request's length and the passes' progress through it alike, so
        // the curve stays where it was.
        s->fade_frames.store(snx_rescale_frames(s->fade_frames.load(snx_relaxed), ratio), snx_relaxed);
        s->fade_left.store(snx_rescale_frames(s->fade_left.load(snx_relaxed), ratio), snx_relaxed);
    }
    snx_buses_follow_rate(ratio);
}

double snx_fade_curve(int32_t curve, double from, double to, double t) {
    if (t >= 1.0) return to;
    if (t <= 0.0) return from;
    switch (curve) {
        case SNX_FADE_EQUALPOWER: {
            // The power moves from from^2 to to^2 along sin^2: a fade out is
            // from * cos, a fade in to * sin, and the two add up to a
            // constant power.
            const double w = std::sin(t * (M_PI / 2.0));
            return std::sqrt(from * from * (1.0 - w * w) + to * to * w * w);
        }
        case SNX_FADE_EXPONENTIAL: {
            // A straight line in decibels, silence taken as -60 dB.
            constexpr double floor = 0.001;
            const double a = from > floor ? from : floor, b = to > floor ? to : floor;
            return a * std::pow(b / a, t);
        }
        default:
            return from + (to - from) * t;
    }
}

extern "C" {

SNX_API int32_t SNX_FADE_SOUND(int32_t sound, float volume, float milliseconds, int32_t stop_at_end) {
    return SNX_FADE_SOUNDCURVE(sound, volume, milliseconds, stop_at_end, SNX_FADE_LINEAR);
}

SNX_API int32_t SNX_FADE_SOUNDCURVE(int32_t sound, float volume, float milliseconds, int32_t stop_at_end,
                                    int32_t curve) {
    SnxApiLock lock;
    Sound* s = snx_valid_sound_slot(sound);
    if (!s || !fade_length_ok(milliseconds) || !fade_curve_ok("SNX_FADE_SOUNDCURVE", curve)) return 0;
    return start_fade(sound, s, volume, milliseconds, stop_at_end, curve, -1);
}

SNX_API int32_t SNX_CROSSFADE_SOUNDS(int32_t from, int32_t to, int32_t loops, float volume, float milliseconds,
                                     int32_t curve) {
    SnxApiLock lock;
    Sound* out = snx_valid_sound_slot(from);
    Sound* in = out ? snx_valid_sound_slot(to) : nullptr;
    if (!in || !fade_length_ok(milliseconds) || !fade_curve_ok("SNX_CROSSFADE_SOUNDS", curve)) return 0;
    if (from == to) return snx_error("SNX_CROSSFADE_SOUNDS: a sound cannot cross-fade into itself");
    // A sound that does not play starts from its first frame, silent.
    const bool starts = in->loops.load(snx_relaxed) < 1;
    if (starts) {
        const float before = in->volume.load(snx_relaxed);
        SNX_SET_SOUNDVOLUME(to, 0.0f);
        if (!snx_play_sound_at(to, loops, 0)) {  // a stream that cannot be read from its start
            snx_settings_begin(in);
            in->volume.store(before, snx_relaxed);
            in->volume_serial.fetch_add(1, snx_relaxed);
            snx_settings_end(in);
            return 0;
        }
    }
    // Both fades are timed from the frame the sound coming in starts at (or
    // the next pass's first), so a pass that sees one of them and not yet
    // the other is made up for in the next one.
    const int64_t scheduled = starts ? in->start_at.load(snx_relaxed) : 0;
    const int64_t begin = scheduled > 0 ? scheduled : next_pass_frame();
    if (!start_fade(from, out, 0.0f, milliseconds, 1, curve, begin)) return 0;
    return start_fade(to, in, volume, milliseconds, 0, curve, begin);
}

}  // extern "C"
