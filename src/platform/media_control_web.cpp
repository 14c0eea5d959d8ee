// SPDX-License-Identifier: Zlib
// The page's music player, under the same command layer as the desktop's:
// the pieces played from recordings, as streamed sounds of the sound engine.
//
// A page has no MIDI synthesizer, so every piece is rendered ahead of time
// (at build time, by the project's own renderer) and shipped beside the page
// as music/NAME.ogg for data/NAME.mid. The MIDI file is still opened and
// checked as on the desktop, so a missing or broken piece is refused the
// same way; the page fetches the recording (web/page.js) and hands its
// bytes here, and the engine decodes it as it plays. So the music shares the
// page's one audio output with the effects: one queue, suspended with it,
// started by the player's first key or click (a piece asked for before
// that starts then), and silent with the master volume. All pieces play on
// one bus, whose volume is the music's.
#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/media_control_backend.h"
#include "sound/snx.h"

namespace {

constexpr const char* kRecordingFolder = "music/";
constexpr const char* kRecordingExtension = ".ogg";
// Above the effects: the music never gives way at the engine's voice limit.
constexpr int32_t kMusicPriority = 1000;
// The engine loads and streams files at half their level (its WAV loader's,
// which leaves room for many sounds at once); the recordings play at their
// own, the synthesizer's on the desktop, against the effects.
constexpr float kRecordingLevel = 2.0f;
// A recording that comes before the engine runs (the game starts its sound
// after the title's music) waits for it, looked at this often.
constexpr double kEngineWaitMs = 20;

// The page's side (web/page.js): fetches a recording, then calls
// sky_web_music_buffer and sky_web_music_loaded (or sky_web_music_failed).
extern "C" void sky_music_fetch(uint32_t id, const char* url);

struct Track {
    std::string url;
    std::vector<uint8_t> bytes;  // from the page until the stream is open
    int32_t sound = -1;          // the stream, once the recording is here
    double wanted = -1;          // a play asked for before it was: from here
    bool failed = false;
};

// The pieces' peaks as mixed, one a pass, with the page's clock: the
// loudest sample of the last fraction of a second is the music's level.
struct Peak {
    double at_ms;
    float peak;
};

struct Player {
    std::map<uint32_t, Track> tracks;
    float volume = 1.0f;
    int32_t bus = -1;
    Peak peaks[256] = {};
    int32_t next_peak = 0;
    bool waiting = false;  // a check for the engine is due
};

Player player;

// music/NAME.ogg for a piece whose file is .../NAME.mid.
std::string recording_of(const std::string& path) {
    // With no slash, find_last_of gives npos, and adding 1 wraps to 0, which keeps the whole
    // string. For data/theme.mid the name becomes theme.mid, then theme, and the result is
    // music/theme.ogg.
    std::string name = path.substr(path.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return kRecordingFolder + name + kRecordingExtension;
}

// Runs in the engine's mixing pass, on this same thread (a page has one).
void measure(int16_t* samples, int32_t channels, int32_t frames, void*) {
    int32_t peak = 0;
    for (int32_t i = 0; i < channels * frames; ++i) peak = std::max(peak, std::abs(static_cast<int32_t>(samples[i])));
    player.peaks[player.next_peak] = Peak{emscripten_get_now(), static_cast<float>(peak) / 32768.0f};
    player.next_peak = (player.next_peak + 1) % static_cast<int32_t>(std::size(player.peaks));
}

// The music's bus, made once the engine runs (the game starts it first).
int32_t music_bus() {
    if (player.bus >= 0) return player.bus;
    int32_t bus = -1;
    if (SNX_CREATE_BUS(&bus) != 1) return -1;
    SNX_SET_BUSVOLUME(bus, player.volume);
    SNX_SET_BUSCALLBACK(bus, measure, nullptr);
    player.bus = bus;
    return bus;
}

void start(Track& t) {
    if (t.sound < 0 || t.wanted < 0) return;
    const double from = t.wanted;
    t.wanted = -1;
    SNX_PLAY_SOUND(t.sound, 1);
    double length = 0;
    if (from > 0 && SNX_GET_SOUNDLENGTH(t.sound, &length) == 1) SNX_SEEK_SOUND(t.sound, std::min(from, length));
}

// why: null when the page has said it already.
void fail(Track& t, const char* why) {
    if (!t.failed && why) std::fprintf(stderr, "skydroppers: no music: %s does not play (%s)\n", t.url.c_str(), why);
    t.failed = true;
    t.bytes.clear();
    t.bytes.shrink_to_fit();
}

Track* track(uint32_t id) {
    const auto it = player.tracks.find(id);
    return it == player.tracks.end() ? nullptr : &it->second;
}

void open_stream(Track& t);

void open_waiting(void*) {
    player.waiting = false;
    for (auto& [id, t] : player.tracks) open_stream(t);
}

// The recording, here in full, becomes a stream once the engine runs.
void open_stream(Track& t) {
    if (t.bytes.empty() || t.sound >= 0 || t.failed) return;
    if (SNX_GET_PLUGRATE() <= 0) {
        if (!player.waiting) emscripten_set_timeout(open_waiting, kEngineWaitMs, nullptr);
        player.waiting = true;
        return;
    }
    const int32_t bus = music_bus();
    int32_t sound = -1;
    if (bus < 0 || SNX_OPEN_STREAMMEMORY(t.bytes.data(), static_cast<int32_t>(t.bytes.size()), &sound) != 1) {
        fail(t, SNX_GET_LASTERROR());
        return;
    }
    t.bytes.clear();
    t.bytes.shrink_to_fit();
    t.sound = sound;
    SNX_SET_SOUNDBUS(sound, bus);
    SNX_SET_SOUNDPRIORITY(sound, kMusicPriority);
    SNX_SET_SOUNDVOLUME(sound, kRecordingLevel);
    start(t);
}

}  // namespace

// ---- the page's side of a fetch --------------------------------------------

extern "C" {

// Room for the recording of piece `id`, `size` bytes, which the page fills;
// null when the piece has been closed meanwhile (or out of memory).
EMSCRIPTEN_KEEPALIVE uint8_t* sky_web_music_buffer(uint32_t id, int32_t size) {
    Track* t = track(id);
    if (!t || size < 1) return nullptr;
    try {
        t->bytes.assign(static_cast<size_t>(size), 0);
    } catch (...) {
        fail(*t, "out of memory");
        return nullptr;
    }
    return t->bytes.data();
}

// The buffer is filled: the piece becomes a stream, and starts if it was
// asked to play meanwhile.
EMSCRIPTEN_KEEPALIVE void sky_web_music_loaded(uint32_t id) {
    if (Track* t = track(id)) open_stream(*t);
}

// The recording could not be fetched (the page has said why).
EMSCRIPTEN_KEEPALIVE void sky_web_music_failed(uint32_t id) {
    if (Track* t = track(id)) fail(*t, nullptr);
}

// The loudest sample of the music mixed in the last `seconds` (0..1).
EMSCRIPTEN_KEEPALIVE float sky_web_music_peak(double seconds) {
    const double since = emscripten_get_now() - seconds * 1000.0;
    float peak = 0;
    for (const Peak& p : player.peaks)
        if (p.at_ms >= since) peak = std::max(peak, p.peak);
    return peak;
}

// Test hook: the music kept out of the output, so what is heard is the
// effects alone.
EMSCRIPTEN_KEEPALIVE void sky_web_music_mute(int32_t on) {
    if (player.bus >= 0) SNX_SET_BUSMUTED(player.bus, on ? 1 : 0);
}

}  // extern "C"

// ---- the back end ------------------------------------------------------------

// The page is always ready: a piece that cannot play is only said on the
// console, as it fails.
MciError music_player_start(float volume) {
    if (player.bus < 0) player.volume = volume;
    return MCI_OK;
}

void music_player_open(const MusicPiece& piece) {
    Track& t = player.tracks[piece.id];
    t.url = recording_of(piece.file);
    sky_music_fetch(piece.id, t.url.c_str());
}

void music_player_play(const MusicPiece& piece, double seconds) {
    Track* t = track(piece.id);
    if (!t || t->failed) return;
    t->wanted = std::max(0.0, seconds);
    start(*t);
}

void music_player_close(const MusicPiece& piece) {
    Track* t = track(piece.id);
    if (!t) return;
    if (t->sound >= 0) SNX_DESTROY_SOUND(&t->sound);
    player.tracks.erase(piece.id);
}

bool music_player_is_playing(const MusicPiece& piece) {
    const Track* t = track(piece.id);
    if (!t || t->failed) return false;
    if (t->sound < 0) return t->wanted >= 0;  // still on its way
    int32_t on = 0;
    return SNX_IS_SOUNDPLAYING(t->sound, &on) == 1 && on == 1;
}

void music_player_set_volume(float volume) {
    player.volume = volume;
    if (player.bus >= 0) SNX_SET_BUSVOLUME(player.bus, volume);
}

MciEngineStatus music_player_status() { return MciEngineStatus::ready; }

float music_player_null_peak(double) { return 0.0f; }

void music_player_shutdown() {
    if (player.bus >= 0) SNX_DESTROY_BUS(player.bus);
    player.bus = -1;
}
