// SPDX-License-Identifier: Zlib
// What a program using libsnx as a library relies on beyond the mixing: the
// reason of a failure, a device the engine cannot size, the version.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "fake_plugin.h"

namespace {

using fake::Engine;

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
    EXPECT_EQ(why.rfind("no output plug-in found: fake/plug-mm.so: found no output device: no sound card", 0), 0u)
        << why;
}

// A buffer size the engine cannot add its margin to is refused, and the
// device the plug-in opened is closed again.
TEST_F(Engine, DeviceBufferBeyondTheLimitIsRefused) {
    for (const int32_t size : {INT32_MAX, SNX_MAX_BUFFERSIZE + 4}) {
        SetUp();
        fake::device.force_buffersize = size;
        EXPECT_EQ(init_engine(), 0);
        EXPECT_EQ(fake::device.exit_calls, 1);
        EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("device buffer of " + std::to_string(size) + " bytes"),
                  std::string::npos);
    }
    SetUp();
    fake::device.force_buffersize = SNX_MAX_BUFFERSIZE;
    EXPECT_EQ(init_engine(), 1);
}

TEST(Version, MacrosLibraryAndSonameAgree) {
    EXPECT_EQ(SNX_GET_VERSION(), SNX_VERSION);
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", SNX_VERSION_MAJOR, SNX_VERSION_MINOR, SNX_VERSION_PATCH);
    EXPECT_STREQ(text, SKY_PROJECT_VERSION);
    EXPECT_EQ(SNX_VERSION, SNX_VERSION_MAJOR * 10000 + SNX_VERSION_MINOR * 100 + SNX_VERSION_PATCH);
    const char* build = std::getenv("SKY_BUILD_DIR");
    const std::string cmd = "readelf -d " + std::string(build ? build : ".") + "/libsnx.so";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) out += line;
    pclose(p);
    EXPECT_NE(out.find("Library soname: [libsnx.so." + std::to_string(SNX_VERSION_MAJOR) + "]"), std::string::npos)
        << out;
}

}  // namespace
