// SPDX-License-Identifier: Zlib
// The runtime's own BMP decoder: every kind of file in the fuzzer's corpus
// decodes to the pixels SDL's loader gives, and malformed files are refused
// by load_bmp, which then leaves the image as it was.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/bmp_decode.h"
#include "platform/runtime.h"
#include "support/build_folder.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened yields an empty vector, not an error, because the iterator of a
// failed stream already equals the end iterator.
std::vector<uint8_t> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Without SKY_SOURCE_DIR the path is relative, so the test must then run from the source root.
fs::path corpus() {
    const char* source = std::getenv("SKY_SOURCE_DIR");
    return fs::path(source ? source : ".") / "fuzz" / "uikit" / "bmp_corpus";
}

// The corpus, and the game's own pictures made by the build.
std::vector<fs::path> pictures() {
    std::vector<fs::path> out;
    // Iterating over a folder that does not exist throws, so a wrong corpus path fails the test at
    // once. The order of entries is unspecified, and nothing here relies on it.
    for (const auto& entry : fs::directory_iterator(corpus())) out.push_back(entry.path());
    const fs::path data = fs::path(support::build_dir()) / "data";
    for (const char* name : {"background.bmp", "font.bmp"})
        if (fs::exists(data / name)) out.push_back(data / name);
    return out;
}

// A BMP file with a 40-byte header; `pixel_bytes` follow the palette.
std::vector<uint8_t> bmp(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::vector<uint32_t>& palette,
                         const std::vector<uint8_t>& pixel_bytes) {
    // 54 bytes are the 14-byte file header and the 40-byte info header. They start as zeros, so
    // fields not put below stay 0.
    std::vector<uint8_t> f(54);
    // Writes the low n bytes of v at an absolute file offset, lowest byte first as BMP wants them,
    // whatever the byte order of the machine.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    // Pixels start behind the palette, at four bytes an entry: two colours give 54 + 8 = 62.
    const uint32_t offset = 54 + static_cast<uint32_t>(palette.size()) * 4;
    f[0] = 'B';
    f[1] = 'M';
    put(2, offset + static_cast<uint32_t>(pixel_bytes.size()), 4);
    put(10, offset, 4);
    put(14, 40, 4);
    put(18, static_cast<uint32_t>(w), 4);
    // A negative height marks a top-down file. The cast keeps its two's complement bits, so -2 is
    // stored as FE FF FF FF.
    put(22, static_cast<uint32_t>(h), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    put(46, static_cast<uint32_t>(palette.size()), 4);
    // A palette colour 0xRRGGBB goes out as blue, green, red, 0: 0xFF0000 becomes 00 00 FF 00,
    // which is red.
    for (uint32_t c : palette)
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(c >> (8 * i)));
    f.insert(f.end(), pixel_bytes.begin(), pixel_bytes.end());
    return f;
}

}  // namespace

TEST(BmpDecode, EveryKindOfFileGivesThePixelsSdlGives) {
    int files = 0;
    for (const fs::path& picture : pictures()) {
        SCOPED_TRACE(picture.filename().string());
        const std::vector<uint8_t> bytes = read_bytes(picture);
        std::vector<uint32_t> ours;
        int32_t w = 0, h = 0;
        const bool decoded = decode_bmp(bytes.data(), bytes.size(), ours, w, h);
        SDL_Surface* loaded = SDL_LoadBMP(picture.c_str());
        // Agreement includes refusal: a corpus file that SDL rejects must be rejected by
        // decode_bmp too.
        EXPECT_EQ(decoded, loaded != nullptr) << SDL_GetError();
        if (loaded && decoded) {
            // Converting to ARGB8888 brings every SDL format to one 32-bit word per pixel, laid
            // out like the decoder's output.
            SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
            ASSERT_NE(argb, nullptr);
            // These stop the test instead of just noting a failure, since the loop below would
            // index past one of the buffers if the sizes differed.
            ASSERT_EQ(w, argb->w);
            ASSERT_EQ(h, argb->h);
            // Channels of fewer than 8 bits may be widened with other
            // rounding (SDL's tables for 6 bits end at 254): one step apart.
            int differ = 0;
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    // SDL's rows may carry padding, so they are stepped by pitch, which is in
                    // bytes. The decoder's own rows are packed, w pixels each.
                    const uint32_t sdl = static_cast<const uint32_t*>(argb->pixels)[y * argb->pitch / 4 + x];
                    const uint32_t mine = ours[static_cast<size_t>(y) * w + x];
                    bool near = true;
                    // Compares all four channels, alpha included. 254 against 255 passes, 253
                    // against 255 does not.
                    for (int shift = 0; shift < 32; shift += 8)
                        near = near && std::abs(int((sdl >> shift) & 255) - int((mine >> shift) & 255)) <= 1;
                    // The counter rises for every differing pixel, but only the first one is
                    // printed, so a wholly wrong picture does not flood the log.
                    if (!near && differ++ == 0)
                        ADD_FAILURE() << "first at " << x << "," << y << std::hex << ": SDL " << sdl << ", ours " << mine;
                }
            EXPECT_EQ(differ, 0);
            SDL_FreeSurface(argb);
            ++files;
        }
        if (loaded) SDL_FreeSurface(loaded);
    }
    // Only pictures that both decoders accepted are counted, so an almost empty corpus, or one
    // refused throughout, cannot pass unnoticed.
    EXPECT_GE(files, 10);
}

