// SPDX-License-Identifier: Zlib
// The vector row workers again, compiled for AVX2 (see runtime.cmake).
#include "platform/pixel_rows.h"
#include "platform/pixel_rows_body.h"

const PixelRowWorkers avx2_pixel_rows = {"avx2", transparent_row_body, alpha_row_body, blend_row_lanes};
