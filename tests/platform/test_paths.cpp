// SPDX-License-Identifier: Zlib
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

// Checks that native_path turns backslashes into slashes one for one, without merging doubled
// ones, and that open_native applies the same conversion before it opens a file.
TEST(NativePath, TurnsEveryBackslashIntoASlashAndNothingElse) {
    const struct {
        const char* game;
        const char* native;
    } cases[] = {
        {"data\\font.bmp", "data/font.bmp"},
        {"data\\Skydroppers Scores.dat", "data/Skydroppers Scores.dat"},
        {"data/airplane.mp3", "data/airplane.mp3"},
        {"a\\\\b\\", "a//b/"},
        {"", ""},
        {"no separators", "no separators"},
    };
    for (const auto& c : cases) EXPECT_EQ(native_path(c.game), c.native) << c.game;
}

TEST(NativePath, OpensGameFileNamesOnThisSystem) {
    const auto dir = std::filesystem::temp_directory_path() / "sky_paths_test";
    std::filesystem::create_directories(dir);
    // Only the last separator is a backslash; left unconverted, it would become part of a file
    // name beside dir, and the check for hello.txt inside dir would fail.
    const std::string game_name = dir.string() + "\\hello.txt";
    std::FILE* f = open_native(game_name, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hi", f);
    std::fclose(f);
    EXPECT_TRUE(std::filesystem::exists(dir / "hello.txt"));
    std::filesystem::remove_all(dir);
}