namespace {

// Pixels of a decoded file, or {} when it is refused.
std::vector<uint32_t> decoded(const std::vector<uint8_t>& f) {
    std::vector<uint32_t> out;
    int32_t w = 0, h = 0;
    if (!decode_bmp(f.data(), f.size(), out, w, h)) return {};
    return out;
}

}  // namespace

TEST(BmpDecode, PixelsLandWhereTheHeaderSays) {
    const uint32_t R = 0xFFFF0000u, G = 0xFF00FF00u, B = 0xFF0000FFu, W = 0xFFFFFFFFu;
    // Rows of 2 pixels are padded to 4 bytes in the file.
    const std::vector<uint8_t> rgb24 = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    // The same four colours as 32-bit pixels, stored blue, green, red, fourth byte. The two
    // versions differ only in that last byte, which decides between opaque and real alpha. Such
    // rows need no padding.
    std::vector<uint8_t> rgb32_no_alpha, rgb32_alpha;
    for (uint32_t c : {R, G, B, W})
        for (int i = 0; i < 4; ++i) {
            rgb32_no_alpha.push_back(i == 3 ? 0 : static_cast<uint8_t>(c >> (8 * i)));
            rgb32_alpha.push_back(i == 3 ? 0x80 : static_cast<uint8_t>(c >> (8 * i)));
        }
    // In the bottom-up cases the first stored row comes out last: rgb24 holds R G, then B W, and
    // decodes to B W R G. In the 1-bit case 0x40 is binary 01000000, so the leftmost pixel takes
    // entry 0 and the next entry 1. In the bit-field case the masks give red 31 bits, green none
    // and blue one, so a pixel of all ones becomes full red and full blue, opaque.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<uint32_t> pixels;  // top row first
    } cases[] = {
        {"24 bits, bottom row first", bmp(2, 2, 24, 0, {}, rgb24), {B, W, R, G}},
        {"24 bits, top-down", bmp(2, -2, 24, 0, {}, rgb24), {R, G, B, W}},
        {"8 bits with a palette", bmp(2, 2, 8, 0, {0xFF0000, 0x00FF00}, {1, 0, 0, 0, 0, 1, 0, 0}), {R, G, G, R}},
        {"1 bit", bmp(2, 1, 1, 0, {0x000000, 0xFFFFFF}, {0x40, 0, 0, 0}), {0xFF000000u, W}},
        {"32 bits, fourth byte all 0: opaque", bmp(2, 2, 32, 0, {}, rgb32_no_alpha), {B, W, R, G}},
        {"32 bits, fourth byte set: alpha", bmp(2, 2, 32, 0, {}, rgb32_alpha),
         {0x800000FFu, 0x80FFFFFFu, 0x80FF0000u, 0x8000FF00u}},
        // RLE8: a run of 2, end of line, a move past the second row's first
        // pixel (which keeps palette entry 0), one pixel, end of picture.
        // Bit fields: the masks stand where the palette would.
        {"bit fields of 31 and 1 bits", bmp(1, 1, 32, 3, {0xFFFFFFFEu, 0, 1}, {0xFF, 0xFF, 0xFF, 0xFF}), {0xFFFF00FFu}},
        {"RLE8 with a move", bmp(2, 2, 8, 1, {0x0000FF, 0xFF0000}, {2, 1, 0, 0, 0, 2, 1, 0, 1, 1, 0, 1}), {B, R, R, R}},
    };
    for (const auto& c : cases) EXPECT_EQ(decoded(c.file), c.pixels) << c.what;
}

