// SPDX-License-Identifier: Zlib
// What a music-player back end (media_control.cpp on FluidSynth,
// media_control_web.cpp in a page) gives the command layer's front
// (media_control_front.cpp). The front parses every command, keeps the
// device table and reads and checks each MIDI file; a back end only plays
// the pieces it is handed. The front calls all of these under its own lock,
// so a back end needs none.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/media_control.h"
#include "platform/midi_file.h"

// One open device as the front keeps it.
struct MusicPiece {
    uint32_t id = 0;    // unique among the pieces opened by this process
    std::string path;   // as written in the open command
    std::string alias;  // the path when no alias was given
    std::string file;   // the file read, in this system's path form
    std::shared_ptr<const std::vector<uint8_t>> bytes;  // the whole MIDI file
    MidiInfo info;
};

// Made ready for the first piece, at `volume` (0..1); later calls only say
// whether it is. MCI_OK, or the error every open and play then gets.
MciError music_player_start(float volume);
// A piece that passed every check; called once, before its first play.
void music_player_open(const MusicPiece& piece);
// Plays `piece` from `seconds` (0 to its length), from the start again when
// it plays already.
void music_player_play(const MusicPiece& piece, double seconds);
// Stops `piece` for good; the front forgets it afterwards.
void music_player_close(const MusicPiece& piece);
// From a play until a close, or until the piece has played to its end.
bool music_player_is_playing(const MusicPiece& piece);
// Volume of all music, 0..1, for the pieces playing and those to come.
void music_player_set_volume(float volume);
MciEngineStatus music_player_status();
// Peak absolute sample (0..1) a silent test output rendered in the last
// `seconds`; 0 where there is none.
float music_player_null_peak(double seconds);
// Lets go of the player once every piece is closed; the next
// music_player_start begins anew and reads its settings again.
void music_player_shutdown();
