// SPDX-License-Identifier: Zlib
// Automatic temporary names: the first load of a process writes tmpfile1.wav,
// inside a private folder under $TMPDIR, never in the current folder. Its own
// process, so that the counter starts at 0 and the folder is not made yet.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "mp3_support.h"
#include "sound/snx.h"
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
    EXPECT_TRUE(holds_only_its_lock(folder));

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

// A killed process leaves its folder behind. The first folder a process
// makes sweeps its parent of the stale ones: ours by name, this user's real
// directories, with a lock file nobody holds; and of those only our files.
TEST(Mp3TempName, StaleFoldersOfDeadProcessesGoAndNothingElse) {
    char pattern[] = "/tmp/snx_tmpdir_sweep_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path tmpdir = pattern;
    auto make = [&](const std::string& name, std::initializer_list<const char*> files) {
        std::filesystem::create_directory(tmpdir / name);
        for (const char* f : files) std::ofstream(tmpdir / name / f) << "partial";
    };
    make("snx-dead01", {"lock", "tmpfile3.wav"});            // killed mid-load
    make("snx-dead02", {"lock"});                            // killed between loads
    make("snx-alive1", {"tmpfile1.wav"});                    // locked below: its process lives
    std::ofstream(tmpdir / "snx-alive1" / "lock") << "";
    make("snx-nolock", {"tmpfile1.wav"});                    // no lock: not ours, or being made
    make("snx-mixed1", {"lock", "tmpfile2.wav", "notes.txt"});  // someone else's file in it
    make("other-dead", {"lock", "tmpfile1.wav"});            // not our name
    make("elsewhere", {"lock", "tmpfile1.wav"});
    std::filesystem::create_directory_symlink(tmpdir / "elsewhere", tmpdir / "snx-link01");
    std::ofstream(tmpdir / "snx-file01") << "a file, not a folder";
    const int held = ::open((tmpdir / "snx-alive1" / "lock").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TMPDIR", tmpdir.c_str(), 1);
        Engine engine(44100, 2, 1024);
        int32_t h = -1;
        const bool loaded = engine.ok && SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr) == 1;
        SNX_EXIT();
        ::_exit(loaded ? 0 : 1);  // not the parent's exit handlers, which remove its folders
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(held);

    struct Expect {
        const char* path;
        bool exists;
    };
    const Expect expected[] = {
        {"snx-dead01", false},           {"snx-dead02", false},
        {"snx-alive1/tmpfile1.wav", true}, {"snx-nolock/tmpfile1.wav", true},
        {"snx-mixed1/notes.txt", true},  {"snx-mixed1/tmpfile2.wav", false},
        {"snx-mixed1/lock", false},      {"other-dead/tmpfile1.wav", true},
        {"elsewhere/lock", true},        {"elsewhere/tmpfile1.wav", true},
        {"snx-file01", true},
    };
    for (const Expect& e : expected) EXPECT_EQ(std::filesystem::exists(tmpdir / e.path), e.exists) << e.path;
    // The child's own folder went with it.
    size_t ours = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmpdir))
        ours += entry.path().filename().string().rfind("snx-", 0) == 0;
    EXPECT_EQ(ours, 5u);  // alive1, nolock, mixed1, link01, file01
    std::filesystem::remove_all(tmpdir);
}

// A process's own folder is locked from the moment it exists, so a sweep of
// another process never takes it.
TEST(Mp3TempName, TheOwnFolderIsLockedWhileItExists) {
    const std::filesystem::path tmpdir = enter_private_dir() / "lockdir";
    std::filesystem::create_directories(tmpdir);
    ::setenv("TMPDIR", tmpdir.c_str(), 1);
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    int32_t h = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, nullptr), 1);
    const std::string folder = snx_temp_folder();
    ASSERT_FALSE(folder.empty());
    const int lock = ::open((folder + "/lock").c_str(), O_RDONLY);
    ASSERT_GE(lock, 0);
    EXPECT_NE(::flock(lock, LOCK_EX | LOCK_NB), 0);  // held by the engine
    snx_sweep_stale_temp_folders(tmpdir.string(), "");
    EXPECT_TRUE(std::filesystem::exists(folder + "/lock"));
    ::close(lock);
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder));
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
