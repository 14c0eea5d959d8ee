// SPDX-License-Identifier: Zlib
// SNX_LOAD_MP3FILE in a build without MP3 (SNX_MP3=OFF, no libmad): it
// checks its arguments as the real one does, then refuses with a text.
#include "snx.h"
#include "snx_last_error.h"
#include "snx_mp3.h"
#include "snx_waves.h"

int32_t SNX_LOAD_MP3FILE(const char* filename, int32_t* wave, const char*) {
    snx_error_clear();
    if (!wave) return snx_error("SNX_LOAD_MP3FILE: wave is NULL");
    *wave = -1;
    int32_t rate = 0, channels = 0;
    if (!snx_device_format(&rate, &channels)) return snx_error("not initialised: SNX_INIT has not succeeded");
    if (!filename) return snx_error("SNX_LOAD_MP3FILE: no file name");
    return snx_error("%s", SNX_NO_MP3);
}
