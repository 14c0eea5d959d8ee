// SPDX-License-Identifier: Zlib
// The real plug-mm.so under libsnx.so on a real sound server: a private
// PulseAudio daemon with one null sink, started by the test. The device list
// names the sink; when the server is killed and started again, the sound
// comes back on its own (the sink's monitor hears the tone again) and
// SNX_GET_LASTERROR says so once. While the plug-in tries to reopen on a
// server that never answers, SNX_STOP and SNX_START return at once. Skipped,
// with the reason, where no PulseAudio daemon can run.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "snx.h"
#include "support/build_folder.h"

// PulseAudio's client library keeps a few blocks of a connection the server
// dropped; they are its own, not the engine's or the plug-in's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\n";
}

namespace {

using Clock = std::chrono::steady_clock;

// One PulseAudio daemon in a private folder, with a null sink as its default.
class SoundServer {
public:
    SoundServer() {
        char folder[] = "/tmp/snx-pulse-XXXXXX";
        if (mkdtemp(folder)) dir_ = folder;
    }
    ~SoundServer() {
        stop();
        if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    }
    std::string socket() const { return dir_ + "/native"; }

    // Starts the daemon and waits until it answers; false when it cannot.
    bool start() {
        if (dir_.empty()) return false;
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", dir_.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            const std::string protocol = "module-native-protocol-unix auth-anonymous=1 socket=" + socket();
            const std::string log = dir_ + "/daemon.log";
            std::freopen(log.c_str(), "a", stderr);
            std::freopen("/dev/null", "w", stdout);
            execlp("pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                   "--use-pid-file=no", "--disable-shm=yes", "-F", "/dev/null",
                   "--load=module-null-sink sink_name=skynull rate=44100 channels=2", ("--load=" + protocol).c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) return false;
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < give_up) {
            if (answers()) return true;
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        unlink(socket().c_str());
    }
    bool answers() const {
        const std::string command = "PULSE_SERVER=unix:" + socket() + " pactl info >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }
    // The peak of `seconds` of what the null sink plays, read from its monitor.
    int peak(double seconds) const {
        const std::string command = "PULSE_SERVER=unix:" + socket() +
                                    " timeout " + std::to_string(seconds) +
                                    " parec -d skynull.monitor --raw --format=s16le --rate=44100 --channels=2 "
                                    "--latency-msec=20 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return -1;
        int most = 0;
        int16_t block[1024];
        size_t n = 0;
        while ((n = std::fread(block, 2, 1024, pipe)) > 0)
            for (size_t i = 0; i < n; ++i) most = std::max(most, std::abs(int{block[i]}));
        pclose(pipe);
        return most;
    }

private:
    std::string dir_;
    pid_t pid_ = -1;
};

// A socket where the server's was that takes connections and never
// answers, until let go: a client connecting to it waits.
class SilentServer {
public:
    explicit SilentServer(const std::string& path) : path_(path) {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 8) != 0)
            return;
        taker_ = std::thread([this] {
            while (!done_.load()) {
                pollfd p{listener_, POLLIN, 0};
                if (poll(&p, 1, 20) == 1) {
                    const int client = accept(listener_, nullptr, nullptr);
                    if (client >= 0) clients_.push_back(client), taken_.store(true);
                }
            }
        });
    }
    ~SilentServer() { let_go(); }
    bool listening() const { return taker_.joinable(); }
    bool taken() const { return taken_.load(); }
    // Every connection closed and the socket gone.
    void let_go() {
        done_.store(true);
        if (taker_.joinable()) taker_.join();
        for (int client : clients_) close(client);
        clients_.clear();
        if (listener_ >= 0) close(listener_), unlink(path_.c_str());
        listener_ = -1;
    }

private:
    std::string path_;
    int listener_ = -1;
    std::thread taker_;
    std::vector<int> clients_;
    std::atomic<bool> done_{false}, taken_{false};
};

int64_t played() { return SNX_GET_PLAYEDBYTES(); }

