// SPDX-License-Identifier: Zlib
// skydroppers: the game. Finds its data folder by itself and ends with exit
// code 0 (1 when there is no display or the screenshot asked for cannot be
// saved, 2 on a bad option); see --help for the options, settings and files.
#include <cstdio>
#include <string>

#include "game/options.h"
#include "game/program_flow.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "skydroppers: %s\n\n%s", error.c_str(), USAGE);
        return 2;
    }
    if (options.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VERSION_LINE, stdout);
        return 0;
    }
    // Before anything starts SDL: its own handlers would swallow the signals.
    catch_quit_signals();
    // A file-size limit fails a write with its error, which the game reports.
    ignore_file_size_signal();
    // SDL would otherwise fall back to a window nobody sees, and the game
    // would look hung.
    if (!display_present()) {
        std::fputs("skydroppers: no display: start the game from a desktop session, or set SDL_VIDEODRIVER\n", stderr);
        return 1;
    }
    set_frame_log(options.frame_log);
    start_up();
    if (options.seeded) seed_random(options.seed);
    bool done = true;
    if (options.autopilot) {
        done = run_autopilot(options);
    } else {
        play_session();
    }
    shut_down();
    return done ? 0 : 1;
}
