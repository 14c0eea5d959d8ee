// SPDX-License-Identifier: Zlib
// Background music: one MIDI piece at a time through the media-control
// command layer, restarted after a fixed period so that it loops.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct MusicState {
    int32_t music_playing = 0;  // 1 while a piece is open
    float music_volume = 1.0f;  // 0 silent .. 1 as written, for every piece
    std::string music_file;     // path of the last piece started, as passed
    double music_start = 0.0;   // now_seconds() when last started or stopped
};

extern MusicState music;

void play_music(const std::string& file);
void stop_music();
double music_elapsed();
// Loudness of the music from now on, this piece and the next ones.
void set_music_volume(float volume);
// Restarts the piece once `seconds` have passed since it started; returns the
// whole seconds the restart took (nearest, halves to even), else 0.
int32_t loop_music(int32_t seconds);

// ---- Tests ----------------------------------------------------------------
// Sends every command to `sink` instead of the media-control layer; an empty
// function restores the layer.
using MusicCommandSink = std::function<void(const std::string& command)>;
void set_music_command_sink(MusicCommandSink sink);
