// SPDX-License-Identifier: Zlib
// The per-user folder, saving without losing the old file, the clean-up of
// temporaries a killed save leaves, reading only regular files, and the copy
// of a game file made on the first run.
#include "platform/user_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "sanitized.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

using support::read_file;
using support::write_file;

mode_t mode_of(const fs::path& p) {
    struct stat st{};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Sets or clears an environment variable for one test.
class EnvVar {
public:
    EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvVar() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class UserFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("sky_user_files_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_directory() && !e.is_symlink()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }

    // Runs `body` in a child process, as user nobody when the tests run as
    // root (root writes into read-only folders), after `dir` was handed to
    // that user; the child's failures fail the test.
    void in_child(const std::function<void()>& body, bool unprivileged) {
        const bool drop = unprivileged && ::geteuid() == 0;
        if (drop) hand_over(65534, 65534);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (drop && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            // An exception must not leave the child running the rest of
            // the tests.
            try {
                body();
            } catch (...) {
                ::_exit(4);
            }
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
        if (drop) hand_over(::geteuid(), ::getegid());
    }

    void hand_over(uid_t uid, gid_t gid) {
        ASSERT_EQ(::lchown(dir.c_str(), uid, gid), 0);
        for (const auto& e : fs::recursive_directory_iterator(dir)) ASSERT_EQ(::lchown(e.path().c_str(), uid, gid), 0);
    }
};

TEST_F(UserFiles, FolderFollowsTheBaseDirectoryRulesAndIsPrivate) {
    const std::string d = dir.string();
    const struct {
        std::optional<std::string> xdg, home;
        std::string expected;  // "" : unavailable
    } cases[] = {
        {d + "/xdg", d + "/home", d + "/xdg/skydroppers/"},
        {d + "/xdg2///", d + "/home", d + "/xdg2/skydroppers/"},
        {std::string("relative/xdg"), d + "/home", d + "/home/.local/share/skydroppers/"},
        {std::string(""), d + "/home2", d + "/home2/.local/share/skydroppers/"},
        {std::nullopt, d + "/home3", d + "/home3/.local/share/skydroppers/"},
        {std::nullopt, d + "/file/sub", ""},  // a file stands where a folder must go
    };
    write_file(dir / "file", "x");
    for (const auto& c : cases) {
        EnvVar xdg("XDG_DATA_HOME", c.xdg);
        EnvVar home("HOME", c.home);
        const std::string got = user_data_dir();
        EXPECT_EQ(got, c.expected) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
        if (c.expected.empty()) continue;
        EXPECT_TRUE(fs::is_directory(got));
        EXPECT_EQ(mode_of(got), 0700u) << got;
        EXPECT_EQ(user_data_dir(), got);  // a second call finds it
    }
    // Parents made on the way are private too, as the XDG base directory
    // rules ask.
    EXPECT_EQ(mode_of(dir / "home" / ".local"), 0700u);
}

TEST_F(UserFiles, AnExistingFolderKeepsItsMode) {
    fs::create_directories(dir / "x" / "skydroppers");
    ::chmod((dir / "x" / "skydroppers").c_str(), 0750);
    EnvVar xdg("XDG_DATA_HOME", (dir / "x").string());
    EXPECT_EQ(user_data_dir(), (dir / "x" / "skydroppers").string() + "/");
    EXPECT_EQ(mode_of(dir / "x" / "skydroppers"), 0750u);
}

TEST_F(UserFiles, SaveReplacesTheFileAndLeavesNothingElse) {
    const fs::path path = dir / "Skydroppers Scores.dat";
    ASSERT_TRUE(save_file_atomically(path.string(), "first"));
    EXPECT_EQ(read_file(path), "first");
    ::chmod(path.c_str(), 0600);
    ASSERT_TRUE(save_file_atomically(path.string(), std::string(10000, 'n')));
    EXPECT_EQ(read_file(path), std::string(10000, 'n'));
    EXPECT_EQ(mode_of(path), 0600u);  // a replaced file keeps its permissions
    ASSERT_TRUE(save_file_atomically(path.string(), ""));
    EXPECT_EQ(fs::file_size(path), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

TEST_F(UserFiles, APlantedLinkIsReplacedNeverWrittenThrough) {
    write_file(dir / "victim", "keep me");
    fs::create_symlink(dir / "victim", dir / "settings.ini");
    fs::create_symlink(dir / "nowhere", dir / "dangling.ini");
    ASSERT_TRUE(save_file_atomically((dir / "settings.ini").string(), "ours"));
    ASSERT_TRUE(save_file_atomically((dir / "dangling.ini").string(), "ours too"));
    EXPECT_EQ(read_file(dir / "victim"), "keep me");
    EXPECT_FALSE(fs::is_symlink(dir / "settings.ini"));
    EXPECT_EQ(read_file(dir / "settings.ini"), "ours");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
    EXPECT_EQ(read_file(dir / "dangling.ini"), "ours too");
}

TEST_F(UserFiles, AFailedSaveKeepsTheOldFile) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> arrange;
        bool unprivileged;
    } cases[] = {
        // The rename cannot replace a folder: the temporary must go again.
        {"folder in the way", [](const fs::path& p) { fs::create_directory(p); }, false},
        // Read-only folder, read-only file: nothing can be written.
        {"read-only folder and file",
         [](const fs::path& p) {
             write_file(p, "old");
             ::chmod(p.c_str(), 0444);
             ::chmod(p.parent_path().c_str(), 0555);
         },
         true},
        // A read-only folder and a link in it: the link is not written through.
        {"read-only folder, link",
         [](const fs::path& p) {
             write_file(p.parent_path() / "victim", "old");
             fs::create_symlink(p.parent_path() / "victim", p);
             ::chmod(p.parent_path().c_str(), 0555);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path path = dir / "scores.dat";
        c.arrange(path);
        const auto before = fs::is_directory(path) ? fs::file_time_type{} : fs::last_write_time(path);
        in_child(
            [&] {
                errno = 0;
                EXPECT_FALSE(save_file_atomically(path.string(), "new"));
                EXPECT_NE(errno, 0);
            },
            c.unprivileged);
        ::chmod(dir.c_str(), 0755);
        if (fs::is_directory(path)) {
            EXPECT_TRUE(fs::is_empty(path));
        } else {
            EXPECT_EQ(read_file(path), "old");
            EXPECT_EQ(fs::last_write_time(path), before);
        }
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(dir)) files += e.path().filename().string().find(".dat.") == std::string::npos;
        EXPECT_EQ(files, static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}))) << "a temporary was left";
    }
}

TEST_F(UserFiles, AReadOnlyFolderWithAWritableFileIsRewrittenInPlace) {
    const fs::path path = dir / "Skydroppers Scores.dat";
    write_file(path, std::string(300, 'o'));
    ::chmod(path.c_str(), 0644);
    ::chmod(dir.c_str(), 0555);
    in_child(
        [&] {
            EXPECT_TRUE(save_file_atomically(path.string(), "short"));
            EXPECT_EQ(read_file(path), "short");
            EXPECT_TRUE(save_file_atomically(path.string(), std::string(5000, 'l')));
            EXPECT_EQ(read_file(path), std::string(5000, 'l'));
        },
        true);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
}

TEST_F(UserFiles, AWriteThatRunsOutOfRoomKeepsTheOldBytes) {
    // The file-size limit stands in for a full disk: writes past it fail.
    const fs::path path = dir / "scores.dat";
    const std::string old(1000, 'o');
    for (const bool read_only_folder : {false, true}) {
        SCOPED_TRACE(read_only_folder ? "in place" : "temporary and rename");
        ::chmod(dir.c_str(), 0755);
        write_file(path, old);
        ::chmod(path.c_str(), 0666);
        if (read_only_folder) ::chmod(dir.c_str(), 0555);
        in_child(
            [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{2000, 2000};
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
                EXPECT_FALSE(save_file_atomically(path.string(), std::string(3000, 'n')));
            },
            read_only_folder);
        EXPECT_EQ(read_file(path), old);
        ::chmod(dir.c_str(), 0755);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    }
}

TEST_F(UserFiles, AHugeFileInAReadOnlyFolderIsRewrittenWithoutReadingItAll) {
    // A 3 GiB sparse file: the in-place rewrite keeps no more of it than the
    // bytes the game can read, so a memory limit far below its size holds
    // (sanitizer runtimes reserve too much for the limit, so they run the
    // cases without it).
    const fs::path path = dir / "Skydroppers Scores.dat";
    constexpr off_t huge = off_t{3} << 30;
    const std::string head = "10\r\nold table\r\n";
    const struct {
        const char* what;
        rlim_t size_limit;  // RLIM_INFINITY: the write goes through
        bool saved;
    } cases[] = {
        {"saved", RLIM_INFINITY, true},
        {"the write fails", 100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::chmod(dir.c_str(), 0755);
        fs::remove(path);
        write_file(path, head);
        ASSERT_EQ(::truncate(path.c_str(), huge), 0);
        ::chmod(path.c_str(), 0666);
        ::chmod(dir.c_str(), 0555);
        in_child(
            [&] {
                std::signal(SIGXFSZ, SIG_IGN);
                if (!kSanitized) {
                    const rlimit memory{256 << 20, 256 << 20};
                    ASSERT_EQ(::setrlimit(RLIMIT_DATA, &memory), 0);
                }
                const rlimit size{c.size_limit, c.size_limit};
                ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &size), 0);
                EXPECT_EQ(save_file_atomically(path.string(), std::string(3000, 'n')), c.saved);
            },
            true);
        if (c.saved) {
            EXPECT_EQ(read_file(path), std::string(3000, 'n'));
        } else {
            EXPECT_EQ(static_cast<off_t>(fs::file_size(path)), huge);
            std::ifstream in(path, std::ios::binary);
            std::string start(head.size(), '\0');
            in.read(start.data(), static_cast<std::streamsize>(start.size()));
            EXPECT_EQ(start, head);
        }
        ::chmod(dir.c_str(), 0755);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 1);
    }
}

