// SPDX-License-Identifier: Zlib
// BMP pictures, decoded by the runtime itself on every platform: the
// Windows and OS/2 headers (12 to 124 bytes), 1, 4 and 8 bits with a
// palette, RLE8 and RLE4, 16 and 32 bits as given by colour masks or the
// defaults (5-5-5, 8-8-8-8), 24 bits; bottom-up or top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The largest picture taken: each side at most 32768 pixels, at most 2^25
// pixels in all, so a header cannot ask for an absurd allocation.
constexpr int64_t BMP_MAX_SIDE = 32768;
constexpr int64_t BMP_MAX_PIXELS = int64_t{1} << 25;

// Decodes the `size` bytes of a BMP file into `pixels` (0xAARRGGBB, top row
// first, `width` by `height`). Alpha comes from an alpha mask, or from the
// fourth byte of 32-bit pixels without masks unless every such byte is 0;
// everything else is opaque. False, with the outputs unchanged, for a
// malformed or cut file, a palette index beyond the palette, or a picture
// over the limits above.
bool decode_bmp(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);