TEST(BmpDecode, MalformedFilesLeaveTheImageAsItWas) {
    const std::vector<uint8_t> rgb24(16, 0x55);
    // Takes the file by value, so each case changes its own copy and good stays intact for the
    // next one.
    auto with = [](std::vector<uint8_t> f, const std::function<void(std::vector<uint8_t>&)>& change) {
        change(f);
        return f;
    };
    const std::vector<uint8_t> good = bmp(2, 2, 24, 0, {}, rgb24);
    // Worked sizes: good has 54 + 16 bytes, so an offset of 60 leaves 10 of the 16 pixel bytes
    // needed. The 32769-wide row is complete, 98307 bytes and one of padding, so missing data is
    // no reason to refuse it. 8192 x 4097 is one row more than 2^25 pixels.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"not BM", with(good, [](auto& f) { f[0] = 'X'; })},
        {"cut pixel data", with(good, [](auto& f) { f.pop_back(); })},
        {"cut header", std::vector<uint8_t>(good.begin(), good.begin() + 30)},
        {"pixels past the end", with(good, [](auto& f) { f[10] = 60; })},
        {"width 0", bmp(0, 2, 24, 0, {}, rgb24)},
        {"height -2^31", bmp(2, INT32_MIN, 24, 0, {}, rgb24)},
        {"32769 wide", bmp(32769, 1, 24, 0, {}, std::vector<uint8_t>(32769 * 3 + 1))},
        {"over 2^25 pixels", bmp(8192, 4097, 8, 0, {0}, {})},
        {"index beyond the palette", bmp(2, 1, 8, 0, {0, 0}, {0, 5, 0, 0})},
        {"RLE8 cut before its end", bmp(2, 2, 8, 1, {0, 0}, {2, 1, 0})},
        {"RLE8 top-down", bmp(2, -2, 8, 1, {0, 0}, {0, 1})},
        {"unknown compression", bmp(2, 2, 24, 4, {}, rgb24)},
        {"2 bits", bmp(2, 2, 2, 0, {0, 0, 0, 0}, rgb24)},
        {"bit fields without masks", bmp(1, 1, 32, 3, {0, 0, 0}, {1, 2, 3, 4})},
    };
    // The process id keeps test runs going on at the same time from overwriting each other's file.
    const fs::path file = fs::temp_directory_path() / ("sky_bmp_" + std::to_string(::getpid()) + ".bmp");
    Image* image = create_image(4, 4, 0xFF123456u);
    for (const auto& c : cases) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before load_bmp opens it. Each case truncates the previous one.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.file.data()),
                                                    static_cast<std::streamsize>(c.file.size()));
        load_bmp(file.c_str(), image);
        int changed = 0;
        // Looks at the whole 4x4 image, not just the 2x2 corner a good file would cover, so a
        // stray write elsewhere counts as well.
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 4; ++x) changed += image->pixels[y * image->pitch / 4 + x] != 0xFF123456u;
        EXPECT_EQ(changed, 0) << c.what;
    }
    // The good file loads, clipped to the image's top-left.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(good.data()),
                                                static_cast<std::streamsize>(good.size()));
    load_bmp(file.c_str(), image);
    // The sixteen 0x55 bytes give grey pixels with opaque alpha. Column 2 lies right of the
    // 2-pixel picture and keeps the fill colour.
    EXPECT_EQ(image->pixels[0], 0xFF555555u);
    EXPECT_EQ(image->pixels[2], 0xFF123456u);
    destroy_image(image);
    fs::remove(file);
}
