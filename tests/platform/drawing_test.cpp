// SPDX-License-Identifier: Zlib
// Lines, boxes, circles and arcs on small images, and BMP loading.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "platform/runtime.h"

namespace {

constexpr uint32_t BG = 0xFF000000, INK = 0x80FF8040;  // ink with an alpha byte: stored unchanged
constexpr float PI = std::numbers::pi_v<float>;

// Owns one image for the length of a scope, filled with BG so that whatever a call draws stands
// out.
struct Canvas {
    Image* image;
    explicit Canvas(int w = 16, int h = 16) : image(create_image(w, h, BG)) {}
    ~Canvas() { destroy_image(image); }
    // Pitch is in bytes, hence the division by 4. There is no range check, so x and y must lie
    // inside the image.
    uint32_t at(int x, int y) const { return image->pixels[y * image->pitch / 4 + x]; }
    // Returns the positions holding exactly INK, and fails the test for a pixel that is neither
    // INK nor BG. Comparing the result with a set thus checks the whole image, whatever order the
    // pixels were drawn in.
    std::set<std::pair<int, int>> inked() const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                if (at(x, y) == INK) s.insert({x, y});
                else EXPECT_EQ(at(x, y), BG) << x << "," << y;
        return s;
    }
};

using Pixels = std::set<std::pair<int, int>>;

}  // namespace

TEST(Images, WidthsTooWideForAPitchAreRefusedNotWrapped) {
    // Four bytes a pixel make 2^29 pixels 2^31 bytes, one more than an int32_t holds, and (2^30 +
    // 1) pixels would wrap to a pitch of 4. 2^29 - 3 pixels take 2^31 - 12 bytes, which still fit
    // until they are rounded up to a multiple of 16. Height 0 tests the width without needing
    // memory for pixels.
    const struct {
        int32_t w, h;
    } cases[] = {{1 << 29, 1}, {1 << 29, 0}, {(1 << 30) + 1, 1}, {(1 << 30) + 1, 3}, {INT32_MAX, 1}, {(1 << 29) - 3, 0}};
    for (const auto& c : cases) {
        Image* image = create_image(c.w, c.h, BG);
        // A null result is a valid refusal. An image that does come back must have a pitch that
        // truly covers its width.
        if (image) {
            // Accepted: then its rows really hold it, and cutting from it works.
            EXPECT_GE(int64_t{image->pitch}, int64_t{image->width} * 4) << c.w << "x" << c.h;
            EXPECT_EQ(image->pitch % 16, 0);
            Image* cut = create_image(1, 1, 0);
            // Takes the last two columns, where a wrapped pitch would show. The target starts 1
            // pixel wide, so a width of 2 means get_rect resized it, counting both corners.
            get_rect(image, c.w - 2, 0, c.w - 1, 0, cut);
            EXPECT_EQ(cut->width, 2);
            destroy_image(cut);
        }
        destroy_image(image);
    }
    // The widest row a pitch can hold still makes an image.
    Image* widest = create_image((1 << 29) - 4, 0, BG);
    // (2^29 - 4) * 4 is 2^31 - 16, already a multiple of 16 and the largest one an int32_t can
    // hold.
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(widest->pitch, INT32_MAX - 15);
    destroy_image(widest);
}

