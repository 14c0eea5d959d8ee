// SPDX-License-Identifier: Zlib
// Automatic temporary names: the first load of a process writes tmpfile1.wav.
// Its own process, so that the counter starts at 0.
#include <sys/stat.h>

#include "mp3_support.h"
#include "sound/snx_mp3.h"

namespace {

using namespace mp3test;

TEST(Mp3TempName, CountsUpOverFailuresAndNeverFollowsAPlantedLink) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(snx_temp_counter(), 0);

    // A load that fails before reading its file takes no name.
    int32_t h = -1;
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("empty.mp3").c_str(), &h, nullptr), 0);
    EXPECT_EQ(snx_temp_counter(), 0);

    // 1: a stale tmpfile1.wav is replaced; the load succeeds and cleans up.
    { std::ofstream("tmpfile1.wav") << "stale"; }
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr), 1);
    EXPECT_EQ(snx_temp_counter(), 1);
    EXPECT_FALSE(std::filesystem::exists("tmpfile1.wav"));

    // 2: fails after reading its file (nothing decodes), still takes a name.
    { std::ofstream("zeros.mp3", std::ios::binary) << std::string(100, '\0'); }
    EXPECT_EQ(SNX_LOAD_MP3FILE("zeros.mp3", &h, nullptr), 0);
    EXPECT_EQ(snx_temp_counter(), 2);

    // 3: a symbolic link planted under the next name is removed, not
    // followed: its target keeps its contents.
    { std::ofstream("victim.txt") << "keep me"; }
    std::filesystem::create_symlink("victim.txt", "tmpfile3.wav");
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &h, nullptr), 1);
    EXPECT_EQ(snx_temp_counter(), 3);
    EXPECT_FALSE(std::filesystem::is_symlink("tmpfile3.wav"));
    std::ifstream victim("victim.txt");
    std::string text;
    std::getline(victim, text);
    EXPECT_EQ(text, "keep me");
    EXPECT_TRUE(temp_files().empty());
}

}  // namespace
