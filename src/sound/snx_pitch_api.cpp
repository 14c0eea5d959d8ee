// SPDX-License-Identifier: Zlib
// SNX_PITCHSHIFT: the shifter chosen for the device's channel count.
#include <mutex>

#include "plugin.h"
#include "snx.h"
#include "snx_engine.h"
#include "snx_pitch.h"
#include "snx_routines.h"

namespace {

// The shifters keep their state between calls: one caller at a time. A
// lock of their own, so that a long shift stalls no other API call.
std::mutex& shifter_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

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
    std::lock_guard<std::mutex> hold(shifter_mutex());
    shift(dst, src, factor, rate, count);
}
