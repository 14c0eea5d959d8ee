// SPDX-License-Identifier: Zlib
// End to end with the real plug-mm.so on SDL's disk audio driver: what the
// device is given is the stream converted as the ring protocol converts it,
// and a loaded effect as SNX_LOAD_MP3FILE made it. Measured with sox too.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "mp3_reference.h"
#include "sound/snx.h"

namespace {

using namespace mp3test;

class Mp3Disk : public ::testing::Test {
protected:
    std::string capture;

    void SetUp() override {
        capture = std::filesystem::absolute(std::string("mp3_disk_") +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw");
        std::remove(capture.c_str());
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        SNX_SET_PLUGPATH(SKY_DATA_DIR "/");
        ASSERT_EQ(SNX_INIT(44100, 2, 3, 2048, -1), 1) << SNX_GET_PLUGERROR();
        ASSERT_EQ(SNX_GET_PLUGBUFFERSIZE(), 8192);
    }
    void TearDown() override {
        SNX_EXIT();
        if (!std::getenv("MP3_DISK_KEEP")) std::remove(capture.c_str());
    }

    // Plays a few more buffers, closes the device and returns what it got.
    std::vector<int16_t> finish() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The counts are those of the last pass: let two passes run first.
        const int32_t started = SNX_GET_PLAYEDBYTES() + 2 * 8192;
        while (SNX_GET_PLAYEDBYTES() < started && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        while (SNX_GET_PLAYINGSOUNDS() > 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const int32_t target = SNX_GET_PLAYEDBYTES() + 4 * 8192;
        while (SNX_GET_PLAYEDBYTES() < target && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        SNX_EXIT();
        std::ifstream in(capture, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<int16_t> s(bytes.size() / 2);
        std::memcpy(s.data(), bytes.data(), s.size() * 2);
        return s;
    }

    // The capture from its first sound on, cut to `n` samples.
    static std::vector<int16_t> from_first_sound(const std::vector<int16_t>& s, size_t n) {
        size_t i = 0;
        while (i < s.size() && s[i] == 0) ++i;
        i &= ~size_t(1);  // a whole frame
        return std::vector<int16_t>(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + n)));
    }

    // sox's rough frequency of the capture's left channel, below 4 kHz (the
    // rough estimate counts the steps of sample-and-hold resampling too).
    double sox_frequency() {
        const std::string cmd = "sox -t raw -r 44100 -e signed -b 16 -c 2 '" + capture +
                                "' -n remix 1 lowpass 4000 stat 2>&1 | awk '/Rough   frequency/ {print $3}'";
        std::FILE* p = ::popen(cmd.c_str(), "r");
        double f = 0;
        if (p) {
            if (std::fscanf(p, "%lf", &f) != 1) f = 0;
            ::pclose(p);
        }
        return f;
    }
};

TEST_F(Mp3Disk, AStreamed22050MonoFileIsHeardResampledToTheDevice) {
    const std::vector<int16_t> want = expected_ring(fixture("m22.mp3"), 44100, 2);
    ASSERT_EQ(SNX_CREATE_MP3STREAM(fixture("m22.mp3").c_str()), 1);
    ASSERT_EQ(SNX_PLAY_MP3STREAM(1.0f, 0.0f), 1);
    float v = 0;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (SNX_GET_STREAMVOLUME(&v) == 1 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(SNX_GET_STREAMVOLUME(&v), 0) << "the stream drains by itself";
    const std::vector<int16_t> got = finish();
    // The first samples of the tone are 0: compare from the first sound on.
    size_t lead = 0;
    while (lead < want.size() && want[lead] == 0) ++lead;
    lead &= ~size_t(1);
    const std::vector<int16_t> tail(want.begin() + long(lead), want.end());
    EXPECT_TRUE(from_first_sound(got, tail.size()) == tail);
    EXPECT_NEAR(sox_frequency(), 440, 5);  // the tone's pitch, at the device rate
}

TEST_F(Mp3Disk, ALoadedEffectPlaysAsLoaded) {
    int32_t wave = -1;
    ASSERT_EQ(SNX_LOAD_MP3FILE(fixture("s44.mp3").c_str(), &wave, nullptr), 1);
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
    const std::vector<int16_t> got = finish();
    // The effect is the reference decode at half the level (the WAV loader's
    // scale); the mixer copies it through unchanged.
    std::vector<int16_t> want;
    for (const RefFrame& f : decode_reference(fixture("s44.mp3"), 2))
        for (int16_t s : f.pcm) want.push_back(static_cast<int16_t>(std::nearbyint(s * (32767.0f / 65534.0f))));
    size_t lead = 0;
    while (lead < want.size() && want[lead] == 0) ++lead;
    lead &= ~size_t(1);
    const std::vector<int16_t> tail(want.begin() + long(lead), want.end());
    const std::vector<int16_t> heard = from_first_sound(got, tail.size());
    ASSERT_EQ(heard.size(), tail.size());
    size_t off = 0;
    for (size_t i = 0; i < tail.size(); ++i) off += std::abs(heard[i] - tail[i]) > 1;
    EXPECT_EQ(off, 0u);
    EXPECT_NEAR(sox_frequency(), 440, 5);
}

}  // namespace
