// SPDX-License-Identifier: Zlib
#include "platform/midi_render.h"

#include <fluidsynth.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/midi_file.h"
#include "platform/midi_synth.h"

namespace {

constexpr int kRate = 44100;
// Frames rendered per step, about 23 ms. The end of the piece is noticed only between blocks.
constexpr int kBlock = 1024;
constexpr double kMaxSeconds = 3600.0;  // a runaway piece stops here

// Writes the lowest byte first whatever the byte order of the machine: 0x1234 in two bytes becomes
// 34 12.
void put_le(std::vector<char>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

std::vector<char> wav_header(uint32_t frames) {
    // One frame is two channels of two bytes each.
    const uint32_t data_bytes = frames * 4;
    std::vector<char> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first eight bytes: 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk's heading make 36.
    put_le(h, 36 + data_bytes, 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_le(h, 16, 4);
    put_le(h, 1, 2);  // PCM
    put_le(h, 2, 2);
    put_le(h, kRate, 4);
    put_le(h, kRate * 4, 4);
    put_le(h, 4, 2);
    put_le(h, 16, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put_le(h, data_bytes, 4);
    return h;
}

// Frees whatever was created on every return path. The order matters: the player uses the synth,
// and the synth uses the settings.
struct Fluid {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_player_t* player = nullptr;
    ~Fluid() {
        if (player) delete_fluid_player(player);
        if (synth) delete_fluid_synth(synth);
        if (settings) delete_fluid_settings(settings);
    }
};

}  // namespace

// The file is checked by parse_midi before FluidSynth is set up, and the WAV is opened only after
// rendering, so a failure before that leaves an existing output file untouched.
MidiRenderResult render_midi_to_wav(const std::string& midi_path, const std::string& wav_path,
                                    const std::string& soundfont, double tail_seconds) {
    MidiRenderResult r;
    std::ifstream in(midi_path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    MidiInfo info;
    if (!in.good() && !in.eof()) return {false, "cannot read " + midi_path, 0.0};
    if (!parse_midi(bytes.data(), bytes.size(), &info)) return {false, midi_path + " is not a Standard MIDI File", 0.0};

    const std::string sf = soundfont.empty() ? default_soundfont() : soundfont;
    midi_synth_quiet_logging();
    Fluid f;
    f.settings = new_fluid_settings();
    if (!f.settings) return {false, "FluidSynth settings", 0.0};
    fluid_settings_setnum(f.settings, "synth.sample-rate", kRate);
    fluid_settings_setnum(f.settings, "synth.gain", MidiSynthConfig{}.gain);
    // The player follows the samples rendered, not the wall clock.
    fluid_settings_setstr(f.settings, "player.timing-source", "sample");
    f.synth = new_fluid_synth(f.settings);
    if (!f.synth || fluid_synth_sfload(f.synth, sf.c_str(), 1) == FLUID_FAILED)
        return {false, "cannot load SoundFont " + sf, 0.0};
    f.player = new_fluid_player(f.synth);
    if (!f.player || fluid_player_add_mem(f.player, bytes.data(), bytes.size()) != FLUID_OK ||
        fluid_player_play(f.player) != FLUID_OK)
        return {false, "FluidSynth refused " + midi_path, 0.0};

    std::vector<int16_t> pcm;
    int16_t block[kBlock * 2];
    // Counted down in whole blocks, so the tail is rounded up: 1.0 second is 44100 frames and
    // takes 44 blocks, or 45056 frames.
    long tail_frames = static_cast<long>(tail_seconds * kRate);
    while (pcm.size() / 2 < static_cast<size_t>(kMaxSeconds * kRate)) {
        // The player reports itself done only a while after its last event,
        // so the end is judged by the tick as well.
        const int total = fluid_player_get_total_ticks(f.player);
        // A total of 0 means the player has no length to give yet; without that test, 0 >= 0 would
        // end the piece before its first note.
        if (fluid_player_get_status(f.player) == FLUID_PLAYER_DONE ||
            (total > 0 && fluid_player_get_current_tick(f.player) >= total)) {
            if (tail_frames <= 0) break;
            tail_frames -= kBlock;
        }
        // Both channels go into the same buffer, left from index 0 and right from index 1, each in
        // steps of two, which gives the interleaved order WAV needs.
        fluid_synth_write_s16(f.synth, kBlock, block, 0, 2, block, 1, 2);
        pcm.insert(pcm.end(), block, block + kBlock * 2);
    }

    const uint32_t frames = static_cast<uint32_t>(pcm.size() / 2);
    std::ofstream out(wav_path, std::ios::binary | std::ios::trunc);
    const std::vector<char> header = wav_header(frames);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> le;
    le.reserve(pcm.size() * 2);
    // Going through uint16_t keeps the bit pattern of negative samples: -2 becomes 0xFFFE and is
    // written as FE FF.
    for (int16_t v : pcm) put_le(le, static_cast<uint16_t>(v), 2);
    out.write(le.data(), static_cast<std::streamsize>(le.size()));
    if (!out) return {false, "cannot write " + wav_path, 0.0};
    r.ok = true;
    // The length of what was written, tail included, not the musical length of the piece.
    r.seconds = double(frames) / kRate;
    return r;
}
