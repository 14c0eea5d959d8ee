// SPDX-License-Identifier: Zlib
// Images and the put modes; the window is an Image over the framebuffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/pixel_rows.h"
#include "platform/runtime_internal.h"
#include "platform/runtime.h"

// Replaces an image's pixels. The new buffer is obtained before the old one is released, so on
// failure the image keeps its size and contents. Negative sizes count as zero, and an empty image
// succeeds with null pixels. The old pixels must be null or come from this function, because they
// are passed to free.
bool allocate_pixels(Image* image, int32_t w, int32_t h, uint32_t colour) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    // A row wider than a 32-bit pitch can hold is refused, never wrapped.
    const int64_t pitch64 = (int64_t{w} * 4 + 15) / 16 * 16;
    // The pitch is the row's bytes rounded up to 16: width 5 needs 20 bytes and gets a pitch of
    // 32.
    if (pitch64 > INT32_MAX) return false;
    const int32_t pitch = static_cast<int32_t>(pitch64);
    size_t bytes = static_cast<size_t>(pitch) * static_cast<size_t>(h);
    // aligned_alloc wants a size that is a multiple of the alignment: three rows of 32 bytes make
    // 96, raised to 128.
    bytes = (bytes + 63) / 64 * 64;
    uint32_t* pixels = nullptr;
    if (bytes > 0) {
        pixels = static_cast<uint32_t*>(std::aligned_alloc(64, bytes));
        if (!pixels) return false;
        std::fill(pixels, pixels + bytes / 4, colour);
    }
    release_pixels(image);
    image->width = w;
    image->height = h;
    image->pitch = pitch;
    image->pixels = pixels;
    return true;
}

void release_pixels(Image* image) {
    std::free(image->pixels);
    image->pixels = nullptr;
    image->width = image->height = image->pitch = 0;
}

Image* create_image(int32_t w, int32_t h, uint32_t colour) {
    Image* image = new (std::nothrow) Image;
    if (!image) return nullptr;
    if (!allocate_pixels(image, w, h, colour)) {
        delete image;
        return nullptr;
    }
    return image;
}

void destroy_image(Image* image) {
    // The window's framebuffer is not the caller's to delete, so it is passed over like null.
    if (!image || image == window_framebuffer()) return;
    release_pixels(image);
    delete image;
}

// Both corners belong to the rectangle, so 0 to 9 is ten pixels, and they may come in either
// order. The destination takes the full size of the rectangle; whatever lies outside the source
// keeps the default colour.
void get_rect(const Image* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Image* dest) {
    const Image* src = source ? source : window_framebuffer();
    if (!src || !src->pixels || !dest || dest == window_framebuffer()) return;
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    // Computed in 64 bits because the distance between two 32-bit coordinates can overflow 32.
    const int64_t w64 = int64_t{x2} - x1 + 1, h64 = int64_t{y2} - y1 + 1;
    if (w64 > 1 << 15 || h64 > 1 << 15) return;  // far beyond any picture this program makes
    const int32_t w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    if (dest == src) {  // cutting an image down in place: copy out of a snapshot
        Image snapshot;
        if (!allocate_pixels(&snapshot, src->width, src->height, 0)) return;
        std::memcpy(snapshot.pixels, src->pixels, static_cast<size_t>(src->pitch) * src->height);
        // The source is now the snapshot, which differs from dest, so the recursion goes one level
        // deep.
        get_rect(&snapshot, x1, y1, x2, y2, dest);
        release_pixels(&snapshot);
        return;
    }
    if (dest->width != w || dest->height != h || !dest->pixels) {
        if (!allocate_pixels(dest, w, h, DEFAULT_IMAGE_COLOUR)) return;
    } else {
        for (int32_t y = 0; y < h; ++y) std::fill_n(image_row(dest, y), w, DEFAULT_IMAGE_COLOUR);
    }
    // Only the part that lies inside the source is copied.
    const int32_t sx0 = std::max(x1, 0), sy0 = std::max(y1, 0);
    const int32_t sx1 = std::min(x2, src->width - 1), sy1 = std::min(y2, src->height - 1);
    // With x1 = -5 and x2 = 4 the destination is 10 wide: source columns 0 to 4 land in its
    // columns 5 to 9. If the rectangle misses the source altogether, nothing is copied.
    for (int32_t y = sy0; y <= sy1; ++y)
        if (sx1 >= sx0)
            std::memcpy(image_row(dest, y - y1) + (sx0 - x1), image_row(src, y) + sx0,
                        static_cast<size_t>(sx1 - sx0 + 1) * 4);
}

void put_image(Image* target, int32_t x, int32_t y, const Image* image, PutMode mode, int32_t level) {
    Image* dst = target ? target : window_framebuffer();
    if (!dst || !image || !image->pixels || !dst->pixels) return;
    // Clipped in 64 bits, so a position near the 32-bit limit plus the width cannot wrap.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t{x} + image->width, dst->width);
    const int64_t y1 = std::min<int64_t>(int64_t{y} + image->height, dst->height);
    if (x0 >= x1 || y0 >= y1) return;
    const int32_t n = static_cast<int32_t>(x1 - x0);
    level = std::clamp(level, 0, 255);
    // Level 0 goes to the transparent worker, so the blend worker below receives level + 1 in the
    // range 2 to 256.
    if (mode == PutMode::blend && level == 0) mode = PutMode::transparent;
    // The row workers need source and target apart: a put from an image onto
    // itself reads from a copy.
    Image copy;
    if (image == dst) {
        if (!allocate_pixels(&copy, image->width, image->height, 0)) return;
        std::memcpy(copy.pixels, image->pixels, static_cast<size_t>(image->pitch) * image->height);
        image = &copy;
    }
    const PixelRowWorkers& rows = pixel_rows();
    for (int64_t row = y0; row < y1; ++row) {
        uint32_t* d = image_row(dst, static_cast<int32_t>(row)) + x0;
        // At x = -3 the first visible column is 0, which reads source column 3.
        const uint32_t* s = image_row(image, static_cast<int32_t>(row - y)) + (x0 - x);
        switch (mode) {
            case PutMode::transparent: rows.transparent(d, s, n); break;
            case PutMode::alpha: rows.alpha(d, s, n); break;
            case PutMode::blend: rows.blend(d, s, n, static_cast<uint32_t>(level) + 1); break;
        }
    }
    release_pixels(&copy);
    // Reported once, after all rows are written; a put that was clipped away entirely returned
    // earlier and reports nothing.
    if (dst == window_framebuffer()) window_drawn();
}
