// SPDX-License-Identifier: Zlib
// The real plug-mm.so under libsnx.so, on SDL's dummy and disk drivers: any
// frame count a library user may ask for plays without touching memory
// outside SDL's buffers, and what the disk driver captures is the wave;
// rates SDL cannot serve are refused; SDL stays out of the process's signals.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "snx.h"
#include "support/build_folder.h"

namespace {

using Samples = std::vector<int16_t>;

void use_driver(const char* driver, const std::string& capture = "") {
    setenv("SDL_AUDIODRIVER", driver, 1);
    if (!capture.empty()) {
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "1", 1);  // ms per SDL buffer: fast, but paced
    }
    SNX_SET_PLUGPATH((support::build_dir() + "/data/").c_str());
}

// Waits until the device has played `bytes` more, within a bound.
bool played(int32_t from, int64_t bytes, double seconds = 20) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (int64_t{SNX_GET_PLAYEDBYTES()} - from < bytes) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

Samples read_capture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Samples s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

TEST(PlugMm, EveryFrameCountPlaysTheWaveOnTheDummyAndDiskDrivers) {
    const int32_t counts[] = {1, 3, 17, 300, 1000, 2047, 2048, 4097, 16384};
    constexpr int32_t kRate = 48000;
    constexpr int32_t kWaveFrames = 3000;
    for (const char* driver : {"dummy", "disk"}) {
        for (const int32_t frames : counts) {
            SCOPED_TRACE(std::string(driver) + ", " + std::to_string(frames) + " frames");
            const std::string capture = "plug_mm_" + std::to_string(frames) + ".raw";
            std::remove(capture.c_str());
            use_driver(driver, std::strcmp(driver, "disk") == 0 ? capture : "");
            ASSERT_EQ(SNX_INIT(kRate, 2, 3, frames, -1), 1) << SNX_GET_PLUGERROR();
            // The engine's buffers are the size it asked for, whatever SDL uses.
            EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), frames * 4);
            EXPECT_EQ(SNX_GET_PLUGFRAMES(), frames);

            int32_t wave = -1;
            int16_t* samples = nullptr;
            ASSERT_EQ(SNX_CREATE_WAVE(kWaveFrames, &wave, &samples), 1);
            for (int32_t i = 0; i < 2 * kWaveFrames; ++i) samples[i] = static_cast<int16_t>(1 + i * 7 % 30011);
            const int32_t from = SNX_GET_PLAYEDBYTES();
            ASSERT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
            // The wave, then at least two engine buffers of silence.
            EXPECT_TRUE(played(from, int64_t{4} * kWaveFrames + 8 * int64_t{frames} + 4 * 4096));
            EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 0);
            const Samples wanted(samples, samples + 2 * kWaveFrames);
            ASSERT_EQ(SNX_EXIT(), 1);

            if (std::strcmp(driver, "disk") != 0) continue;
            const Samples got = read_capture(capture);
            std::remove(capture.c_str());
            size_t first = 0;
            while (first < got.size() && got[first] == 0) ++first;
            ASSERT_EQ(first % 2, 0u);  // starts on a whole frame
            ASSERT_GE(got.size(), first + wanted.size());
            EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), got.begin() + static_cast<long>(first)));
            for (size_t i = first + wanted.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
        }
    }
}

TEST(PlugMm, RatesOutsideEightToOneHundredNinetyTwoKilohertzAreRefused) {
    use_driver("dummy");
    struct Case {
        int32_t rate;
        int32_t accepted;
    };
    for (const Case c : {Case{10, 0}, Case{7999, 0}, Case{8000, 1}, Case{192000, 1}, Case{192001, 0}, Case{-44100, 0}}) {
        EXPECT_EQ(SNX_INIT(c.rate, 2, 3, 1024, -1), c.accepted) << c.rate;
        if (c.accepted) {
            EXPECT_EQ(SNX_GET_PLUGRATE(), c.rate);
        }
        SNX_EXIT();
    }
}

// The engine mixes mono or stereo only: three channels used to play as
// stereo frames, a 1 s stream ending after 0.55 s.
TEST(PlugMm, OnlyMonoAndStereoAreOpened) {
    use_driver("dummy");
    struct Case {
        int32_t channels;
        int32_t accepted;
    };
    for (const Case c : {Case{1, 1}, Case{2, 1}, Case{0, 0}, Case{-1, 0}, Case{3, 0}, Case{6, 0}, Case{255, 0}}) {
        SCOPED_TRACE(c.channels);
        EXPECT_EQ(SNX_INIT(44100, c.channels, 3, 1024, -1), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(SNX_GET_PLUGCHANNELS(), c.channels);
        } else {
            const std::string why = SNX_GET_LASTERROR();
            EXPECT_NE(why.find("only 1 (mono) or 2 (stereo)"), std::string::npos) << why;
        }
        SNX_EXIT();
    }
}

TEST(PlugMm, ClosingWaitsLessThanOneBuffer) {
    use_driver("dummy");
    // 8192 frames at 8 kHz: 1.024 s a buffer.
    ASSERT_EQ(SNX_INIT(8000, 2, 3, 8192, -1), 1) << SNX_GET_PLUGERROR();
    ASSERT_TRUE(played(SNX_GET_PLAYEDBYTES(), 1));
    const auto start = std::chrono::steady_clock::now();
    SNX_STOP();
    SNX_EXIT();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.024);
}

TEST(PlugMm, SdlLeavesSigintAndSigtermAlone) {
    use_driver("dummy");
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 2048, -1), 1) << SNX_GET_PLUGERROR();
    for (const int sig : {SIGINT, SIGTERM}) {
        struct sigaction now {};
        ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
    SNX_EXIT();
}

}  // namespace
