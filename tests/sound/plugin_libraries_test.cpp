// SPDX-License-Identifier: Zlib
// The plug-in host on real shared libraries (the test plug-ins built as
// tests/sound/plugins/<kind>/plug-mm.so) through the system loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "support/test_plugins.h"

namespace {

class PluginLibraries : public ::testing::Test {
protected:
    void SetUp() override { snx_engine_reset(); }
    void TearDown() override { snx_engine_reset(); }
    static void use(const char* kind) {
        support::use_test_plugin(kind);
    }
};

TEST_F(PluginLibraries, AcceptingPluginIsLoadedAndRuns) {
    use("loop");
    ASSERT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 1);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
    EXPECT_STREQ(SNX_GET_PLUGNAME(), "test plug-in");
    EXPECT_STREQ(SNX_GET_PLUGERROR(), "test plug-in error");
    // 512 frames of 2 channels at 2 bytes a sample: 2048 bytes per fill.
    EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), 2048);
    while (SNX_GET_PLAYEDBYTES() < 20 * 2048) {
    }
    EXPECT_EQ(SNX_STOP(), 1);
    const int32_t played = SNX_GET_PLAYEDBYTES();
    EXPECT_EQ(played % 2048, 0);
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), played);  // no fill after a successful stop
    EXPECT_EQ(SNX_EXIT(), 1);
    // Released by SNX_EXIT, loaded again by the next SNX_INIT.
    ASSERT_EQ(SNX_INIT(22050, 1, 3, 256, -1), 1);
    EXPECT_EQ(SNX_GET_PLUGRATE(), 22050);
    EXPECT_EQ(SNX_EXIT(), 1);
}

TEST_F(PluginLibraries, RefusedOrIncompleteLibrariesAreNotKept) {
    for (const char* kind : {"refuse", "noerror", "missing"}) {
        // The fixture resets once per test, so each further kind needs its own reset.
        SetUp();
        use(kind);
        EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0) << kind;
        EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 0) << kind;
    }
}

TEST_F(PluginLibraries, RefusingInitKeepsItListed) {
    use("initfail");
    EXPECT_EQ(SNX_INIT(44100, 2, 3, 512, -1), 0);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
    EXPECT_STREQ(SNX_GET_PLUGNAME(), "");
}

}  // namespace
