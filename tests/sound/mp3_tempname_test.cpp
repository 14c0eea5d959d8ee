// SPDX-License-Identifier: Zlib
// Automatic temporary names: the first load of a process writes tmpfile1.wav,
// inside a private folder under $TMPDIR, never in the current folder. Its own
// process, so that the counter starts at 0 and the folder is not made yet.
#include <sys/stat.h>
#include <sys/wait.h>

#include "mp3_support.h"
#include "sound/snx_mp3.h"

namespace {

using namespace mp3test;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Mp3TempName, CountsUpInAPrivateFolderAndLeavesTheCurrentFolderAlone) {
    // The private folder goes under $TMPDIR.
    const std::filesystem::path tmpdir = enter_private_dir() / "tmpdir";
    std::filesystem::create_directories(tmpdir);
    ASSERT_EQ(::setenv("TMPDIR", tmpdir.c_str(), 1), 0);

    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(snx_temp_counter(), 0);
    EXPECT_EQ(snx_temp_folder(), "");

    // A user's own files of the automatic names stay as they are.
    { std::ofstream("tmpfile1.wav") << "mine"; }
    { std::ofstream("victim.txt") << "keep me"; }
    std::filesystem::create_symlink("victim.txt", "tmpfile3.wav");

    // A load that fails before reading its file takes no name.
    int32_t h = -1;
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("empty.mp3").c_str(), &h, nullptr), 0);
    EXPECT_EQ(snx_temp_counter(), 0);

    // 1: the load succeeds in the private folder and cleans up there.
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr), 1);
    EXPECT_EQ(snx_temp_counter(), 1);
    const std::string folder = snx_temp_folder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), tmpdir);
    struct stat st{};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(read_text("tmpfile1.wav"), "mine");

    // 2: fails after reading its file (nothing decodes), still takes a name.
    { std::ofstream("zeros.mp3", std::ios::binary) << std::string(100, '\0'); }
    EXPECT_EQ(SNX_LOAD_MP3FILE("zeros.mp3", &h, nullptr), 0);
    EXPECT_EQ(snx_temp_counter(), 2);

    // 3: the link in the current folder is neither followed nor removed.
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("m22.mp3").c_str(), &h, ""), 1);
    EXPECT_EQ(snx_temp_counter(), 3);
    EXPECT_TRUE(std::filesystem::is_symlink("tmpfile3.wav"));
    EXPECT_EQ(read_text("victim.txt"), "keep me");
    EXPECT_EQ(snx_temp_folder(), folder);  // one folder for the whole run
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A name the caller gives is used as given, in the current folder.
    EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, "given.wav"), 1);
    EXPECT_FALSE(std::filesystem::exists("given.wav"));
    EXPECT_EQ(read_text("tmpfile1.wav"), "mine");

    // SNX_EXIT removes the folder, with anything left in it.
    { std::ofstream(folder + "/leftover.wav") << "x"; }
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_EQ(snx_temp_folder(), "");
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
    ::unsetenv("TMPDIR");
}

TEST(Mp3TempName, TheFolderGoesWhenTheProcessEnds) {
    // Outside the test's own folder, which the child's exit removes.
    char pattern[] = "/tmp/snx_tmpdir_exit_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path tmpdir = pattern;
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        Engine engine(44100, 2, 1024);
        int32_t h = -1;
        const bool loaded = engine.ok && SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr) == 1;
        const bool made = !std::filesystem::is_empty(tmpdir);
        std::exit(loaded && made ? 0 : 1);  // no SNX_EXIT of its own
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmpdir));
    std::filesystem::remove_all(tmpdir);
}

}  // namespace
