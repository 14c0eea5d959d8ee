// SPDX-License-Identifier: Zlib
// The master output: the volume, the ten equaliser bands and the callback
// applied to every finished device buffer, their API and the mixer's master
// stage.
#include <algorithm>
#include <cmath>

#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_filter.h"
#include "snx_last_error.h"
#include "snx_master.h"
#include "snx_mixer.h"
#include "snx_primitives_plain.h"
#include "snx_routines.h"

namespace {

// Master volume. With smoothing, a change moves in a straight line over the
// pass's first `smooth_frames` frames (5 ms) instead of stepping.
void volume_stage(SnxMixPass& pass) {
    SoundEngine& e = snx_engine;
    const float volume = e.mastervolume.load(snx_relaxed);
    const uint32_t epoch = e.smoothing.load(snx_relaxed) != 0 ? e.smoothing_epoch.load(snx_relaxed) : 0;
    const float from = epoch != 0 && e.master_applied_epoch == epoch ? e.master_applied : -1.0f;
    e.master_applied = volume;
    e.master_applied_epoch = epoch;
    if (from >= 0.0f && from != volume && pass.frame > 0) {
        const int32_t frames = pass.size / pass.frame;
        const int32_t n = std::min(frames, std::max(1, pass.smooth_frames));
        const int64_t held = snx_scale_factor(volume);
        uint8_t* p = pass.out;
        for (int32_t k = 0; k < frames; ++k, p += pass.frame) {
            const int64_t f = k < n ? snx_scale_factor(static_cast<float>(from + (volume - from) * (k + 1.0) / n)) : held;
            for (int32_t c = 0; c < pass.frame; c += 2) snx_store16(p + c, snx_scale_sample(snx_load16(p + c), f));
        }
        return;
    }
    if (volume != 1.0f) snx_engine.routines.scale(pass.out, pass.out, volume, pass.size);
}

// The equaliser: every band that is switched on (enabled exactly 1) and not
// at 0 dB, in index order, in place.
void filter_stage(SnxMixPass& pass) {
    int16_t* buffer = reinterpret_cast<int16_t*>(pass.out);
    const SnxFilterRunFn run = snx_engine.routines.filter;
    if (!run) return;
    for (SnxFilter& band : snx_engine.masterfilter)
        if (band.enabled.load(snx_relaxed) == 1 && band.gain_db.load(snx_relaxed) != 0.0f)
            run(buffer, buffer, &band, pass.size);
}

// The master callback gets the finished buffer.
void callback_stage(SnxMixPass& pass) {
    BufferCallback callback = snx_engine.mastercallback.load(snx_relaxed);
    if (callback && snx_engine.mastercallbackon.load(snx_relaxed) == 1)
        callback(reinterpret_cast<int16_t*>(pass.out), pass.channels, pass.frames);
}

// The band for the API, or null with the reason.
SnxFilter* band_at(const char* function, int32_t index) {
    snx_error_clear();
    if (!snx_engine.initialised.load() || !snx_selected_plugin()) return snx_error_uninitialised(), nullptr;
    if (index < 0 || index >= SNX_MASTER_FILTERS)
        return snx_error("%s: band %d does not exist (0 ... %d)", function, index, SNX_MASTER_FILTERS - 1), nullptr;
    return &snx_engine.masterfilter[index];
}

// Centre frequencies are held inside the band the design can represent.
float held_frequency(float frequency, float rate) {
    if (!(frequency >= 1.0f)) frequency = 1.0f;
    if (frequency > rate * 0.5f - 1.0f) frequency = rate * 0.5f - 1.0f;
    return frequency;
}

void design_for_rate(SnxFilter* band, float frequency, float gain_db, float octave, float rate) {
    snx_filter_design(band, held_frequency(frequency, rate), gain_db, octave, rate);
}

// SNX_ENABLE_MASTERFILTER and SNX_DISABLE_MASTERFILTER.
int32_t switch_band(const char* function, int32_t index, int32_t enabled) {
    SnxApiLock lock;
    SnxFilter* band = band_at(function, index);
    if (!band) return 0;
    band->enabled.store(enabled, snx_relaxed);
    return 1;
}

}  // namespace

void snx_master_stage(SnxMixPass& pass) {
    volume_stage(pass);
    filter_stage(pass);
    callback_stage(pass);
}

