// SPDX-License-Identifier: Zlib
#include "game/sound.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "game/effects.h"
#include "game/media_list.h"
#include "game/world.h"
#include "platform/paths.h"
#include "platform/runtime.h"
#include "sound/snx.h"
#include "uikit/music.h"

namespace {

// One play at normal speed and full volume; no handle wanted back.
void play_on_engine(int32_t wave, float pan) { SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, pan, nullptr); }

bool engine_up = false;

// The plug-in's own reason in one entry of the engine's account, which
// reads "FILE: found no output device: REASON" or "FILE: could not open the
// device: REASON", entries joined by "; ".
std::string reason_after(const std::string& account, const std::string& marker) {
    const size_t at = account.find(marker);
    if (at == std::string::npos) return {};
    const size_t from = at + marker.size();
    if (account.compare(from, 2, ": ") != 0) return {};
    const size_t end = account.find("; ", from + 2);
    return account.substr(from + 2, end == std::string::npos ? std::string::npos : end - from - 2);
}

void report_engine_failure() {
    const std::string line = sound_failure_line(SNX_GET_LASTERROR(), SNX_GET_NUMOFPLUGOUTS());
    std::fprintf(stderr, "skydroppers: %s\n", line.c_str());
}

// One line on stderr for an effect that is there but does not load (a
// missing one was reported at start-up, and without an engine none loads).
void load_effect(const char* game_path, int32_t& handle) {
    const std::string path = native_path(game_path);
    if (SNX_LOAD_MP3FILE(path.c_str(), &handle, "") == 1) return;
    std::error_code ec;
    if (engine_up && std::filesystem::is_regular_file(path, ec))
        std::fprintf(stderr, "skydroppers: sound effect %s does not load\n", path.c_str());
}

bool sound_is_on = true;

}  // namespace

std::string sound_failure_line(const std::string& engine_error, int32_t plugouts) {
    constexpr const char* no_device = "found no output device";
    constexpr const char* refused = "could not open the device";
    const bool device_fault = plugouts > 0 || engine_error.find(no_device) != std::string::npos;
    if (!device_fault)
        return "no sound effects: " +
               (engine_error.empty() ? std::string("the sound engine found no output plug-in") : engine_error);
    std::string why = reason_after(engine_error, plugouts > 0 ? refused : no_device);
    if (why.empty()) why = plugouts > 0 && !engine_error.empty() ? engine_error : "none found";
    return "no sound effects: no audio output device (" + why + ")";
}

void start_sound() {
    // The plug-in is code: it comes from the program's own data folder (or
    // the library's snx/ folder), never from wherever the media were found.
    // Without a known program folder the engine keeps its default.
    if (!plugin_dir().empty()) SNX_SET_PLUGPATH(plugin_dir().c_str());
    engine_up = SNX_INIT(44100, 2, 3, 2048, -1) == 1;
    if (!engine_up) report_engine_failure();
    // A file that fails to load leaves its handle as the loader left it; the
    // engine refuses to play a handle that names no wave, so that effect is
    // simply silent.
    for (const EffectFile& e : EFFECT_FILES) load_effect(e.path, world.waves.*e.wave);
    set_effect_sink(play_on_engine);
    set_sound_on(sound_is_on);
}

void set_sound_on(bool on) {
    sound_is_on = on;
    SNX_SET_MASTERVOLUME(on ? 1.0f : 0.0f);
    set_music_volume(on ? 1.0f : 0.0f);
    // A player who starts a silent game sees why in the title bar.
    set_window_title(on ? "Skydroppers" : "Skydroppers (sound off)");
}

bool sound_on() { return sound_is_on; }
