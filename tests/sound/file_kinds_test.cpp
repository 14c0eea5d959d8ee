// SPDX-License-Identifier: Zlib
// The file loaders read only regular files and never wait on one (a FIFO,
// a device, a folder); a write beyond the file-size limit fails the MP3
// load with its reason and leaves no temporary file, instead of killing the
// process with SIGXFSZ.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <functional>

#include "mp3_support.h"
#include "sound/snx.h"

namespace {

using namespace mp3test;

// Ends the whole test program when a call blocks, instead of waiting for the
// test runner's timeout.
struct Watchdog {
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
};

TEST(FileKinds, LoadersRefuseAnythingButARegularFileWithoutWaiting) {
    Engine engine(44100, 2, 1024);
    ASSERT_TRUE(engine.ok);
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);
    std::filesystem::create_directory("folder");
    std::filesystem::copy_file(fixture("s44.mp3"), "sound.mp3");
    const Watchdog watchdog(30);
    const struct {
        const char* what;
        std::function<int32_t()> call;
        const char* reason;
    } cases[] = {
        {"WAV: FIFO", [] { int32_t h = 0; return SNX_LOAD_WAVFILE("pipe", &h); }, "not a regular file"},
        {"WAV: device", [] { int32_t h = 0; return SNX_LOAD_WAVFILE("/dev/zero", &h); }, "not a regular file"},
        {"WAV: folder", [] { int32_t h = 0; return SNX_LOAD_WAVFILE("folder", &h); }, "is a folder"},
        {"MP3: FIFO", [] { int32_t h = 0; return SNX_LOAD_MP3FILE("pipe", &h, nullptr); }, "not a regular file"},
        {"MP3: device", [] { int32_t h = 0; return SNX_LOAD_MP3FILE("/dev/zero", &h, nullptr); }, "not a regular file"},
        {"MP3: folder", [] { int32_t h = 0; return SNX_LOAD_MP3FILE("folder", &h, nullptr); }, "is a folder"},
        {"MP3: temporary WAV a FIFO", [] { int32_t h = 0; return SNX_LOAD_MP3FILE("sound.mp3", &h, "pipe"); },
         "not a regular file"},
        {"MP3: temporary WAV a folder", [] { int32_t h = 0; return SNX_LOAD_MP3FILE("sound.mp3", &h, "folder"); },
         "Is a directory"},
        {"stream: FIFO", [] { return SNX_CREATE_MP3STREAM("pipe"); }, "not a regular file"},
        {"stream: device", [] { return SNX_CREATE_MP3STREAM("/dev/zero"); }, "not a regular file"},
        {"stream: folder", [] { return SNX_CREATE_MP3STREAM("folder"); }, "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find(c.reason), std::string::npos) << SNX_GET_LASTERROR();
        SNX_END_MP3STREAM();
    }
    // What was refused is left as it was.
    struct stat st{};
    ASSERT_EQ(::lstat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory("folder"));
    EXPECT_TRUE(temp_files().empty());
    // A regular file still loads, and so does a stream.
    int32_t h = -1;
    EXPECT_EQ(SNX_LOAD_MP3FILE("sound.mp3", &h, nullptr), 1) << SNX_GET_LASTERROR();
    EXPECT_EQ(SNX_CREATE_MP3STREAM("sound.mp3"), 1) << SNX_GET_LASTERROR();
    SNX_END_MP3STREAM();
}

TEST(FileKinds, AWriteBeyondTheFileSizeLimitFailsTheLoadNotTheProcess) {
    // The decoded second of s44.mp3 is about 176 KB: past a 64 KiB limit.
    const struct {
        const char* what;
        const char* wav_name;
        void (*action)(int);  // the program's SIGXFSZ action
    } cases[] = {
        {"automatic name, default action", nullptr, SIG_DFL},
        {"caller's name, default action", "given.wav", SIG_DFL},
        {"automatic name, ignored", nullptr, SIG_IGN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            Engine engine(44100, 2, 1024);
            EXPECT_TRUE(engine.ok);
            std::signal(SIGXFSZ, c.action);
            rlimit limit{};
            EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlim_t unlimited = limit.rlim_cur;
            limit.rlim_cur = 64 << 10;
            EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            int32_t h = 7;
            EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, c.wav_name), 0);
            EXPECT_EQ(h, -1);
            EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("File too large"), std::string::npos)
                << SNX_GET_LASTERROR();
            EXPECT_TRUE(temp_files().empty());
            EXPECT_FALSE(std::filesystem::exists("given.wav"));
            // Nothing of the signal is left behind: neither blocked nor pending.
            sigset_t mask, pending;
            ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
            ::sigpending(&pending);
            EXPECT_FALSE(sigismember(&mask, SIGXFSZ));
            EXPECT_FALSE(sigismember(&pending, SIGXFSZ));
            // Within the limit the same call succeeds.
            limit.rlim_cur = unlimited;
            EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
            EXPECT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &h, c.wav_name), 1) << SNX_GET_LASTERROR();
            ::_exit(::testing::Test::HasFailure() ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "failed");
    }
}

}  // namespace
