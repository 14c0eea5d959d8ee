// SPDX-License-Identifier: Zlib
#include "uikit/music.h"

#include <cmath>

#include "platform/media_control.h"
#include "platform/runtime.h"

// Plays one piece at a time by sending text commands to an installed sink or the media-control
// layer, and tracks its file and start time in a shared record. stop_music closes by the stored
// name, so play_music stops the old piece before storing the new one. loop_music sets no timer and
// must be called repeatedly.
MusicState music;

namespace {

MusicCommandSink& command_sink() {
    static MusicCommandSink sink;
    return sink;
}

// The result is not looked at: a piece that cannot play simply stays silent.
void send(const std::string& command) {
    if (command_sink()) command_sink()(command);
    else mciSendStringA(command.c_str(), nullptr, 0, nullptr);
}

}  // namespace

void set_music_command_sink(MusicCommandSink sink) { command_sink() = std::move(sink); }

void play_music(const std::string& file) {
    stop_music();
    send("open \"" + file + "\" type mpegvideo alias " + file);
    send("play \"" + file + "\" from 0");
    music.music_start = now_seconds();
    music.music_file = file;
    music.music_playing = 1;
}

void stop_music() {
    if (music.music_playing != 1) return;
    send("close \"" + music.music_file + "\"");
    music.music_start = now_seconds();
    music.music_playing = 0;
}

double music_elapsed() { return now_seconds() - music.music_start; }

void set_music_volume(float volume) {
    music.music_volume = volume;
    mci_set_volume(volume);
}

int32_t loop_music(int32_t seconds) {
    const double t0 = now_seconds();
    if (music_elapsed() < seconds) return 0;
    // play_music's parameter refers to music_file itself here, so stop_music must leave that
    // string unchanged.
    play_music(music.music_file);
    return static_cast<int32_t>(std::nearbyint(now_seconds() - t0));
}
