// SPDX-License-Identifier: Zlib
// The engine-wide quality settings: how voices at speeds other than 1 are
// read, how waves are converted at load, the pan law and the smoothing of
// volume and pan changes. The mixer reads the resampler, the pan law and the
// smoothing once per pass; the loaders read the converter when they start.
#include "snx.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_resample.h"

namespace {

int32_t set_mode(std::atomic<int32_t>& field, int32_t mode, const char* function) {
    snx_error_clear();
    if (mode != SNX_RESAMPLE_NEAREST && mode != SNX_RESAMPLE_LINEAR && mode != SNX_RESAMPLE_CUBIC)
        return snx_error("%s: mode %d is not SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR or SNX_RESAMPLE_CUBIC",
                         function, mode);
    field.store(mode, snx_relaxed);
    return 1;
}

int32_t get_mode(const std::atomic<int32_t>& field, int32_t* out, const char* function) {
    snx_error_clear();
    if (!out) return snx_error("%s: out is NULL", function);
    *out = field.load(snx_relaxed);
    return 1;
}

}  // namespace

static_assert(SNX_RESAMPLE_NEAREST == snx_mode_nearest && SNX_RESAMPLE_LINEAR == snx_mode_linear &&
              SNX_RESAMPLE_CUBIC == snx_mode_cubic);

extern "C" {

SNX_API int32_t SNX_SET_RESAMPLER(int32_t mode) { return set_mode(snx_engine.resampler, mode, "SNX_SET_RESAMPLER"); }

SNX_API int32_t SNX_GET_RESAMPLER(int32_t* out) { return get_mode(snx_engine.resampler, out, "SNX_GET_RESAMPLER"); }

SNX_API int32_t SNX_SET_LOADCONVERTER(int32_t mode) {
    return set_mode(snx_engine.loadconverter, mode, "SNX_SET_LOADCONVERTER");
}

SNX_API int32_t SNX_GET_LOADCONVERTER(int32_t* out) {
    return get_mode(snx_engine.loadconverter, out, "SNX_GET_LOADCONVERTER");
}

SNX_API int32_t SNX_SET_PANLAW(int32_t law) {
    snx_error_clear();
    if (law != SNX_PAN_LINEAR && law != SNX_PAN_CONSTANT_POWER)
        return snx_error("SNX_SET_PANLAW: law %d is not SNX_PAN_LINEAR or SNX_PAN_CONSTANT_POWER", law);
    snx_engine.panlaw.store(law, snx_relaxed);
    return 1;
}

SNX_API int32_t SNX_GET_PANLAW(int32_t* out) { return get_mode(snx_engine.panlaw, out, "SNX_GET_PANLAW"); }

SNX_API int32_t SNX_SET_SMOOTHING(int32_t flag) {
    SnxApiLock lock;
    const int32_t on = flag != 0 ? 1 : 0;
    // Gains remembered in an earlier smoothing period are stale.
    if (on && snx_engine.smoothing.load(snx_relaxed) == 0) snx_engine.smoothing_epoch.fetch_add(2, snx_relaxed);
    snx_engine.smoothing.store(on, snx_relaxed);
    return 1;
}

SNX_API int32_t SNX_GET_SMOOTHING(int32_t* out) { return get_mode(snx_engine.smoothing, out, "SNX_GET_SMOOTHING"); }

}  // extern "C"
