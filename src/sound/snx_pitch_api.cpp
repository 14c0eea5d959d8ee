// SPDX-License-Identifier: Zlib
// SNX_PITCHSHIFT: the shifter chosen for the device's channel count.
#include <mutex>

#include "plugin.h"
#include "snx.h"
#include "snx_engine.h"
#include "snx_pitch.h"
#include "snx_routines.h"

// A lock of the shifters' own, so that a long shift stalls no other call.
std::mutex& snx_shifter_mutex() {
    static std::mutex m;
    return m;
}

void SNX_PITCHSHIFT(int16_t* dst, const int16_t* src, float factor, int32_t count) {
    SnxPitchFn shift = nullptr;
    float rate = 0.0f;
    {
        SnxApiLock lock;
        const Plugin* plugin = snx_selected_plugin();
        shift = snx_engine.routines.pitch;
        if (!snx_engine.initialised.load() || !plugin || !shift) return;
        rate = static_cast<float>(plugin->rate);
    }
    std::lock_guard<std::mutex> hold(snx_shifter_mutex());
    shift(dst, src, factor, rate, count);
}