void snx_redesign_master_filters(float rate) {
    for (SnxFilter& band : snx_engine.masterfilter) {
        const float designed = band.design_rate.load(snx_relaxed);
        if (designed > 0.0f && designed != rate)
            design_for_rate(&band, band.frequency.load(snx_relaxed), band.gain_db.load(snx_relaxed),
                            band.octave.load(snx_relaxed), rate);
    }
}

int32_t SNX_SET_MASTERFILTER(int32_t index, float frequency, float gain_db, float octave, int32_t enabled) {
    SnxApiLock lock;
    SnxFilter* band = band_at("SNX_SET_MASTERFILTER", index);
    if (!band) return 0;
    // A gain or bandwidth outside these turns the band's output into NaN or
    // infinity, which silences the whole mix.
    if (!(std::fabs(gain_db) <= SNX_FILTER_MAX_GAIN_DB))
        return snx_error("SNX_SET_MASTERFILTER: gain %g dB is outside -%g ... %g dB", static_cast<double>(gain_db),
                         static_cast<double>(SNX_FILTER_MAX_GAIN_DB), static_cast<double>(SNX_FILTER_MAX_GAIN_DB));
    if (!(octave > 0.0f) || !std::isfinite(octave))
        return snx_error("SNX_SET_MASTERFILTER: bandwidth %g octaves is not a finite number above 0",
                         static_cast<double>(octave));
    const float rate = static_cast<float>(snx_selected_plugin()->rate);
    const float centre = held_frequency(frequency, rate);
    if (!snx_filter_designable(centre, gain_db, octave, rate))
        return snx_error("SNX_SET_MASTERFILTER: a band of %g octaves around %g Hz cannot be designed at %g Hz",
                         static_cast<double>(octave), static_cast<double>(centre), static_cast<double>(rate));
    snx_filter_design(band, centre, gain_db, octave, rate);
    band->enabled.store(enabled, snx_relaxed);
    return 1;
}

int32_t SNX_ENABLE_MASTERFILTER(int32_t index) { return switch_band("SNX_ENABLE_MASTERFILTER", index, 1); }

int32_t SNX_DISABLE_MASTERFILTER(int32_t index) { return switch_band("SNX_DISABLE_MASTERFILTER", index, 0); }

SNX_API int32_t SNX_SET_MASTERVOLUME(float volume) {
    SnxApiLock lock;
    snx_error_clear();
    if (snx_engine.initialised.load() != 1) return snx_error_uninitialised();
    if (!(volume >= 0.001f)) volume = 0.0f;  // also NaN
    if (volume > 2.0f) volume = 2.0f;
    snx_engine.mastervolume = volume;
    return 1;
}

SNX_API int32_t SNX_GET_MASTERVOLUME(float* out) {
    SnxApiLock lock;
    snx_error_clear();
    if (snx_engine.initialised.load() != 1) return snx_error_uninitialised();
    if (!out) return snx_error_null("SNX_GET_MASTERVOLUME", "out");
    *out = snx_engine.mastervolume.load();
    return 1;
}

SNX_API int32_t SNX_SET_MASTERCALLBACK(BufferCallback callback) {
    SnxApiLock lock;
    snx_error_clear();
    if (snx_engine.initialised.load() != 1) return snx_error_uninitialised();
    snx_engine.mastercallbackon = 0;
    // The routine switched off is not running once this returns, so its
    // data may go (from a callback: once the running pass is over).
    snx_wait_for_mixer();
    snx_engine.mastercallback = callback;
    return 1;
}

SNX_API int32_t SNX_ENABLE_MASTERCALLBACK(void) {
    SnxApiLock lock;
    snx_error_clear();
    if (snx_engine.initialised.load() != 1) {
        snx_engine.mastercallbackon = 0;
        return snx_error_uninitialised();
    }
    snx_engine.mastercallbackon = 1;
    return 1;
}

SNX_API int32_t SNX_DISABLE_MASTERCALLBACK(void) {
    SnxApiLock lock;
    snx_error_clear();
    snx_engine.mastercallbackon = 0;
    if (snx_engine.initialised.load() != 1) return snx_error_uninitialised();
    if (!snx_engine.mastercallback.load()) return snx_error("no master callback routine is set");
    snx_wait_for_mixer();
    return 1;
}
