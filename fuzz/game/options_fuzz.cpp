// SPDX-License-Identifier: Zlib
// Command lines from anywhere: the input, split at NUL bytes, is argv after
// the program name. parse_options either refuses with a message or fills in
// values that lie in their ranges, and the options that imply the autopilot
// set it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> words{"skydroppers"};
    std::string word;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += static_cast<char>(data[i]);
        }
    }
    if (size > 0) words.push_back(word);
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);  // as the system passes it

    Options options;
    std::string error;
    const bool ok = parse_options(static_cast<int>(words.size()), argv.data(), options, error);
    if (!ok) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (!error.empty()) std::abort();
    if (options.frames < 0 || options.frames > INT32_MAX) std::abort();
    if (options.score < 0 || options.score > 1000000) std::abort();
    const bool implies = options.frames != 0 || !options.screenshot.empty() || options.score != 0 || options.unpaced;
    if (implies && !options.autopilot) std::abort();
    if (!options.seeded && options.seed != 0) std::abort();
    return 0;
}
