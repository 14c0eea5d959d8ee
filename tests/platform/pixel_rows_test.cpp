// SPDX-License-Identifier: Zlib
// The put modes: the integer rules on chosen pixels, every vector worker
// against its plain twin, and clipping.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/pixel_rows.h"
#include "platform/runtime.h"

namespace {

// Runs put_image and the row workers on small images and pixel rows and compares the resulting
// 32-bit values exactly, then checks image creation and get_rect. put_one paints one source pixel
// over one target pixel, which lets the table of put modes state a rule per line. The row test
// takes plain_pixel_rows as the reference and runs the vector workers on copies of the same random
// data. The tests own the images they create and destroy them themselves.
uint32_t put_one(uint32_t d, uint32_t s, PutMode mode, int32_t level) {
    Image* target = create_image(1, 1, d);
    Image* source = create_image(1, 1, s);
    put_image(target, 0, 0, source, mode, level);
    const uint32_t out = target->pixels[0];
    destroy_image(target);
    destroy_image(source);
    return out;
}

}  // namespace

TEST(PutImage, FollowsTheIntegerRulesOfEachMode) {
    // Fractions round down, for falling values too. Alpha 0x80 over zero gives 255 * 128 / 256 =
    // 127.5, so 0x7F, and 128 * 128 / 256 = 0x40 in the alpha channel. Blend level 60 on a channel
    // of 1 gives 1 - 61 / 256 = 0.76, so 0; rounding the negative step towards zero would leave it
    // at 1 for good.
    const struct {
        PutMode mode;
        int32_t level;
        uint32_t d, s, expected;
    } cases[] = {
        // transparent: key skipped, others copied with alpha 0
        {PutMode::transparent, 0, 0xFF123456, 0xFFFF00FF, 0xFF123456},
        {PutMode::transparent, 0, 0xFF123456, 0x00FF00FF, 0xFF123456},
        {PutMode::transparent, 0, 0xFF123456, 0xFFABCDEF, 0x00ABCDEF},
        // alpha: d + (s - d) * sA / 256 on all four channels, key not tested
        {PutMode::alpha, 0, 0xFF000000, 0x96FFFFFF, 0xC1959595},  // A: 255 - 61.5 -> 193; RGB: 149.4 -> 149
        {PutMode::alpha, 0, 0x00000000, 0x80FF00FF, 0x407F007F},
        {PutMode::alpha, 0, 0x11223344, 0x00FFFFFF, 0x11223344},
        // blend: key skipped, d + (s - d) * (level + 1) / 256
        {PutMode::blend, 255, 0x11223344, 0xAABBCCDD, 0xAABBCCDD},
        {PutMode::blend, 255, 0x11223344, 0x12FF00FF, 0x11223344},
        {PutMode::blend, 127, 0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F},
        {PutMode::blend, 20, 0xFFFFFFFF, 0xFF000000, 0xFFEAEAEA},  // 255 - 20.9: the floor is 234
        {PutMode::blend, 20, 0xFF0A0A0A, 0xFF000000, 0xFF090909},  // fades reach black: 10 - 0.82 -> 9
        {PutMode::blend, 60, 0xFF010101, 0xFF000000, 0xFF000000},
        {PutMode::blend, 0, 0xFF123456, 0xFFABCDEF, 0x00ABCDEF},    // level 0 acts as transparent
        {PutMode::blend, -5, 0xFF123456, 0xFFABCDEF, 0x00ABCDEF},   // below 0: as 0
        {PutMode::blend, 999, 0x11223344, 0xAABBCCDD, 0xAABBCCDD},  // above 255: as 255
    };
    for (const auto& c : cases) {
        EXPECT_EQ(put_one(c.d, c.s, c.mode, c.level), c.expected)
            << std::hex << "mode " << int(c.mode) << " level " << std::dec << c.level << std::hex << " d " << c.d
            << " s " << c.s;
    }
}

TEST(PixelRows, VectorWorkersMatchThePlainRuleOnEveryLevel) {
    // The fixed seed gives the same pixels on each run, so a mismatch can be repeated.
    std::mt19937 rng(7);
    const int n = 1003;  // not a multiple of any vector width: the tails count too
    std::vector<uint32_t> src(n), dst(n), expected(n), got(n);
    for (auto& p : src) {
        p = rng();
        // A random pixel would hardly ever hit the 24-bit key colour, so about one in five is
        // forced to it; otherwise the skipping of keys would go untested.
        if (rng() % 5 == 0) p = (p & 0xFF000000u) | 0x00FF00FFu;  // key pixels with any alpha
    }
    for (auto& p : dst) p = rng();
    std::vector<const PixelRowWorkers*> workers = {&vector_pixel_rows};
    // Calling the AVX2 worker on a processor without AVX2 would stop the program with an illegal
    // instruction.
    if (cpu_has_avx2()) workers.push_back(&avx2_pixel_rows);
    for (const PixelRowWorkers* w : workers) {
        SCOPED_TRACE(w->name);
        // The workers write into their target row, so both copies start again from dst before each
        // comparison.
        expected = dst;
        got = dst;
        plain_pixel_rows.transparent(expected.data(), src.data(), n);
        w->transparent(got.data(), src.data(), n);
        EXPECT_EQ(got, expected) << "transparent";
        expected = dst;
        got = dst;
        plain_pixel_rows.alpha(expected.data(), src.data(), n);
        w->alpha(got.data(), src.data(), n);
        EXPECT_EQ(got, expected) << "alpha";
        // Here a is level + 1, the weight out of 256, so 1 to 256 covers levels 0 to 255. ASSERT
        // ends the test at the first wrong level instead of printing 1003 pixels for many of them.
        for (uint32_t a = 1; a <= 256; ++a) {
            expected = dst;
            got = dst;
            plain_pixel_rows.blend(expected.data(), src.data(), n, a);
            w->blend(got.data(), src.data(), n, a);
            ASSERT_EQ(got, expected) << "blend a=" << a;
        }
    }
}

