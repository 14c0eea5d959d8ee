// SPDX-License-Identifier: Zlib
// Any bytes as the settings file: the parser never crashes, every value it
// takes lies in its range, a clean parse reports no problem, and what the
// game would write back reads back to the same settings.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Settings s;
    std::string problem;
    const bool clean = parse_settings(text, s, problem);
    if (clean != problem.empty()) std::abort();
    if (s.scale < 0 || s.scale > SETTINGS_MAX_SCALE) std::abort();
    Settings back{!s.fullscreen, 0, !s.sound};
    if (!parse_settings(format_settings(s), back, problem) || !(back == s)) std::abort();
    return 0;
}