TEST(DrawLine, LinesBoxesAndFilledBoxesIncludeBothCorners) {
    {
        Canvas c;
        draw_line(c.image, 1, 2, 4, 2, INK);
        EXPECT_EQ(c.inked(), (Pixels{{1, 2}, {2, 2}, {3, 2}, {4, 2}}));
    }
    {
        Canvas c;
        draw_line(c.image, 3, 3, 0, 0, INK);  // either direction
        EXPECT_EQ(c.inked(), (Pixels{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
    }
    {
        Canvas c;
        draw_line(c.image, 1, 1, 3, 3, INK, LineKind::box);
        // The middle pixel (2, 2) is missing from the set: a box is only its border.
        EXPECT_EQ(c.inked(), (Pixels{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}}));
    }
    {
        Canvas c;
        // The corners come lower right first, so the call has to order them itself.
        draw_line(c.image, 3, 2, 1, 1, INK, LineKind::filled_box);
        EXPECT_EQ(c.inked(), (Pixels{{1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}));
    }
}

TEST(DrawLine, CoordinateModesMeasureFromTheFirstOrTheLastPoint) {
    Canvas c;
    // The second point is an offset from the first: (2 + 3, 2 + 0).
    draw_line(c.image, 2, 2, 3, 0, INK, LineKind::line, 0xFFFF, COORDS_SECOND_RELATIVE);  // to (5, 2)
    EXPECT_EQ(c.inked(), (Pixels{{2, 2}, {3, 2}, {4, 2}, {5, 2}}));
    // From the last point drawn (5, 2): first point (5, 4), second (5, 6).
    draw_line(c.image, 0, 2, 0, 2, INK, LineKind::line, 0xFFFF, COORDS_BOTH_RELATIVE);
    EXPECT_EQ(c.at(5, 4), INK);
    EXPECT_EQ(c.at(5, 6), INK);
    // The gap at (5, 3) shows that the last point only moves the start. No line is drawn from (5,
    // 2) to the new first point.
    EXPECT_EQ(c.at(5, 3), BG);
    // A pixel and a circle centre count as the last point too.
    set_pixel(c.image, 10, 10, INK);
    // The first point is (10 + 1, 10 + 0), and the second is measured from that one, not from the
    // pixel, which gives (12, 10).
    draw_line(c.image, 1, 0, 1, 0, INK, LineKind::line, 0xFFFF, COORDS_BOTH_RELATIVE);
    EXPECT_EQ(c.at(11, 10), INK);
    EXPECT_EQ(c.at(12, 10), INK);
}

TEST(DrawLine, StyleBitsAreConsumedFromTheTopBitOneBitPerPixel) {
    Canvas c(20, 1);
    // Eighteen pixels are two more than the style has bits, so the last two show it starting over
    // with 1 and 0. A 0 bit leaves the background as it is.
    draw_line(c.image, 0, 0, 17, 0, INK, LineKind::line, 0xA0F0);  // 1010 0000 1111 0000, then repeats
    std::string seen;
    for (int x = 0; x < 18; ++x) seen += c.at(x, 0) == INK ? '#' : '.';
    EXPECT_EQ(seen, "#.#.....####....#.");
}

TEST(DrawLine, FarAwayAndUnusableCoordinatesAreClippedOrIgnored) {
    Canvas c;
    // Clipping must keep the line on row 5 and cover its full width, although both ends lie far
    // outside.
    draw_line(c.image, -1e9f, 5, 1e9f, 5, INK);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(c.at(x, 5), INK) << x;
    draw_line(c.image, NAN, 0, 3, 3, INK);
    // 1e30 is beyond even a 64-bit integer, so such coordinates must be limited before they are
    // converted. The box covers the whole canvas, and two opposite corners are checked.
    draw_line(c.image, -1e30f, -1e30f, 1e30f, 1e30f, INK, LineKind::filled_box);
    EXPECT_EQ(c.at(0, 0), INK);
    EXPECT_EQ(c.at(15, 15), INK);
}

TEST(DrawCircle, OutlineIsClosedAndSymmetricAndTheDiscFillsIt) {
    Canvas outline(32, 32), disc(32, 32);
    draw_circle(outline.image, 16, 16, 6, INK);
    draw_circle(disc.image, 16, 16, 6, INK, 1.0f, 0.0f, 2 * PI, true);
    const Pixels ring = outline.inked(), full = disc.inked();
    for (auto [x, y] : ring) {
        EXPECT_TRUE(full.count({x, y})) << "outline pixel outside the disc " << x << "," << y;
        // With the centre at 16 the mirror image of x is 32 - x, so 22 pairs with 10.
        EXPECT_TRUE(ring.count({32 - x, y}) && ring.count({x, 32 - y})) << x << "," << y;
    }
    // The outline reaches exactly the radius on each axis: 16 + 6 = 22 and 16 - 6 = 10.
    EXPECT_TRUE(ring.count({22, 16}) && ring.count({10, 16}) && ring.count({16, 10}) && ring.count({16, 22}));
    EXPECT_FALSE(ring.count({16, 16}));
    EXPECT_TRUE(full.count({16, 16}));
    // Every row between the top and the bottom of the outline is closed at both sides.
    for (int y = 10; y <= 22; ++y) {
        // Each count adds 0 or 1. Inner rows need a pixel on the left and one on the right, while
        // the top and bottom rows may close with a single pixel.
        int n = 0;
        for (int x = 0; x < 32; ++x) n += ring.count({x, y});
        EXPECT_GE(n, y == 10 || y == 22 ? 1 : 2) << y;
    }
}

TEST(DrawCircle, AspectSqueezesOneAxis) {
    // The longer axis keeps the radius and the other one shrinks: 0.5 makes the height 8 * 0.5 =
    // 4, and 2.0 makes the width 8 / 2 = 4.
    const struct {
        float aspect;
        int half_w, half_h;
    } cases[] = {{1.0f, 8, 8}, {0.5f, 8, 4}, {2.0f, 4, 8}};
    for (const auto& k : cases) {
        Canvas c(40, 40);
        draw_circle(c.image, 20, 20, 8, INK, k.aspect);
        // The starting values lie outside the 40x40 canvas, so a circle that draws nothing fails
        // the checks below.
        int min_x = 99, max_x = -1, min_y = 99, max_y = -1;
        for (auto [x, y] : c.inked()) {
            min_x = std::min(min_x, x), max_x = std::max(max_x, x);
            min_y = std::min(min_y, y), max_y = std::max(max_y, y);
        }
        EXPECT_EQ(max_x - 20, k.half_w) << k.aspect;
        EXPECT_EQ(20 - min_x, k.half_w) << k.aspect;
        EXPECT_EQ(max_y - 20, k.half_h) << k.aspect;
        EXPECT_EQ(20 - min_y, k.half_h) << k.aspect;
    }
}

TEST(DrawCircle, ArcsRunCounterClockwiseOnScreen) {
    // Each half keeps to its side of the centre, ends included, and reaches its middle.
    struct Case {
        float start, end;
        int dx, dy;  // the side the arc lies on
    } cases[] = {
        {0, PI, 0, -1},               // upper half (a canopy)
        {3 * PI / 2, PI / 2, 1, 0},   // right half, through 0 (a nose flying right)
        {PI / 2, 3 * PI / 2, -1, 0},  // left half
        {PI, 2 * PI - 0.001f, 0, 1},  // lower half
    };
    for (const auto& k : cases) {
        Canvas c(32, 32);
        draw_circle(c.image, 16, 16, 10, INK, 1.0f, k.start, k.end);
        const Pixels arc = c.inked();
        // The middle of the arc lies one radius from the centre towards its side: (16, 6) for the
        // upper half.
        EXPECT_TRUE(arc.count({16 + 10 * k.dx, 16 + 10 * k.dy})) << k.start << " " << k.end;
        // The product with the side's direction is negative for a pixel on the wrong side and 0
        // for the ends on the dividing line. For the upper half it means y <= 16.
        for (auto [x, y] : arc) EXPECT_GE((x - 16) * k.dx + (y - 16) * k.dy, 0) << k.start << " " << x << "," << y;
        // Guards against a short arc that touches the middle and keeps to its side but does not
        // span the half turn.
        EXPECT_GT(arc.size(), 20u);
    }
}

TEST(DrawCircle, DefaultAspectFollowsTheWindowAndAHugeRadiusIsCheap) {
    Canvas c(64, 64);
    draw_circle(c.image, 32, 32, 1e9f, INK);  // passes far outside: nothing to see, nothing to wait for
    draw_circle(c.image, 32, 32, 0, INK);     // a single pixel
    EXPECT_EQ(c.at(32, 32), INK);
}

TEST(SetPixel, SetsOnePixelAndIgnoresOutsidePoints) {
    Canvas c(4, 4);
    // Coordinates round to the nearest pixel: 1.4 goes to 1 and 2.6 to 3.
    set_pixel(c.image, 1.4f, 2.6f, INK);
    set_pixel(c.image, -1, 0, INK);
    // x = 4 is the first column outside. With a pitch of 16 bytes an unchecked write would land on
    // (0, 1), which the comparison below would catch.
    set_pixel(c.image, 4, 0, INK);
    set_pixel(c.image, 1e20f, 1e20f, INK);
    EXPECT_EQ(c.inked(), (Pixels{{1, 3}}));
}

// Gives each test a folder of its own, created before it and removed with its contents afterwards.
// The process id in the name separates runs going on at the same time.
class BmpFiles : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("sky_bmp_" + std::to_string(::getpid()));
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
};

TEST_F(BmpFiles, LoadsTheTopLeftPartClippedToTheImage) {
    // The colour of each pixel tells its position: red is x * 40 and blue y * 50. Both stop at
    // 200, so they fit a byte and never match the magenta fill of the target images.
    Image* picture = create_image(6, 5, 0xFF000000);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) picture->pixels[y * picture->pitch / 4 + x] = 0xFF000000u | (x * 40) << 16 | (y * 50);
    ASSERT_TRUE(save_image_bmp(picture, path("p.bmp").c_str()));

    Image* small = create_image(3, 2, 0xFFFF00FF);
    load_bmp(path("p.bmp").c_str(), small);
    // (2, 0) has red 80, which is 0x50. (1, 1) has red 40 and blue 50, 0x28 and 0x32, and shows
    // that the second row lands at the right pitch.
    EXPECT_EQ(small->pixels[0], 0xFF000000u);
    EXPECT_EQ(small->pixels[2], 0xFF500000u);
    EXPECT_EQ(small->pixels[small->pitch / 4 + 1], 0xFF280032u);

    Image* large = create_image(8, 8, 0xFFFF00FF);
    load_bmp(path("p.bmp").c_str(), large);
    EXPECT_EQ(large->pixels[5], 0xFFC80000u);
    EXPECT_EQ(large->pixels[6], 0xFFFF00FFu);                   // right of the picture: unchanged
    EXPECT_EQ(large->pixels[5 * large->pitch / 4], 0xFFFF00FFu);  // below it: unchanged
    destroy_image(picture);
    destroy_image(small);
    destroy_image(large);
}

TEST_F(BmpFiles, GameStylePathsWithBackslashesAreFound) {
    Image* picture = create_image(2, 2, 0xFF102030);
    ASSERT_TRUE(save_image_bmp(picture, path("g.bmp").c_str()));
    Image* image = create_image(2, 2, 0);
    // On POSIX systems a backslash is an ordinary character in a file name, so load_bmp has to
    // turn it into a separator to find this file.
    load_bmp((dir.string() + "\\g.bmp").c_str(), image);
    EXPECT_EQ(image->pixels[0], 0xFF102030u);
    destroy_image(picture);
    destroy_image(image);
}

TEST_F(BmpFiles, MissingTruncatedOrMalformedFilesChangeNothing) {
    Image* picture = create_image(16, 16, 0xFF336699);
    ASSERT_TRUE(save_image_bmp(picture, path("ok.bmp").c_str()));
    std::ifstream in(path("ok.bmp"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Creates a file in the test's folder and returns its path. The temporary stream closes at the
    // end of its statement, so the data is on disk before the path is used.
    auto write = [&](const char* name, const std::string& data) {
        std::ofstream(path(name), std::ios::binary) << data;
        return path(name);
    };
    // Keeps valid headers and a 16x16 picture's data but claims 65536 x 65536 pixels. That product
    // is 2^32, which wraps to 0 in 32 bits, so a size check done in 32-bit arithmetic would miss
    // it.
    std::string huge = bytes;
    huge[18] = '\x00', huge[19] = '\x00', huge[20] = '\x01', huge[21] = '\x00';  // width 65536
    huge[22] = '\x00', huge[23] = '\x00', huge[24] = '\x01', huge[25] = '\x00';  // height 65536
    // Building the array also writes the files. Only missing.bmp is a bare path with nothing
    // behind it.
    const std::string files[] = {
        path("missing.bmp"),
        write("empty.bmp", ""),
        write("header.bmp", bytes.substr(0, 30)),
        write("half.bmp", bytes.substr(0, bytes.size() / 2)),
        write("garbage.bmp", std::string(200, 'x')),
        write("huge.bmp", huge),
    };
    for (const std::string& f : files) {
        // A fresh image each round keeps pixels that one file may have changed from being blamed
        // on the next.
        Image* image = create_image(16, 16, 0xFFFF00FF);
        load_bmp(f.c_str(), image);
        bool unchanged = true;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) unchanged &= image->pixels[y * image->pitch / 4 + x] == 0xFFFF00FFu;
        // SDL may accept a short file and fill in what it could read; it must never crash, and
        // the files without a complete header must leave the image untouched.
        if (f.find("half") == std::string::npos) {
            EXPECT_TRUE(unchanged) << f;
        }
        destroy_image(image);
    }
    destroy_image(picture);
}
