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
#include <emscripten.h>

#include <string>

#include "platform/media_control_backend.h"

namespace {

constexpr const char* kRecordingFolder = "music/";
constexpr const char* kRecordingExtension = ".ogg";

EM_JS(void, music_js_open, (uint32_t id, const char* url_c), {
    var url = UTF8ToString(url_c);
    var m = Module.skyMusic;
    if (!m) {
        m = Module.skyMusic = { tracks: {}, volume: Module.skyMusicVolume === undefined ? 1 : Module.skyMusicVolume,
                                 gain: null, analyser: null, said: {} };
        m.context = function() {
            if (!Module.skyAudio) {
                var Ctx = typeof AudioContext !== 'undefined' ? AudioContext : webkitAudioContext;
                Module.skyAudio = new Ctx({ sampleRate: 44100 });
                if (Module.skyAudioCreated) Module.skyAudioCreated(Module.skyAudio);
            }
            var ctx = Module.skyAudio;
            if (!m.gain || m.gain.context !== ctx) {
                m.gain = ctx.createGain();
                m.gain.gain.value = m.volume;
                m.analyser = ctx.createAnalyser();
                m.analyser.fftSize = 2048;
                m.gain.connect(m.analyser);
                m.analyser.connect(ctx.destination);
            }
            return ctx;
        };
        m.start = function(t) {
            if (!t.buffer || t.wanted === null || t.source) return;
            var ctx = m.context();
            var src = ctx.createBufferSource();
            src.buffer = t.buffer;
            src.connect(m.gain);
            src.onended = function() { if (t.source === src) { t.source = null; t.ended = true; } };
            t.source = src;
            t.ended = false;
            src.start(0, Math.min(t.wanted, t.buffer.duration));
            t.wanted = null;
        };
    }
    var t = { url: url, buffer: null, source: null, wanted: null, ended: false, failed: false };
    m.tracks[id] = t;
    try { m.context(); } catch (e) {
        t.failed = true;
        if (!m.said.context) console.error('skydroppers: no music: the browser gives no audio (' + e + ')');
        m.said.context = true;
        return;
    }
    fetch(url).then(function(r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.arrayBuffer();
    }).then(function(bytes) {
        return new Promise(function(ok, bad) { m.context().decodeAudioData(bytes, ok, bad); });
    }).then(function(buffer) {
        t.buffer = buffer;
        if (m.tracks[id] === t) m.start(t);
    }).catch(function(e) {
        t.failed = true;
        if (!m.said[url]) console.error('skydroppers: no music: ' + url + ' does not play (' + (e && e.message ? e.message : e) + ')');
        m.said[url] = true;
    });
});

EM_JS(void, music_js_play, (uint32_t id, double seconds), {
    var m = Module.skyMusic;
    var t = m && m.tracks[id];
    if (!t) return;
    if (t.source) { t.source.onended = null; t.source.stop(); t.source = null; }
    t.wanted = seconds;
    t.ended = false;
    m.start(t);
});

EM_JS(void, music_js_close, (uint32_t id), {
    var m = Module.skyMusic;
    var t = m && m.tracks[id];
    if (!t) return;
    if (t.source) { t.source.onended = null; t.source.stop(); t.source = null; }
    delete m.tracks[id];
});

EM_JS(int, music_js_playing, (uint32_t id), {
    var m = Module.skyMusic;
    var t = m && m.tracks[id];
    return t && !t.failed && !t.ended && (t.source || t.wanted !== null) ? 1 : 0;
});

EM_JS(void, music_js_volume, (float volume), {
    var m = Module.skyMusic;
    if (!m) { Module.skyMusicVolume = volume; return; }
    m.volume = volume;
    if (m.gain) m.gain.gain.value = volume;
});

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

void music_player_open(const MusicPiece& piece) { music_js_open(piece.id, recording_of(piece.file).c_str()); }

void music_player_play(const MusicPiece& piece, double seconds) { music_js_play(piece.id, seconds); }

void music_player_close(const MusicPiece& piece) { music_js_close(piece.id); }

bool music_player_is_playing(const MusicPiece& piece) { return music_js_playing(piece.id) != 0; }

void music_player_set_volume(float volume) { music_js_volume(volume); }

MciEngineStatus music_player_status() { return MciEngineStatus::ready; }

float music_player_null_peak(double) { return 0.0f; }

void music_player_shutdown() {}
