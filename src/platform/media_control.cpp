// SPDX-License-Identifier: Zlib
// The desktop's music player: FluidSynth, started by the first piece that
// needs it, on a worker that never keeps the caller waiting.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/media_control_backend.h"
#include "platform/midi_synth.h"

namespace {

constexpr int kExitWaitMs = 500;       // at process exit: never hold the exit up for long
constexpr int kShutdownWaitMs = 3000;  // an explicit shut-down waits for the SoundFont load

struct Player {
    MidiSynth* synth = nullptr;
    ~Player() { midi_synth_destroy(synth, kExitWaitMs); }
};

Player& player() {
    static Player instance;
    return instance;
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A SoundFont 2 file is a RIFF form of type "sfbk". Checked here so that a
// wrong file is refused at once, before any loader gets to complain about it.
bool looks_like_soundfont(const std::string& path) {
    if (!is_regular_file(path)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[12] = {};
    const bool ok = read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                    std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "sfbk";
    close(fd);
    return ok;
}

std::vector<std::string> driver_setting() {
    std::vector<std::string> drivers;
    const std::string named = env_or("SKY_MIDI_DRIVER", "");
    if (!named.empty()) {
        size_t start = 0;
        while (start <= named.size()) {
            size_t comma = named.find(',', start);
            if (comma == std::string::npos) comma = named.size();
            if (comma > start) drivers.push_back(named.substr(start, comma - start));
            start = comma + 1;
        }
        return drivers;
    }
    if (env_or("SDL_AUDIODRIVER", "") == "dummy") return {"null"};
    // Without sound hardware the ALSA library prints its failure on stderr
    // itself, so it is only tried where there are devices to open.
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/snd", ec)) return {"pulseaudio", "alsa"};
    return {"pulseaudio"};
}

}  // namespace

// The synthesizer is started by the first open that needs it.
MciError music_player_start(float volume) {
    Player& p = player();
    if (!p.synth) {
        MidiSynthConfig config;
        config.soundfont = default_soundfont();
        config.drivers = driver_setting();
        if (!looks_like_soundfont(config.soundfont)) {
            // Said once: every later open meets the same missing file.
            static bool said = false;
            if (!said)
                std::fprintf(stderr, "skydroppers: no music: %s is not a readable SoundFont (set SKY_SOUNDFONT)\n",
                             config.soundfont.c_str());
            said = true;
            return MCI_ERR_NO_SOUNDFONT;
        }
        config.on_failure = [](const std::string& why) {
            std::fprintf(stderr, "skydroppers: no music: %s\n", why.c_str());
        };
        p.synth = midi_synth_start(config);
        midi_synth_set_volume(p.synth, volume);
    }
    // The worker has said why, once, as it failed.
    if (midi_synth_status(p.synth) != MidiSynthStatus::failed) return MCI_OK;
    return MCI_ERR_NO_DEVICE;
}

// FluidSynth reads the piece from memory: nothing to do before its first play.
void music_player_open(const MusicPiece&) {}

void music_player_play(const MusicPiece& piece, double seconds) {
    midi_synth_play(player().synth, piece.id, piece.bytes, midi_seconds_to_tick(piece.info, seconds));
}

void music_player_close(const MusicPiece& piece) {
    if (Player& p = player(); p.synth) midi_synth_stop(p.synth, piece.id);
}

bool music_player_is_playing(const MusicPiece& piece) {
    const Player& p = player();
    return p.synth && midi_synth_is_playing(p.synth, piece.id);
}

void music_player_set_volume(float volume) {
    if (Player& p = player(); p.synth) midi_synth_set_volume(p.synth, volume);
}

MciEngineStatus music_player_status() {
    const Player& p = player();
    if (!p.synth) return MciEngineStatus::idle;
    switch (midi_synth_status(p.synth)) {
        case MidiSynthStatus::starting: return MciEngineStatus::starting;
        case MidiSynthStatus::ready: return MciEngineStatus::ready;
        case MidiSynthStatus::failed: return MciEngineStatus::failed;
    }
    return MciEngineStatus::failed;
}

float music_player_null_peak(double seconds) {
    const Player& p = player();
    return p.synth ? midi_synth_null_peak(p.synth, seconds) : 0.0f;
}

void music_player_shutdown() {
    Player& p = player();
    midi_synth_destroy(p.synth, kShutdownWaitMs);
    p.synth = nullptr;
}
