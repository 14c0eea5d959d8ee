// SPDX-License-Identifier: Zlib
// End to end: libsnx.so with the real plug-mm.so on SDL's disk audio driver,
// which writes every device buffer to a file. What lands in the file must be
// the wave converted to the device format, then silence.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "snx.h"
#include "support/wav_file.h"
#include "support/build_folder.h"

namespace {

using Samples = std::vector<int16_t>;

// Plays waves through the real plug-in into a file and compares that file with the expected
// samples. SetUp points SDL at a capture file and opens the engine; a test then loads a wave,
// queues it while the device is stopped, starts the device and calls play_out, which waits and
// closes the engine. Only then may heard() read the capture, because the file is complete only
// after the device is closed. TearDown calls SNX_EXIT again, which does no harm after play_out,
// and deletes the file.
class DiskAudio : public ::testing::Test {
protected:
    std::string capture;

    void SetUp() override {
        // Named after the running test, so two tests do not write to the same file.
        capture = std::string("disk_audio_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".raw";
        std::remove(capture.c_str());
        // SDL reads both variables when the audio device is opened, so they have to be set before
        // SNX_INIT.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
        SNX_SET_PLUGPATH((support::build_dir() + "/data/").c_str());
        ASSERT_EQ(SNX_INIT(44100, 2, 3, 2048, -1), 1) << SNX_GET_PLUGERROR();
        ASSERT_STREQ(SNX_GET_PLUGDEVICE(), "disk");
        // 2048 frames of 2 channels at 2 bytes each. play_out counts its silence in buffers of
        // this size.
        ASSERT_EQ(SNX_GET_PLUGBUFFERSIZE(), 8192);
    }
    void TearDown() override {
        SNX_EXIT();
        std::remove(capture.c_str());
    }

    // The file is deleted right after loading, so the wave has to play from memory. The handle
    // stays -1 if the load does not set it.
    static int32_t load(const char* name, const Samples& interleaved) {
        const std::string path = wav::write(name, wav::make({}, interleaved));
        int32_t w = -1;
        EXPECT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), 1);
        std::remove(path.c_str());
        return w;
    }

    // Lets the device play `frames` more frames plus a few buffers of silence,
    // then closes it so the file is complete.
    static void play_out(int32_t frames) {
        // Four bytes a frame plus six buffers: 22050 frames give 88200 + 49152 = 137352 bytes. For
        // a mono device this is more than the sound needs, which only lengthens the silence.
        const int32_t target = SNX_GET_PLAYEDBYTES() + 4 * frames + 6 * 8192;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The deadline keeps a stalled device from hanging the test; the check after the loop then
        // reports it.
        while (SNX_GET_PLAYEDBYTES() < target && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(SNX_GET_PLAYEDBYTES(), target);
        EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 0);
        SNX_EXIT();
    }

    // The captured samples from the first non-silent frame on.
    Samples heard() const {
        std::ifstream in(capture, std::ios::binary);
        std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Samples s(raw.size() / 2);
        std::memcpy(s.data(), raw.data(), s.size() * 2);
        // Moves in steps of two samples so that left and right stay in place. If the capture is
        // silent throughout, almost nothing is left and the size checks in the tests fail.
        size_t first = 0;
        while (first + 1 < s.size() && s[first] == 0 && s[first + 1] == 0) first += 2;
        return Samples(s.begin() + static_cast<long>(first), s.end());
    }
};