TEST_F(UserFiles, StaleTemporariesOfOursAreRemovedOthersStay) {
    const fs::path path = dir / "Skydroppers Scores.dat";
    write_file(path, "table");
    write_file(dir / "victim", "keep");
    const struct {
        const char* name;
        bool old;
        bool removed;
    } cases[] = {
        {"Skydroppers Scores.dat.a1B2c3", true, true},
        {"Skydroppers Scores.dat.XXXXXX", true, true},
        {"Skydroppers Scores.dat.a1B2c3d", true, false},  // seven characters
        {"Skydroppers Scores.dat.a1B2c", true, false},    // five
        {"Skydroppers Scores.dat.a1-2c3", true, false},   // not from mkstemp
        {"Skydroppers Scores.dat.q1w2e3", false, false},  // a save in progress
        {"Other.dat.a1B2c3", true, false},
        {"settings.ini.a1B2c3", true, false},
    };
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const auto& c : cases) {
        write_file(dir / c.name, "temp");
        if (c.old) fs::last_write_time(dir / c.name, an_hour_ago);
    }
    // A link with a temporary's name is not ours: neither it nor its target goes.
    fs::create_symlink(dir / "victim", dir / "Skydroppers Scores.dat.LINK00");
    fs::create_directory(dir / "Skydroppers Scores.dat.DIR000");
    remove_stale_temporaries(path.string());
    for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(dir / "Skydroppers Scores.dat.LINK00"));
    EXPECT_TRUE(fs::is_directory(dir / "Skydroppers Scores.dat.DIR000"));
    EXPECT_EQ(read_file(dir / "victim"), "keep");
    EXPECT_EQ(read_file(path), "table");
    remove_stale_temporaries((dir / "no folder" / "x.dat").string());  // nothing to list: nothing happens
}