// Waits until the device has played more than `bytes` beyond `from`.
bool plays_on(int64_t from, int64_t bytes, double seconds) {
    const auto give_up = Clock::now() + std::chrono::duration<double>(seconds);
    while (played() - from <= bytes) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DeviceLoss, TheDefaultDeviceOpensAgainWhenTheSoundServerRestarts) {
    if (std::system("command -v pulseaudio >/dev/null && command -v parec >/dev/null") != 0)
        GTEST_SKIP() << "no pulseaudio or parec here: device loss is shown on SDL's disk driver only";
    SoundServer server;
    if (!server.start()) GTEST_SKIP() << "a private PulseAudio daemon did not start here";
    setenv("PULSE_SERVER", ("unix:" + server.socket()).c_str(), 1);
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    SNX_SET_PLUGPATH((support::build_dir() + "/data/").c_str());

    // The list names the server's one sink.
    int32_t count = 0;
    ASSERT_EQ(SNX_GET_DEVICECOUNT(&count), 1) << SNX_GET_LASTERROR();
    ASSERT_GE(count, 1);
    char name[128];
    ASSERT_EQ(SNX_GET_DEVICENAME(0, name, sizeof name), 1);
    EXPECT_NE(std::string(name), "");
    EXPECT_EQ(SNX_GET_DEVICENAME(count, name, sizeof name), 0);

    const auto opened = Clock::now();
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 1024, -1), 1) << SNX_GET_LASTERROR();
    // A 1 kHz tone at a third of full scale, looping.
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(4410, &wave, &samples), 1);
    for (int i = 0; i < 4410; ++i)
        samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(10000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1000000, 1.0f, 1.0f, 0.0f, nullptr), 1);
    ASSERT_TRUE(plays_on(played(), 44100 * 4 / 10, 10)) << "the device never played";
    const double first = std::chrono::duration<double>(Clock::now() - opened).count();
    EXPECT_GT(server.peak(0.5), 5000) << "the sink did not hear the tone";
    std::string notice = SNX_GET_LASTERROR();
    EXPECT_EQ(notice.find("went away"), std::string::npos) << notice;

    server.stop();
    // With the server gone the device stops asking for sound.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    {
        // The plug-in's next try connects to a socket that never answers;
        // the engine stops and starts the device meanwhile.
        SilentServer silent(server.socket());
        ASSERT_TRUE(silent.listening());
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (!silent.taken() && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(silent.taken()) << "the plug-in never tried to reopen";
        std::atomic<int32_t> stopped{-1};
        std::thread stopper([&] { stopped.store(SNX_STOP()); });
        const auto wait_until = Clock::now() + std::chrono::seconds(10);
        while (stopped.load() < 0 && Clock::now() < wait_until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(stopped.load(), 1) << "SNX_STOP waited for the reopen";
        silent.let_go();  // the try fails now
        stopper.join();
        EXPECT_EQ(SNX_START(), 1) << SNX_GET_LASTERROR();
    }
    ASSERT_TRUE(server.start()) << "the daemon did not start again";
    // The first fill call on the new device, then 0.4 s of sound; a fresh
    // null sink holds its first clients for about 2 s whoever they are, so
    // the time is printed beside that of the first open.
    const auto back = Clock::now();
    const int64_t before = played();
    ASSERT_TRUE(plays_on(before, 0, 10)) << "the device was not opened again";
    const double reopened = std::chrono::duration<double>(Clock::now() - back).count();
    ASSERT_TRUE(plays_on(before, 44100 * 4 / 10, 10)) << "the sound did not come back";
    const double seconds = std::chrono::duration<double>(Clock::now() - back).count();
    std::printf("first fill %.3f s after the server answered; 0.4 s played after %.3f s (first open: %.3f s)\n",
                reopened, seconds, first);
    EXPECT_GT(server.peak(0.5), 5000) << "the sink did not hear the tone again";

    notice = SNX_GET_LASTERROR();
    EXPECT_NE(notice.find("plug-mm: the output device went away; the default device was opened again"),
              std::string::npos)
        << notice;
    EXPECT_EQ(std::string(SNX_GET_LASTERROR()).find("went away"), std::string::npos) << "shown once only";
    EXPECT_EQ(SNX_EXIT(), 1);
}

}  // namespace
