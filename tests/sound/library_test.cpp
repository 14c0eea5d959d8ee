// SPDX-License-Identifier: Zlib
// What a program using libsnx as a library relies on beyond the mixing: the
// reason of a failure, a device the engine cannot size, the version.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <cstdio>
#include <string>

#include "fake_plugin.h"
#include "sound/snx.h"
#include "sound/snx_plugin_host.h"
#include "support/wav_file.h"
#include "support/build_folder.h"

namespace {

using fake::Engine;

// The fake device's fields steer what the plug-in reports. The failed start must not block a later
// one: the second init_engine() succeeds while device.error still holds "device busy", so the
// empty text at the end shows that success clears the reason whatever the plug-in last said.
TEST_F(Engine, PluginsOwnErrorExplainsARefusedDevice) {
    fake::device.init = 0;
    fake::device.error = "device busy";
    EXPECT_EQ(init_engine(), 0);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "fake/plug-mm.so: could not open the device: device busy");
    fake::device.init = 1;
    EXPECT_EQ(init_engine(), 1);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");  // cleared by the success
}

TEST_F(Engine, NoDeviceAndMissingEntryPointsAreNamed) {
    fake::device.isany = 0;
    fake::device.error = "no sound card";
    EXPECT_EQ(init_engine(), 0);
    const std::string why = SNX_GET_LASTERROR();
    // rfind with position 0 matches only at the start, so this is a prefix test: more text may
    // follow the first plug-in's reason.
    EXPECT_EQ(why.rfind("no output plug-in found: fake/plug-mm.so: found no output device: no sound card", 0), 0u)
        << why;
}

// A buffer size the engine cannot add its margin to is refused, and the
// device the plug-in opened is closed again.
TEST_F(Engine, DeviceBufferBeyondTheLimitIsRefused) {
    // INT32_MAX would overflow as soon as a margin is added; the other size is just 4 bytes over
    // the limit. SetUp() is called by hand because exit_calls must be 1 in each round, not 2 in
    // the second.
    for (const int32_t size : {INT32_MAX, SNX_MAX_BUFFERSIZE + 4}) {
        SetUp();
        fake::device.force_buffersize = size;
        EXPECT_EQ(init_engine(), 0);
        EXPECT_EQ(fake::device.exit_calls, 1);
        EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("device buffer of " + std::to_string(size) + " bytes"),
                  std::string::npos);
    }
    // The limit itself is still accepted, so the bound is inclusive.
    SetUp();
    fake::device.force_buffersize = SNX_MAX_BUFFERSIZE;
    EXPECT_EQ(init_engine(), 1);
}

// Each refusal leaves its reason, and the next success clears it.
TEST_F(Engine, RefusalsSayWhy) {
    int32_t w = -1;
    int16_t* samples = nullptr;
    // This has to come before init_engine(). The missing engine is reported ahead of the file,
    // which need not exist.
    EXPECT_EQ(SNX_LOAD_WAVFILE("any.wav", &w), 0);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "not initialised: SNX_INIT has not succeeded");
    ASSERT_EQ(init_engine(), 1);

    const std::vector<int16_t> tone(64, 1000);
    wav::Header three;
    three.channels = 3;
    wav::Header adpcm;
    adpcm.format = 2;
    // These 12 bytes also carry the wrong tag, yet the text expected below is "too short": the
    // length is checked before the tag. The full-length file with its fourth byte changed gets
    // past that and fails on RIFX.
    const std::string riff = wav::write("lasterror_riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    std::vector<uint8_t> padded(wav::make({}, tone));
    padded[3] = 'X';
    const std::string rifx = wav::write("lasterror_rifx", padded);
    const std::string channels = wav::write("lasterror_channels", wav::make(three, tone));
    const std::string format = wav::write("lasterror_format", wav::make(adpcm, tone));
    struct Case {
        std::function<int32_t()> call;
        std::string expected;
    };
    // The name is captured by value, since the temporary string made from a literal is gone by the
    // time the case runs; w is captured by reference, as all cases share it.
    const auto load_wav = [&w](const std::string& file) { return [&w, file] { return SNX_LOAD_WAVFILE(file.c_str(), &w); }; };
    // Nothing here runs until the loop below, so w becomes -5 only when its case is called.
    const Case cases[] = {
        {[] { return SNX_PLAY_WAVE(99, 1, 1.0f, 1.0f, 0.0f, nullptr); }, "invalid wave handle 99"},
        {[&w] { return SNX_DESTROY_WAVE(&(w = -5)); }, "invalid wave handle -5"},
        {[] { return SNX_SET_SOUNDVOLUME(42, 1.0f); }, "invalid sound handle 42"},
        {[&] { return SNX_CREATE_WAVE(0, &w, &samples); }, "wave length 0 frames: at least 1 needed"},
        {load_wav("/nonexistent/x.wav"), "/nonexistent/x.wav: No such file or directory"},
        {load_wav(riff), riff + ": too short for a WAV file"},
        {load_wav(rifx), rifx + ": not a RIFF file"},
        {load_wav(channels), channels + ": 3 channels: only 1 or 2 are read"},
        {load_wav(format), format + ": not PCM (format 2)"},
        {[&w] { return SNX_LOAD_MP3FILE("/nonexistent/x.mp3", &w, nullptr); }, "/nonexistent/x.mp3: No such file or directory"},
        {[] { return SNX_CREATE_MP3STREAM("/nonexistent/y.mp3"); }, "/nonexistent/y.mp3: No such file or directory"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), 0) << c.expected;
        EXPECT_EQ(std::string(SNX_GET_LASTERROR()), c.expected);
    }

    EXPECT_EQ(SNX_CREATE_WAVE(16, &w, &samples), 1);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    int32_t sound = -1;
    // A new refusal is needed first: the text is already empty here, and the next success could
    // not be seen to clear it.
    EXPECT_EQ(SNX_SET_SOUNDVOLUME(42, 1.0f), 0);
    EXPECT_EQ(SNX_CREATE_SOUND(w, &sound), 1);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    for (const std::string& f : {riff, rifx, channels, format}) std::remove(f.c_str());
}

TEST(Version, MacrosLibraryAndSonameAgree) {
    EXPECT_EQ(SNX_GET_VERSION(), SNX_VERSION);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", SNX_VERSION_MAJOR, SNX_VERSION_MINOR, SNX_VERSION_PATCH);
    EXPECT_STREQ(text, SKY_PROJECT_VERSION);
    // Two decimal digits each for minor and patch: 1.2.3 gives 10203.
    EXPECT_EQ(SNX_VERSION, SNX_VERSION_MAJOR * 10000 + SNX_VERSION_MINOR * 100 + SNX_VERSION_PATCH);
    const std::string cmd = "readelf -d " + support::build_dir() + "/libsnx.so";
    FILE* p = popen(cmd.c_str(), "r");
    // This catches only a shell that could not be started. If readelf itself is missing, the
    // output stays empty and the search below fails.
    ASSERT_NE(p, nullptr);
    std::string out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) out += line;
    pclose(p);
    // The soname carries the major number alone, so a new minor or patch version keeps it.
    EXPECT_NE(out.find("Library soname: [libsnx.so." + std::to_string(SNX_VERSION_MAJOR) + "]"), std::string::npos)
        << out;
}

}  // namespace
