// SPDX-License-Identifier: Zlib
// The running library's version, for programs built against another header.
#include "snx.h"

extern "C" SNX_API int32_t SNX_GET_VERSION(void) { return SNX_VERSION; }