TEST(PixelRows, StartUpPicksAWorkerThisMachineRuns) {
    const PixelRowWorkers& w = pixel_rows();
    // Compares addresses: the choice must be one of the shared worker tables itself, not a copy.
    EXPECT_EQ(&w, cpu_has_avx2() ? &avx2_pixel_rows : &vector_pixel_rows);
}

TEST(PutImage, ClipsAtEveryEdgeAndLeavesTheRestAlone) {
    const struct {
        int32_t x, y;
        // At x = -2 the source covers columns -2 to 0, so one column of three rows is left: 3
        // pixels. At (-1, -1) two columns and two rows remain: 4. At x = -3 or 4 it just misses
        // the target.
        int painted;  // pixels of the 4x4 target covered by the 3x3 source
    } cases[] = {{0, 0, 9}, {1, 1, 9}, {-2, 0, 3}, {3, 3, 1}, {-3, 0, 0}, {4, 0, 0}, {0, -2, 3}, {-1, -1, 4}};
    for (const auto& c : cases) {
        Image* target = create_image(4, 4, 0xFF000000);
        Image* source = create_image(3, 3, 0xFFFFFFFF);
        // Blend at level 255 replaces the target pixel outright, and white is not the key colour,
        // so a covered pixel turns from black to white and can be counted.
        put_image(target, c.x, c.y, source, PutMode::blend, 255);
        int painted = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // The pitch is in bytes and a pixel takes four, hence the division; rows may be
                // longer than the width, so width must not be used to step between them.
                const uint32_t p = target->pixels[y * target->pitch / 4 + x];
                const bool inside = x >= c.x && x < c.x + 3 && y >= c.y && y < c.y + 3;
                EXPECT_EQ(p, inside ? 0xFFFFFFFFu : 0xFF000000u) << c.x << "," << c.y << " at " << x << "," << y;
                painted += p == 0xFFFFFFFFu;
            }
        EXPECT_EQ(painted, c.painted);
        destroy_image(target);
        destroy_image(source);
    }
}

TEST(Image, PitchIsAMultipleOf16AndNewImagesAreFilled) {
    // The widths lie on and around multiples of four pixels, which is 16 bytes: 4 pixels fill 16
    // bytes exactly, while 5 need 20 and so a pitch of at least 32.
    for (int32_t w : {1, 3, 4, 5, 16, 17, 480}) {
        Image* image = create_image(w, 2);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->pitch % 16, 0) << w;
        EXPECT_GE(image->pitch, w * 4);
        EXPECT_EQ(image->pixels[0], DEFAULT_IMAGE_COLOUR);
        // The last visible pixel of the second row, which shows that the fill goes beyond the
        // first row.
        EXPECT_EQ(image->pixels[image->pitch / 4 + w - 1], DEFAULT_IMAGE_COLOUR);
        destroy_image(image);
    }
    Image* white = create_image(2, 2, 0xFFFFFFFF);
    EXPECT_EQ(white->pixels[1], 0xFFFFFFFFu);
    destroy_image(white);
}

TEST(GetRect, CopiesTheRectangleAndResizesTheDestination) {
    Image* source = create_image(8, 8, 0);
    // Each pixel holds its own index, y * 8 + x, so a copied value tells where it came from.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) source->pixels[y * source->pitch / 4 + x] = uint32_t(y * 8 + x);
    Image* dest = create_image(1, 1, 0);
    // Both corners belong to the rectangle: columns 2 to 5 and rows 3 to 4 make 4 x 2. The first
    // pixel is 3 * 8 + 2 = 26, and the next row starts at 34.
    get_rect(source, 2, 3, 5, 4, dest);
    ASSERT_EQ(dest->width, 4);
    ASSERT_EQ(dest->height, 2);
    EXPECT_EQ(dest->pixels[0], 26u);
    EXPECT_EQ(dest->pixels[3], 29u);
    EXPECT_EQ(dest->pixels[dest->pitch / 4], 34u);
    // A rectangle reaching outside the source takes only what is inside.
    get_rect(source, 6, 6, 9, 9, dest);
    // The size follows the rectangle asked for, not the part inside. Columns 6 and 7 exist, so the
    // first pixel is 6 * 8 + 6 = 54; column 8 does not, so the third keeps the default colour.
    ASSERT_EQ(dest->width, 4);
    EXPECT_EQ(dest->pixels[0], 54u);
    EXPECT_EQ(dest->pixels[2], DEFAULT_IMAGE_COLOUR);
    // Cut an image down in place.
    get_rect(source, 1, 1, 2, 2, source);
    ASSERT_EQ(source->width, 2);
    // Source and destination are the same image, so the old pixels must be read before the resize
    // gives them up: 1 * 8 + 1 = 9 and 2 * 8 + 2 = 18.
    EXPECT_EQ(source->pixels[0], 9u);
    EXPECT_EQ(source->pixels[source->pitch / 4 + 1], 18u);
    destroy_image(source);
    destroy_image(dest);
}
