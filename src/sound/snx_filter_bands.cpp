// SPDX-License-Identifier: Zlib
// The master equaliser's API and the mixer's master filter stage.
#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_filter.h"
#include "snx_last_error.h"
#include "snx_routines.h"

#include <cmath>

// Bands run in series and in place: each active band filters what the one before it left in the
// buffer. With no runner set, the buffer stays as it is. A band at 0 dB is skipped, since a
// peaking filter without gain changes nothing.
void snx_run_master_filters(int16_t* buffer, int32_t size) {
    const SnxFilterRunFn run = snx_engine.routines.filter;
    if (!run) return;
    for (SnxFilter& band : snx_engine.masterfilter)
        if (band.enabled.load(snx_relaxed) == 1 && band.gain_db.load(snx_relaxed) != 0.0f)
            run(buffer, buffer, &band, size);
}

// ------------------------------------------------------------- the API

namespace {

// The band for the API, or null with the reason.
SnxFilter* band_at(const char* function, int32_t index) {
    // Cleared before the checks, so a call that succeeds leaves no earlier reason behind.
    snx_error_clear();
    if (!snx_engine.initialised.load() || !snx_selected_plugin()) return snx_error_uninitialised(), nullptr;
    if (index < 0 || index >= SNX_MASTER_FILTERS)
        return snx_error("%s: band %d does not exist (0 ... %d)", function, index, SNX_MASTER_FILTERS - 1), nullptr;
    return &snx_engine.masterfilter[index];
}

// Centre frequencies are held inside the band the design can represent.
float held_frequency(float frequency, float rate) {
    // Written as a negated test so that NaN, which fails every comparison, also becomes 1 Hz.
    if (!(frequency >= 1.0f)) frequency = 1.0f;
    // At 44100 Hz the highest centre is 22049 Hz; an infinite frequency ends there too.
    if (frequency > rate * 0.5f - 1.0f) frequency = rate * 0.5f - 1.0f;
    return frequency;
}

// Nothing is refused here: settings that have no finite design at the new rate leave the band
// flat.
void design_for_rate(SnxFilter* band, float frequency, float gain_db, float octave, float rate) {
    snx_filter_design(band, held_frequency(frequency, rate), gain_db, octave, rate);
}

}  // namespace

void snx_redesign_master_filters(float rate) {
    for (SnxFilter& band : snx_engine.masterfilter) {
        const float designed = band.design_rate.load(snx_relaxed);
        // A band already at this rate is skipped because a redesign would clear its channel
        // states. Disabled bands are redesigned too, so they fit the rate when enabled later.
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
    // Tested before anything is stored, so a refused call keeps the band's previous design.
    if (!snx_filter_designable(centre, gain_db, octave, rate))
        return snx_error("SNX_SET_MASTERFILTER: a band of %g octaves around %g Hz cannot be designed at %g Hz",
                         static_cast<double>(octave), static_cast<double>(centre), static_cast<double>(rate));
    snx_filter_design(band, centre, gain_db, octave, rate);
    // The mixer compares with exactly 1, so any other value leaves the band off.
    band->enabled.store(enabled, snx_relaxed);
    return 1;
}

int32_t SNX_ENABLE_MASTERFILTER(int32_t index) {
    SnxApiLock lock;
    SnxFilter* band = band_at("SNX_ENABLE_MASTERFILTER", index);
    if (!band) return 0;
    // The stored design is used as it stands; a band with 0 dB gain is still skipped.
    band->enabled.store(1, snx_relaxed);
    return 1;
}

int32_t SNX_DISABLE_MASTERFILTER(int32_t index) {
    SnxApiLock lock;
    SnxFilter* band = band_at("SNX_DISABLE_MASTERFILTER", index);
    if (!band) return 0;
    // Only the switch changes; coefficients and channel states stay for a later enable.
    band->enabled.store(0, snx_relaxed);
    return 1;
}
