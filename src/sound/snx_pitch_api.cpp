// SPDX-License-Identifier: Zlib
// SNX_PITCHSHIFT: the shifter chosen for the device's channel count.
#include "plugin.h"
#include "snx.h"
#include "snx_engine.h"
#include "snx_pitch.h"
#include "snx_routines.h"

void SNX_PITCHSHIFT(int16_t* dst, const int16_t* src, float factor, int32_t count) {
    SnxApiLock lock;
    const Plugin* plugin = snx_selected_plugin();
    const SnxPitchFn shift = snx_engine.routines.pitch;
    if (!snx_engine.initialised.load() || !plugin || !shift) return;
    shift(dst, src, factor, static_cast<float>(plugin->rate), count);
}
