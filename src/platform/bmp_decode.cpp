// SPDX-License-Identifier: Zlib
#include "platform/bmp_decode.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/runtime.h"
#include "platform/runtime_internal.h"
#include "platform/user_files.h"

namespace {

// Turns a BMP file into 32-bit pixels in stages: the headers are read into one common form, the
// kind is checked, a palette is read for up to 8 bits, and the pixels are unpacked by the
// run-length decoder or row by row. The byte reads do not check bounds themselves, so has() must
// cover a range before it is read. The picture is built aside and handed over only on success.
// load_bmp() feeds a file through this and copies the result into an existing image.
constexpr uint32_t BI_RGB = 0, BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3;
// Room for the largest picture at 32 bits with its headers.
constexpr size_t MAX_FILE_BYTES = (size_t{1} << 27) + (size_t{1} << 20);

// Little-endian reads at any alignment. has() compares n with what is left after `at` instead of
// adding the two, so huge values cannot wrap: with size 10, at 8 and n 4, 4 <= 2 fails. u16() and
// u32() rely on the caller having asked.
struct Reader {
    const uint8_t* data;
    size_t size;
    bool has(uint64_t at, uint64_t n) const { return at <= size && n <= size - at; }
    uint32_t u16(size_t at) const { return uint32_t{data[at]} | uint32_t{data[at + 1]} << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// One colour channel under `mask`, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;
    // Finds the lowest set bit of the mask: 0x03E0 gives shift 5 and max 31. An empty mask has to
    // return first, as the search would never end.
    explicit Channel(uint32_t m = 0) : mask(m) {
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        max = mask >> shift;
    }
    // Adding half of max rounds to nearest: 16 of 31 becomes (4080 + 15) / 31 = 132, where plain
    // division gives 131. The test for an empty mask also keeps max = 0 out of the division.
    uint32_t take(uint32_t v) const {
        if (!mask) return 0;
        // In 64 bits: a channel of 25 bits or more times 255 passes 2^32.
        return static_cast<uint32_t>((uint64_t{(v & mask) >> shift} * 255 + max / 2) / max);
    }
};

// Height is stored positive, with the row order kept in top_down. The sizes are 64-bit so that
// even a height of -2^31 can be negated.
struct Header {
    int64_t width = 0, height = 0;
    bool top_down = false;
    uint32_t bits = 0, compression = BI_RGB, colours = 0;
    uint32_t masks[4] = {};  // red, green, blue, alpha; all 0: none given
    size_t palette_at = 0;
    uint32_t palette_entry = 4;  // bytes per palette entry
};

// Reads a field only when the stated header size reaches it; otherwise the default stands. A
// 16-byte header ends after the bit depth, so compression stays BI_RGB and colours stays 0, which
// read_palette() takes as a full palette.
bool read_header(const Reader& r, Header& h) {
    if (!r.has(0, 18) || r.data[0] != 'B' || r.data[1] != 'M') return false;
    const uint32_t size = r.u32(14);
    if (size < 12 || !r.has(14, size)) return false;
    if (size == 12) {  // OS/2 core header: 16-bit sizes, 3-byte palette entries
        h.width = r.u16(18);
        h.height = r.u16(20);
        h.bits = r.u16(24);
        h.palette_entry = 3;
    } else {
        if (size < 16) return false;
        h.width = static_cast<int32_t>(r.u32(18));
        h.height = static_cast<int32_t>(r.u32(22));
        h.bits = r.u16(28);
        if (size >= 20) h.compression = r.u32(30);
        if (size >= 36) h.colours = r.u32(46);
    }
    h.palette_at = 14 + size;
    // In the 64-byte OS/2 header the value 3 names a different coding, not masks. The masks then
    // stay 0 and valid_kind() refuses the picture.
    if (h.compression == BI_BITFIELDS && size != 64) {
        // In the header from 52 bytes on; else just after the 40-byte one.
        if (size < 52 && !r.has(54, 12)) return false;
        for (int i = 0; i < 3; ++i) h.masks[i] = r.u32(54 + 4 * i);
        if (size >= 56) h.masks[3] = r.u32(66);
        if (size < 52) h.palette_at += 12;
    }
    if (h.height < 0) {
        h.top_down = true;
        h.height = -h.height;
    }
    return h.width > 0 && h.height > 0 && h.width <= BMP_MAX_SIDE && h.height <= BMP_MAX_SIDE &&
           h.width * h.height <= BMP_MAX_PIXELS;
}

// Must pass before any palette or pixel work: 8 / bits and 1u << bits there count on the depths
// let through here, and decode_rle() treats whatever is not 4 bits as 8.
bool valid_kind(const Header& h) {
    switch (h.compression) {
        case BI_RGB: return h.bits == 1 || h.bits == 4 || h.bits == 8 || h.bits == 16 || h.bits == 24 || h.bits == 32;
        case BI_RLE8: return h.bits == 8 && !h.top_down;
        case BI_RLE4: return h.bits == 4 && !h.top_down;
        case BI_BITFIELDS: return (h.bits == 16 || h.bits == 32) && (h.masks[0] | h.masks[1] | h.masks[2]) != 0;
        default: return false;
    }
}

// A count of 0, or one beyond the bit depth, means 2^bits entries, then cut to the room before the
// pixels. With 8 bits, colours 0, palette_at 54, offset 118 and 4-byte entries, 256 becomes 16. No
// room at all is a failure.
bool read_palette(const Reader& r, const Header& h, uint32_t offset, std::vector<uint32_t>& palette) {
    uint32_t count = h.colours;
    if (count == 0 || count > (1u << h.bits)) count = 1u << h.bits;
    // Fewer entries may fit between the header and the pixels than the
    // header claims; the ones present are the palette.
    const uint64_t room = offset > h.palette_at ? (offset - h.palette_at) / h.palette_entry : 0;
    count = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    if (count == 0 || !r.has(h.palette_at, uint64_t{count} * h.palette_entry)) return false;
    palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = r.data + h.palette_at + size_t{i} * h.palette_entry;
        // Entries are stored blue, green, red. A fourth byte, where there is one, is ignored and
        // the colour made opaque.
        palette[i] = 0xFF000000u | uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
    }
    return true;
}

// Run-length coded 8 or 4-bit pixels into palette indices, bottom row first
// as stored; pixels the coding skips keep index 0.
bool decode_rle(const Reader& r, uint32_t offset, const Header& h, std::vector<uint8_t>& index) {
    const int64_t w = h.width, ht = h.height;
    const bool four = h.bits == 4;
    int64_t x = 0, y = 0;
    size_t at = offset;
    // Pixels past the right edge or the top are dropped, but x still advances; a long run never
    // spills into the next row.
    auto put = [&](uint32_t v) {
        if (x < w && y < ht) index[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(v);
        ++x;
    };
    for (;;) {
        // Running out of bytes before an end code or the top row is reached fails the whole
        // picture.
        if (!r.has(at, 2)) return false;
        const uint32_t count = r.data[at], value = r.data[at + 1];
        at += 2;
        if (count > 0) {
            // With 4 bits the two halves of the byte alternate, high half first: count 5 and value
            // 0x12 give 1, 2, 1, 2, 1.
            for (uint32_t i = 0; i < count; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (!r.has(at, 2)) return false;
            x += r.data[at];
            y += r.data[at + 1];
            at += 2;
        } else {  // `value` pixels as they are, padded to whole 16-bit words
            // Five 4-bit pixels take 3 bytes, and `at` then moves on by 4. The padding byte is not
            // checked here; if the file ends before it, the check at the top of the loop fails.
            const uint32_t bytes = four ? (value + 1) / 2 : value;
            if (!r.has(at, bytes)) return false;
            for (uint32_t i = 0; i < value; ++i) {
                const uint32_t b = r.data[at + (four ? i / 2 : i)];
                put(four ? (i & 1 ? b & 15 : b >> 4) : b);
            }
            at += (bytes + 1) & ~1u;
        }
        if (y >= ht) return true;  // past the top: nothing more can show
    }
}

}  // namespace

bool decode_bmp(const uint8_t* data, size_t size, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    const Reader r{data, size};
    Header h;
    if (!read_header(r, h) || !valid_kind(h)) return false;
    const uint32_t offset = r.u32(10);
    // read_palette() counts its room up to offset, so an offset inside the file keeps the palette
    // inside it too.
    if (offset > size) return false;
    std::vector<uint32_t> palette;
    if (h.bits <= 8 && !read_palette(r, h, offset, palette)) return false;
    const size_t w = static_cast<size_t>(h.width), ht = static_cast<size_t>(h.height);
    // Filled top row first: of 3 rows stored bottom-up, stored row 0 lands in output row 2.
    std::vector<uint32_t> out(w * ht);
    // Row y of the picture as stored (bottom-up unless top-down).
    auto out_row = [&](size_t stored) { return &out[(h.top_down ? stored : ht - 1 - stored) * w]; };

    if (h.compression == BI_RLE8 || h.compression == BI_RLE4) {
        std::vector<uint8_t> index(w * ht, 0);
        if (!decode_rle(r, offset, h, index)) return false;
        // The palette may be shorter than the bit depth allows, so indices are checked before the
        // lookup. Skipped pixels pass, as a palette that was read has at least entry 0.
        for (size_t i = 0; i < index.size(); ++i)
            if (index[i] >= palette.size()) return false;
        for (size_t y = 0; y < ht; ++y) {
            uint32_t* dst = out_row(y);
            for (size_t x = 0; x < w; ++x) dst[x] = palette[index[y * w + x]];
        }
    } else {
        // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
        // * 4 = 16 bytes, one of them padding. The last row must have its padding too.
        const uint64_t stride = (uint64_t{w} * h.bits + 31) / 32 * 4;
        if (!r.has(offset, stride * ht)) return false;
        uint32_t m[4] = {h.masks[0], h.masks[1], h.masks[2], h.masks[3]};
        const bool defaults = h.compression == BI_RGB;
        if (defaults && h.bits == 16) m[0] = 0x7C00, m[1] = 0x03E0, m[2] = 0x001F, m[3] = 0;
        if (defaults && h.bits == 32) m[0] = 0x00FF0000, m[1] = 0x0000FF00, m[2] = 0x000000FF, m[3] = 0xFF000000;
        const Channel red(m[0]), green(m[1]), blue(m[2]), alpha(m[3]);
        bool any_alpha = false;
        for (size_t y = 0; y < ht; ++y) {
            const uint8_t* row = data + offset + stride * y;
            uint32_t* dst = out_row(y);
            for (size_t x = 0; x < w; ++x) {
                uint32_t c;
                if (h.bits <= 8) {
                    const uint32_t per = 8 / h.bits;
                    const uint32_t byte = row[x / per];
                    // The leftmost pixel sits in the highest bits. At 1 bit per pixel, x = 10
                    // reads row[1] and shifts it right by 8 - 3 = 5.
                    const uint32_t i = (byte >> (8 - h.bits * (x % per + 1))) & ((1u << h.bits) - 1);
                    if (i >= palette.size()) return false;
                    c = palette[i];
                } else if (h.bits == 24) {
                    c = 0xFF000000u | uint32_t{row[x * 3 + 2]} << 16 | uint32_t{row[x * 3 + 1]} << 8 | row[x * 3];
                } else {
                    const uint32_t v = h.bits == 16 ? r.u16(offset + stride * y + x * 2) : r.u32(offset + stride * y + x * 4);
                    // Without an alpha mask the pixel is opaque; this covers the 16-bit default
                    // layout as well.
                    const uint32_t a = m[3] ? alpha.take(v) : 0xFF;
                    any_alpha = any_alpha || a != 0;
                    c = a << 24 | red.take(v) << 16 | green.take(v) << 8 | blue.take(v);
                }
                dst[x] = c;
            }
        }
        // 32-bit pixels without masks may or may not mean their fourth byte:
        // all zero, it is taken as unused.
        if (defaults && h.bits == 32 && !any_alpha)
            for (uint32_t& c : out) c |= 0xFF000000u;
    }
    pixels = std::move(out);
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(ht);
    return true;
}

// Copies the picture unscaled to the top left corner of an image that already has its pixels. On
// failure it returns without a report and the image keeps what it held.
void load_bmp(const char* path, Image* image) {
    if (!path || !image || !image->pixels) return;
    // Only a regular file (a link to one will do: installed data may be
    // links), opened without waiting on a FIFO.
    std::string why;
    const int fd = open_regular_file(native_path(path), false, why);
    if (fd < 0) return;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        // A read error or a file over the limit stops the loop just as the end of the file does;
        // decode_bmp() then judges whether the bytes gathered so far make a picture.
        if (n <= 0 || bytes.size() + static_cast<size_t>(n) > MAX_FILE_BYTES) break;
        bytes.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!decode_bmp(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pixels, w, h)) return;
    // Only the overlap is copied: a 100 by 50 picture in a 64 by 64 image fills 64 by 50, and the
    // 14 rows below keep their contents.
    const int32_t cw = std::min(w, image->width), ch = std::min(h, image->height);
    for (int32_t y = 0; y < ch; ++y)
        std::memcpy(image_row(image, y), &pixels[static_cast<size_t>(y) * w], static_cast<size_t>(cw) * 4);
    if (image == window_framebuffer()) window_drawn();
}
