// SPDX-License-Identifier: Zlib
// Media-control command layer in a web page: the same command strings as on
// the desktop, with the pieces played from recordings.
//
// A page has no MIDI synthesizer, so every piece is rendered ahead of time
// (at build time, by the project's own renderer) and shipped beside the page
// as music/NAME.ogg for data/NAME.mid. The MIDI file is still opened and
// checked as on the desktop, so a missing or broken piece is refused the
// same way; the recording is fetched and decoded by the browser and played
// through the page's AudioContext, which the browser starts on the player's
// first key or click (a piece asked for before that starts then).
#include <emscripten.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/mci_command.h"
#include "platform/media_control.h"
#include "platform/midi_file.h"
#include "platform/paths.h"

namespace {

// A file of exactly 16777216 bytes still passes; one byte more gives MCI_ERR_BAD_FILE.
constexpr long kMaxMidiBytes = 16 << 20;
constexpr const char* kRecordingFolder = "music/";
constexpr const char* kRecordingExtension = ".ogg";

struct Device {
    uint32_t id = 0;
    std::string path;
    std::string alias;
    MidiInfo info;
};

// Holds only what the command layer needs. The sound side of each device lives in
// Module.skyMusic.tracks under the same id, so opening and closing must change both together.
struct Layer {
    std::map<uint32_t, Device> devices;
    uint32_t next_id = 1;
    float volume = 1.0f;
};

Layer& layer() {
    static Layer instance;
    return instance;
}

// Returns before the recording has arrived. The fetch and decode finish later and fill t.buffer,
// so a failure there shows up on the console and in the device state, not as an error from the
// open command.
EM_JS(void, music_js_open, (uint32_t id, const char* url_c), {
    var url = UTF8ToString(url_c);
    var m = Module.skyMusic;
    if (!m) {
        // A volume set before the first open was parked in Module.skyMusicVolume and is picked up
        // here; without one the music starts at full volume.
        m = Module.skyMusic = { tracks: {}, volume: Module.skyMusicVolume === undefined ? 1 : Module.skyMusicVolume,
                                 gain: null, analyser: null, said: {} };
        m.context = function() {
            if (!Module.skyAudio) {
                var Ctx = typeof AudioContext !== 'undefined' ? AudioContext : webkitAudioContext;
                Module.skyAudio = new Ctx({ sampleRate: 44100 });
                if (Module.skyAudioCreated) Module.skyAudioCreated(Module.skyAudio);
            }
            var ctx = Module.skyAudio;
            // Audio nodes belong to the context that made them. If Module.skyAudio has been
            // replaced, the gain and analyser are rebuilt for the new one, since nodes of
            // different contexts cannot be connected.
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
        // Called both when a play is asked for and when decoding ends; whichever comes second
        // finds buffer and wanted both set and starts the sound. A track that is already sounding
        // is left alone.
        m.start = function(t) {
            if (!t.buffer || t.wanted === null || t.source) return;
            var ctx = m.context();
            var src = ctx.createBufferSource();
            src.buffer = t.buffer;
            src.connect(m.gain);
            // The test against src keeps a late event of a replaced source from marking the newer
            // one as ended.
            src.onended = function() { if (t.source === src) { t.source = null; t.ended = true; } };
            t.source = src;
            t.ended = false;
            // The start is checked against the length of the MIDI file, which may differ from that
            // of the recording, so it is held to the buffer. A start at 62.0 in a recording of
            // 61.5 seconds becomes 61.5.
            src.start(0, Math.min(t.wanted, t.buffer.duration));
            // The request is used up. Left set, it would make music_js_playing report the piece as
            // playing through wanted alone.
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
        // The device may have been closed while the recording was loading. Its entry is then gone,
        // and since ids are not handed out again, no later device can be mistaken for it.
        if (m.tracks[id] === t) m.start(t);
    }).catch(function(e) {
        t.failed = true;
        if (!m.said[url]) console.error('skydroppers: no music: ' + url + ' does not play (' + (e && e.message ? e.message : e) + ')');
        m.said[url] = true;
    });
});

// Restarts a piece that is already sounding. A buffer source can be started only once, so the old
// one is stopped and m.start makes another. Its onended is removed first because stop also raises
// that event.
EM_JS(void, music_js_play, (uint32_t id, double seconds), {
    var m = Module.skyMusic;
    var t = m && m.tracks[id];
    if (!t) return;
    if (t.source) { t.source.onended = null; t.source.stop(); t.source = null; }
    t.wanted = seconds;
    t.ended = false;
    m.start(t);
});

// Deleting the entry also cancels a pending load: when the decode finishes, the identity test in
// music_js_open fails and nothing starts.
EM_JS(void, music_js_close, (uint32_t id), {
    var m = Module.skyMusic;
    var t = m && m.tracks[id];
    if (!t) return;
    if (t.source) { t.source.onended = null; t.source.stop(); t.source = null; }
    delete m.tracks[id];
});

// A play still waiting for its recording counts as playing through wanted, so callers see no gap
// between the command and the first sound. A failed load turns the answer to 0 even with a request
// pending.
EM_JS(int, music_js_playing, (uint32_t id), {
    var m = Module.skyMusic;
    var t = m && m.tracks[id];
    return t && !t.failed && !t.ended && (t.source || t.wanted !== null) ? 1 : 0;
});

// Before the first open there is no skyMusic object to hold the value, so it is left on Module for
// music_js_open to collect.
EM_JS(void, music_js_volume, (float volume), {
    var m = Module.skyMusic;
    if (!m) { Module.skyMusicVolume = volume; return; }
    m.volume = volume;
    if (m.gain) m.gain.gain.value = volume;
});

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

MciError read_midi(const std::string& path, std::vector<uint8_t>* out) {
    if (!is_regular_file(path)) return MCI_ERR_FILE_NOT_FOUND;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return MCI_ERR_BAD_FILE;
    MciError result = MCI_OK;
    if (std::fseek(f, 0, SEEK_END) != 0) result = MCI_ERR_BAD_FILE;
    const long size = result == MCI_OK ? std::ftell(f) : -1;
    if (size < 0 || size > kMaxMidiBytes) result = MCI_ERR_BAD_FILE;
    if (result == MCI_OK) {
        std::rewind(f);
        out->resize(static_cast<size_t>(size));
        // The second resize cuts the buffer to the bytes actually read, so a short read is judged
        // by parse_midi as a truncated file.
        out->resize(std::fread(out->data(), 1, out->size(), f));
    }
    std::fclose(f);
    return result;
}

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

Device* find_device(Layer& l, const std::string& name) { return mci_find_device(l.devices, name); }

// Nothing is registered until the name is free and the file has been read and parsed, so a refused
// open leaves no device, uses no id and starts no download.
MciError run_open(Layer& l, const MciCommand& cmd) {
    Device d;
    d.path = cmd.device;
    d.alias = cmd.alias.empty() ? cmd.device : cmd.alias;
    if (mci_name_taken(l.devices, d.path, d.alias)) return MCI_ERR_ALIAS_IN_USE;
    const std::string file = native_path(d.path);
    std::vector<uint8_t> bytes;
    if (MciError e = read_midi(file, &bytes)) return e;
    if (!parse_midi(bytes.data(), bytes.size(), &d.info)) return MCI_ERR_BAD_FILE;
    d.id = l.next_id++;
    music_js_open(d.id, recording_of(file).c_str());
    l.devices.emplace(d.id, std::move(d));
    return MCI_OK;
}

MciError run_play(Layer& l, const MciCommand& cmd) {
    Device* d = find_device(l, cmd.device);
    if (!d) return MCI_ERR_NOT_OPEN;
    double seconds = 0.0;
    if (cmd.has_from) {
        // 1500 gives 1.5 seconds. A start exactly at the end of the piece is accepted; only one
        // beyond it is refused.
        seconds = cmd.from_ms / 1000.0;
        if (seconds > midi_length_seconds(d->info)) return MCI_ERR_OUT_OF_RANGE;
    }
    music_js_play(d->id, seconds);
    return MCI_OK;
}

MciError run_close(Layer& l, const MciCommand& cmd) {
    Device* d = find_device(l, cmd.device);
    if (!d) return MCI_ERR_NOT_OPEN;
    music_js_close(d->id);
    l.devices.erase(d->id);
    return MCI_OK;
}

}  // namespace

uint32_t mciSendStringA(const char* command, char* ret, uint32_t ret_len, void* /*callback*/) {
    MciCommand cmd;
    if (MciError e = parse_mci_request(command, ret, ret_len, &cmd)) return e;
    Layer& l = layer();
    switch (cmd.verb) {
        case MciVerb::open: return run_open(l, cmd);
        case MciVerb::play: return run_play(l, cmd);
        case MciVerb::close: return run_close(l, cmd);
    }
    return MCI_ERR_UNKNOWN_COMMAND;
}

void mci_set_volume(float volume) {
    Layer& l = layer();
    l.volume = std::clamp(volume, 0.0f, 1.0f);
    music_js_volume(l.volume);
}

// There is no synthesizer to load or to fail here. Trouble with a recording belongs to its own
// track and shows as a stopped device.
MciEngineStatus mci_engine_status() { return MciEngineStatus::ready; }

MciDeviceState mci_device_state(const std::string& name) {
    Layer& l = layer();
    const Device* d = find_device(l, name);
    if (!d) return MciDeviceState::not_open;
    return music_js_playing(d->id) ? MciDeviceState::playing : MciDeviceState::stopped;
}

float mci_null_output_peak(double) { return 0.0f; }

// next_id and the volume outlive the shut-down. Keeping next_id matters: a download still under
// way must not find its old id in use by a new device.
void mci_shutdown() {
    Layer& l = layer();
    for (auto& [id, d] : l.devices) music_js_close(id);
    l.devices.clear();
}
