// SPDX-License-Identifier: Zlib
// The master equaliser's API and the mixer's master filter stage.
#include "snx_filter.h"

void snx_run_master_filters(int16_t* buffer, int32_t size) {
    const SnxFilterRunFn run = snx_engine.routines.filter;
    if (!run) return;
    for (SnxFilter& band : snx_engine.masterfilter)
        if (band.enabled.load(snx_relaxed) == 1 && band.gain_db.load(snx_relaxed) != 0.0f)
            run(buffer, buffer, &band, size);
}

// ------------------------------------------------------------- the API

namespace {

SnxFilter* band_at(int32_t index) {
    if (!snx_engine.initialised.load() || index < 0 || index >= SNX_MASTER_FILTERS) return nullptr;
    return &snx_engine.masterfilter[index];
}

// Centre frequencies are held inside the band the design can represent.
void design_for_rate(SnxFilter* band, float frequency, float gain_db, float octave, float rate) {
    if (!(frequency >= 1.0f)) frequency = 1.0f;
    if (frequency > rate * 0.5f - 1.0f) frequency = rate * 0.5f - 1.0f;
    snx_filter_design(band, frequency, gain_db, octave, rate);
}

}  // namespace

void snx_redesign_master_filters(float rate) {
    for (SnxFilter& band : snx_engine.masterfilter) {
        const float designed = band.design_rate.load(snx_relaxed);
        if (designed > 0.0f && designed != rate)
            design_for_rate(&band, band.frequency.load(snx_relaxed), band.gain_db.load(snx_relaxed),
                            band.octave.load(snx_relaxed), rate);
    }
}

int32_t SNX_SET_MASTERFILTER(int32_t index, float frequency, float gain_db, float octave, int32_t enabled) {
    SnxFilter* band = band_at(index);
    const Plugin* plugin = snx_selected_plugin();
    if (!band || !plugin) return 0;
    design_for_rate(band, frequency, gain_db, octave, static_cast<float>(plugin->rate));
    band->enabled.store(enabled, snx_relaxed);
    return 1;
}

int32_t SNX_ENABLE_MASTERFILTER(int32_t index) {
    SnxFilter* band = band_at(index);
    if (!band) return 0;
    band->enabled.store(1, snx_relaxed);
    return 1;
}

int32_t SNX_DISABLE_MASTERFILTER(int32_t index) {
    SnxFilter* band = band_at(index);
    if (!band) return 0;
    band->enabled.store(0, snx_relaxed);
    return 1;
}