TEST_F(DiskAudio, AWaveIsHeardConvertedThenSilence) {
    constexpr int32_t frames = 22050;
    Samples file(2 * frames);
    for (int32_t i = 0; i < frames; ++i) {
        // Left is positive, right negative and neither is ever 0, so swapped channels show up and
        // heard() cannot skip the first frame.
        file[2 * i] = static_cast<int16_t>(2 * (1000 + i % 500));  // even: halving is exact
        file[2 * i + 1] = static_cast<int16_t>(-2 * (3000 + i % 700));
    }
    const int32_t w = load("disk_one", file);
    // Queued while stopped, so the sound begins with the first buffer after SNX_START.
    SNX_STOP();
    ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
    ASSERT_EQ(SNX_START(), 1);
    play_out(frames);

    const Samples got = heard();
    // Asks for at least one device buffer of silence (2048 stereo frames) after the sound, so the
    // last loop has something to check.
    ASSERT_GE(got.size(), file.size() + 2 * 2048);
    // At these settings each channel comes out at half its value: the first left sample, 2000, is
    // heard as 1000.
    for (size_t i = 0; i < file.size(); ++i) ASSERT_EQ(got[i], file[i] / 2) << "sample " << i;
    for (size_t i = file.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "sample " << i;
}

TEST_F(DiskAudio, MonoDeviceGetsTheSumOfBothChannels) {
    // The device SetUp opened is closed first, so the mono one starts a new session.
    SNX_EXIT();
    ASSERT_EQ(SNX_INIT(22050, 1, 3, 1024, -1), 1) << SNX_GET_PLUGERROR();
    ASSERT_EQ(SNX_GET_PLUGCHANNELS(), 1);
    ASSERT_EQ(SNX_GET_PLUGRATE(), 22050);
    constexpr int32_t frames = 11025;
    Samples file(2 * frames);
    for (int32_t i = 0; i < frames; ++i) {
        file[2 * i] = static_cast<int16_t>(4000 + i % 300);
        file[2 * i + 1] = static_cast<int16_t>(2000 + i % 100);
    }
    wav::Header header;
    // The same rate as the device, so each frame of the file becomes exactly one output sample.
    header.rate = 22050;
    const std::string path = wav::write("disk_mono", wav::make(header, file));
    int32_t w = -1;
    ASSERT_EQ(SNX_LOAD_WAVFILE(path.c_str(), &w), 1);
    std::remove(path.c_str());
    SNX_STOP();
    ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
    ASSERT_EQ(SNX_START(), 1);
    play_out(frames);

    Samples got = heard();
    // heard() skips silence in pairs of samples; the sound starts at a device
    // buffer boundary, which is always an even sample.
    ASSERT_GE(got.size(), static_cast<size_t>(frames) + 1024);
    // The factor is 1/65534 in single precision. The first frame, 4000 and 2000, gives about
    // 999.97 + 499.98, which rounds to 1500: a quarter of the sum of both channels.
    auto convert = [](int16_t s) { return static_cast<float>(s) * 1.5259254723787308e-05f; };
    for (int32_t i = 0; i < frames; ++i) {
        const double l = convert(file[2 * i]), r = convert(file[2 * i + 1]);
        const auto want = static_cast<int16_t>(std::nearbyint(16383.0 * l + 16383.0 * r));
        ASSERT_EQ(got[static_cast<size_t>(i)], want) << "frame " << i;
    }
    for (size_t i = frames; i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "frame " << i;
}

TEST_F(DiskAudio, OverlappingSoundsSaturate) {
    constexpr int32_t frames = 20000;
    Samples a(2 * frames), b(2 * frames);
    for (int32_t i = 0; i < 2 * frames; ++i) {
        // `i` counts samples, not frames, so the sign changes after 10000 stereo frames.
        const bool first_half = i < frames;
        a[i] = static_cast<int16_t>(first_half ? 24000 : -24000);
        b[i] = static_cast<int16_t>(first_half ? 20000 : -20000);
    }
    const int32_t wa = load("disk_a", a), wb = load("disk_b", b);
    SNX_STOP();  // both start in the same pass
    // The gain of 2 cancels the halving seen above. At 1 the sum would be 12000 + 10000 and
    // nothing would clip.
    ASSERT_EQ(SNX_PLAY_WAVE(wa, 1, 1.0f, 2.0f, 0.0f, nullptr), 1);
    ASSERT_EQ(SNX_PLAY_WAVE(wb, 1, 1.0f, 2.0f, 0.0f, nullptr), 1);
    ASSERT_EQ(SNX_START(), 1);
    play_out(frames);

    // 24000 + 20000 and -24000 - 20000 clip; then silence.
    const Samples got = heard();
    ASSERT_GE(got.size(), a.size() + 2 * 2048);
    for (int32_t i = 0; i < 2 * frames; ++i) ASSERT_EQ(got[i], i < frames ? 32767 : -32768) << "sample " << i;
    for (size_t i = a.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << "sample " << i;
}

}  // namespace