TEST_F(UserFiles, OnlyRegularFilesAreReadAndNothingBlocks) {
    write_file(dir / "plain", "hello world");
    write_file(dir / "target", "elsewhere");
    fs::create_symlink(dir / "target", dir / "link");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const struct {
        const char* name;
        size_t max;
        FileRead result;
        const char* bytes;
    } cases[] = {
        {"plain", 100, FileRead::ok, "hello world"},
        {"plain", 5, FileRead::ok, "hello"},
        {"missing", 100, FileRead::missing, ""},
        {"link", 100, FileRead::refused, ""},
        {"folder", 100, FileRead::refused, ""},
        {"fifo", 100, FileRead::refused, ""},  // opening it must not wait for a writer
    };
    for (const auto& c : cases) {
        std::string bytes = "junk", why;
        EXPECT_EQ(read_regular_file((dir / c.name).string(), c.max, bytes, why), c.result) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
        EXPECT_EQ(why.empty(), c.result != FileRead::refused) << c.name << ": " << why;
    }
}

TEST_F(UserFiles, TheFirstRunCopiesTheGamesFileAndLaterRunsKeepTheirOwn) {
    EnvVar xdg("XDG_DATA_HOME", (dir / "share").string());
    fs::create_directories(dir / "game");
    write_file(dir / "game" / "Skydroppers Scores.dat", " 7\r\nOld\r\n");
    const std::string game_path = (dir / "game").string() + "\\Skydroppers Scores.dat";
    const fs::path mine = dir / "share" / "skydroppers" / "Skydroppers Scores.dat";

    EXPECT_EQ(user_file_path(game_path), mine.string());
    EXPECT_EQ(read_file(mine), " 7\r\nOld\r\n");
    EXPECT_EQ(read_file(dir / "game" / "Skydroppers Scores.dat"), " 7\r\nOld\r\n");  // copied, not moved

    write_file(mine, " 9\r\nMine\r\n");
    write_file(dir / "game" / "Skydroppers Scores.dat", " 8\r\nNewer\r\n");
    EXPECT_EQ(user_file_path(game_path), mine.string());
    EXPECT_EQ(read_file(mine), " 9\r\nMine\r\n");

    // A link planted in the per-user folder stays as it is: the save replaces it.
    fs::remove(mine);
    fs::create_symlink(dir / "game" / "Skydroppers Scores.dat", mine);
    EXPECT_EQ(user_file_path(game_path), mine.string());
    EXPECT_TRUE(fs::is_symlink(mine));

    // Nothing in the game's folder: nothing is made in the per-user one.
    EXPECT_EQ(user_file_path((dir / "game").string() + "\\settings.ini"),
              (dir / "share" / "skydroppers" / "settings.ini").string());
    EXPECT_FALSE(fs::exists(dir / "share" / "skydroppers" / "settings.ini"));

    // Without a per-user folder the game's own path is used where it can
    // be written, else none.
    EnvVar bad_xdg("XDG_DATA_HOME", (dir / "game" / "Skydroppers Scores.dat").string());
    EXPECT_EQ(user_file_path(game_path), (dir / "game" / "Skydroppers Scores.dat").string());
    EXPECT_EQ(user_file_path((dir / "no such folder").string() + "\\Skydroppers Scores.dat"), "");
}

}  // namespace
