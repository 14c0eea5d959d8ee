// SPDX-License-Identifier: Zlib
#include "game/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

// Turns the command line into an Options record in one pass from left to right, and holds the
// texts for --help and --version. Each recognised word sets its fields; a word that needs a value
// takes the next argument, and whole numbers go through one shared range check. Parsing stops at
// the first bad word, with a message that main prints above the usage text. Options not given keep
// their defaults, and one given twice keeps its last value.
const char* const USAGE =
    "usage: skydroppers [options]\n"
    "A cannon shoots down airplanes, helicopters and parachuting troopers. Aim\n"
    "with the mouse or the arrow keys; a click makes the next shot a power missile.\n"
    "\n"
    "  --help             show this text and exit\n"
    "  --version          show the version and exit\n"
    "  --autopilot        the cannon aims at the nearest enemy by itself and plays\n"
    "                     until the game is over; no menus, no high-score entry\n"
    "  --frames N         with the autopilot: stop after N frames instead\n"
    "  --screenshot FILE  with the autopilot: save the last frame as a BMP file\n"
    "  --score N          with the autopilot: start at score N (more enemies)\n"
    "  --unpaced          with the autopilot: run frames back to back, not at 30/s\n"
    "  --seed N           seed the random generator with N (default: the clock)\n"
    "  --frame-log        print each game frame's number and time on stdout\n"
    "\n"
    "The options after --autopilot imply it.\n"
    "\n"
    "Keys:\n"
    "  mouse              aims the cannon at the pointer\n"
    "  arrow keys         move the pointer in 40-pixel steps\n"
    "  click, Space       make the next shot a power missile\n"
    "  Escape             asks whether to quit the game\n"
    "  P, Pause           pause the game; so does switching to another window;\n"
    "                     a key or a click goes on\n"
    "  M                  turns all sound off and on\n"
    "  F11, Alt+Enter     full screen and back\n"
    "  Ctrl+Q             quits at once, keeping the scores entered\n"
    "  Enter, Space, Escape, click\n"
    "                     confirm a dialog, a screen or the end of a game\n"
    "  gamepad            the left stick and the d-pad move the pointer like the\n"
    "                     arrow keys, A clicks, B or Back is Escape, Start is Enter\n"
    "\n"
    "Settings, from the environment:\n"
    "  SKY_DATA_DIR       the folder of the game's media (default: ./data when it\n"
    "                     holds font.bmp, else data/ beside the program, else\n"
    "                     ../share/games/skydroppers/data beside it)\n"
    "  SKY_SOUNDFONT      the General MIDI SoundFont for the music (default\n"
    "                     /usr/share/sounds/sf2/default-GM.sf2 where installed,\n"
    "                     else /usr/share/sounds/sf2/TimGM6mb.sf2)\n"
    "  SKY_MIDI_DRIVER    FluidSynth audio drivers to try, comma-separated, or null\n"
    "                     for no music (default pulseaudio, then alsa)\n"
    "  SKY_MIDI_DEBUG     when set, FluidSynth's own messages go to stderr\n"
    "  XDG_DATA_HOME      where the per-user folder goes (default ~/.local/share)\n"
    "  TMPDIR             where sound effects are unpacked while loading (default /tmp)\n"
    "  SDL_VIDEODRIVER    SDL's video driver, e.g. x11, wayland or dummy\n"
    "  SDL_AUDIODRIVER    SDL's audio driver, e.g. pulseaudio, alsa, disk or dummy\n"
    "  SDL_DISKAUDIOFILE  with the disk driver: the file that receives the sound\n"
    "\n"
    "Files:\n"
    "  DATA/font.bmp, DATA/background.bmp      the font and the picture (read)\n"
    "  DATA/{open,music,won,lost}.mid          the music (read)\n"
    "  DATA/*.mp3                              the sound effects (read)\n"
    "  PROGDIR/data/plug-mm.so, LIBDIR/snx/plug-mm.so\n"
    "                                          the sound output plug-in (code: loaded\n"
    "                                          only from beside the program or the\n"
    "                                          library, never from ./data or\n"
    "                                          SKY_DATA_DIR)\n"
    "  ~/.local/share/skydroppers/Skydroppers Scores.dat\n"
    "                                          the high scores: read at start-up,\n"
    "                                          written at the end; the first run\n"
    "                                          copies DATA/Skydroppers Scores.dat\n"
    "  ~/.local/share/skydroppers/settings.ini\n"
    "                                          full screen, scale and sound: read\n"
    "                                          at start-up, written at the end\n"
    "                                          when changed\n"
    "\n"
    "The game needs a display: without DISPLAY or WAYLAND_DISPLAY (and no\n"
    "SDL_VIDEODRIVER) it says so and ends with exit code 1.\n";

// SKY_VERSION must be a macro that expands to a string literal, because the three pieces are
// joined at compile time.
const char* const VERSION_LINE = "skydroppers " SKY_VERSION "\n";

namespace {

// Reads a whole decimal number within low and high, both included. On failure it returns false and
// leaves `out` untouched, so the caller's value survives.
bool parse_integer(const char* text, int64_t low, int64_t high, int64_t& out) {
    // A null text means the option was the last argument. An empty one must be refused here:
    // strtoll would return 0 with `end` on the terminator, and the checks below would accept it as
    // zero.
    if (!text || !*text) return false;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // The whole text has to be used up: "12x" stops at the x and is refused, while "-5" parses and
    // is then left to the range check.
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

// Words are handled in order and written straight into `options`, so after a failure the fields
// set by earlier words stay set.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when the option is the last word; the branches that need a value turn that into an
        // error message.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Reads the value of the current option and, on success, steps `i` past it so that the
        // loop does not take it for an option. With "--frames 0" the error becomes "--frames needs
        // a whole number from 1 to 2147483647".
        auto need_integer = [&](int64_t low, int64_t high, int64_t& out) {
            if (!parse_integer(value, low, high, out)) {
                error = arg + " needs a whole number from " + std::to_string(low) + " to " + std::to_string(high);
                return false;
            }
            ++i;
            return true;
        };
        int64_t n = 0;
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after this, so "--help --bogus" still ends in an error instead of
            // the help text.
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--autopilot") {
            options.autopilot = true;
        } else if (arg == "--frames") {
            // Starts at 1 because 0 in `frames` means playing until the game is over.
            if (!need_integer(1, INT32_MAX, n)) return false;
            options.frames = n;
            options.autopilot = true;
        } else if (arg == "--screenshot") {
            if (!value || !*value) {
                error = "--screenshot needs a file name";
                return false;
            }
            options.screenshot = value;
            options.autopilot = true;
            ++i;
        } else if (arg == "--score") {
            // The upper limit also keeps the narrowing to int32_t below lossless.
            if (!need_integer(0, 1000000, n)) return false;
            options.score = static_cast<int32_t>(n);
            options.autopilot = true;
        } else if (arg == "--unpaced") {
            options.unpaced = true;
            options.autopilot = true;
        } else if (arg == "--frame-log") {
            options.frame_log = true;
        } else if (arg == "--seed") {
            // The 64-bit `n` holds the full unsigned 32-bit range, so 4294967295 passes the check
            // and the cast keeps its value.
            if (!need_integer(0, UINT32_MAX, n)) return false;
            options.seed = static_cast<uint32_t>(n);
            // A separate flag, since 0 is a valid seed and could not also stand for "none given".
            options.seeded = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    return true;
}
