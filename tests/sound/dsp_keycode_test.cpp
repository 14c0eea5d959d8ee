// SPDX-License-Identifier: Zlib
// SNX_GET_KEYCODE against a stand-in for the runtime's key queue, exported
// from this test program the way the game exports the real one.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "platform/keycode_export.h"
#include "sound/snx.h"

namespace {
std::deque<std::string> g_keys;
}

int32_t sky_runtime_read_key(char* out, int32_t capacity) {
    if (g_keys.empty()) return 0;
    const std::string k = g_keys.front();
    g_keys.pop_front();
    const int32_t n = static_cast<int32_t>(k.size()) < capacity ? static_cast<int32_t>(k.size()) : capacity;
    std::memcpy(out, k.data(), static_cast<size_t>(n));
    return n;
}

namespace {

TEST(KeyCode, CharactersAndExtendedKeys) {
    struct Case {
        std::string key;
        int32_t code;
    };
    const Case cases[] = {
        {"a", 97},           {"\r", 13},          {"\x1b", 27},       {" ", 32},
        {"\xff" "H", 328},   {"\xff" "P", 336},   {"\xff" "K", 331},  {"\xff" "M", 333},
        {"\xff" "k", 363},   {"\xff" "\x86", 390},
    };
    for (const Case& c : cases) g_keys.push_back(c.key);
    for (const Case& c : cases) EXPECT_EQ(SNX_GET_KEYCODE(), c.code) << c.code;
    EXPECT_EQ(SNX_GET_KEYCODE(), 0);  // queue empty
}

}  // namespace
