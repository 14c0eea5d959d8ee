// SPDX-License-Identifier: Zlib
// Command-line options of the skydroppers executable.
#pragma once

#include <cstdint>
#include <string>

struct Options {
    bool help = false;
    bool version = false;
    bool autopilot = false;    // the cannon aims by itself; no menus
    int64_t frames = 0;        // stop after this many frames; 0 = at game over
    std::string screenshot;    // BMP of the last frame, when not empty
    int32_t score = 0;         // starting score (sets the difficulty)
    bool unpaced = false;      // run frames back to back, without waiting
    bool seeded = false;
    uint32_t seed = 0;
    bool frame_log = false;    // each frame's number and time on stdout
};

extern const char* const USAGE;
// "skydroppers" and the project's version, as --version prints it.
extern const char* const VERSION_LINE;

// Fills `options` from argv; false with a message in `error` on a bad
// option or value.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);
