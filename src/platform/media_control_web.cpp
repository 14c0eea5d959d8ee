// SPDX-License-Identifier: Zlib
// The page's music player, under the same command layer as the desktop's:
// the pieces played from recordings.
//
// A page has no MIDI synthesizer, so every piece is rendered ahead of time
// (at build time, by the project's own renderer) and shipped beside the page
// as music/NAME.ogg for data/NAME.mid. The MIDI file is still opened and
// checked as on the desktop, so a missing or broken piece is refused the
// same way; the recording is fetched and decoded by the browser and played
// through the page's AudioContext, which the browser starts on the player's
// first key or click (a piece asked for before that starts then).
#include <string>

#include "platform/media_control_backend.h"

namespace {

constexpr const char* kRecordingFolder = "music/";
constexpr const char* kRecordingExtension = ".ogg";

// The page's side (web/page.js): the recordings, fetched, decoded and
// played through the page's AudioContext.
extern "C" {
void sky_music_open(uint32_t id, const char* url);
void sky_music_play(uint32_t id, double seconds);
void sky_music_close(uint32_t id);
int sky_music_playing(uint32_t id);
void sky_music_volume(float volume);
}

// music/NAME.ogg for a piece whose file is .../NAME.mid.
std::string recording_of(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return kRecordingFolder + name + kRecordingExtension;
}

}  // namespace

// The page is always ready: a piece that cannot play is only said on the
// console, as it fails.
MciError music_player_start(float) { return MCI_OK; }

void music_player_open(const MusicPiece& piece) { sky_music_open(piece.id, recording_of(piece.file).c_str()); }

void music_player_play(const MusicPiece& piece, double seconds) { sky_music_play(piece.id, seconds); }

void music_player_close(const MusicPiece& piece) { sky_music_close(piece.id); }

bool music_player_is_playing(const MusicPiece& piece) { return sky_music_playing(piece.id) != 0; }

void music_player_set_volume(float volume) { sky_music_volume(volume); }

MciEngineStatus music_player_status() { return MciEngineStatus::ready; }

float music_player_null_peak(double) { return 0.0f; }

void music_player_shutdown() {}
