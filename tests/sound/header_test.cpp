// SPDX-License-Identifier: Zlib
// The public headers compile on their own in C++ and pin the Plugin layout.
#include <gtest/gtest.h>

#include "plugin.h"
#include "primitives.h"
#include "snx.h"

TEST(PublicHeaders, PluginRecordLayout) {
    EXPECT_EQ(sizeof(Plugin), 248u);
    EXPECT_EQ(offsetof(Plugin, fill), 64u);
    EXPECT_EQ(offsetof(Plugin, name), 72u);
    EXPECT_EQ(offsetof(Plugin, device), 136u);
    EXPECT_EQ(offsetof(Plugin, framesize), 200u);
    EXPECT_EQ(offsetof(Plugin, buffersize), 212u);
    EXPECT_EQ(offsetof(Plugin, buffer), 216u);
    EXPECT_EQ(offsetof(Plugin, rate), 228u);
    EXPECT_EQ(offsetof(Plugin, channels), 236u);
    EXPECT_EQ(offsetof(Plugin, deviceindex), 244u);
}
