// SPDX-License-Identifier: Zlib
// The FluidSynth side of the media-control layer: one synthesizer and its
// audio output, owned by a worker thread that also starts and stops the
// players, so that no caller ever waits for the SoundFont to load or for an
// audio device to open.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MidiSynth;

struct MidiSynthConfig {
    std::string soundfont;             // path of the .sf2
    std::vector<std::string> drivers;  // FluidSynth audio drivers to try in order; "null" = silent back end
    double gain = 0.5;
    // Called once, on the worker, when the synthesizer cannot start; `why`
    // says what failed. Not called on success.
    std::function<void(const std::string& why)> on_failure;
};

enum class MidiSynthStatus : int32_t { starting, ready, failed };

using MidiData = std::shared_ptr<const std::vector<uint8_t>>;

// Starts the worker; returns at once.
MidiSynth* midi_synth_start(const MidiSynthConfig& config);
// Stops every player and the worker. Waits up to `wait_ms` for it; a worker
// still busy after that (loading, or stuck inside a driver) is left to finish
// on its own and frees the state itself.
void midi_synth_destroy(MidiSynth* synth, int wait_ms);

MidiSynthStatus midi_synth_status(const MidiSynth* synth);

// Queued for the worker. `id` names the piece's player; playing an id again
// restarts it from `tick`.
void midi_synth_play(MidiSynth* synth, uint32_t id, MidiData data, uint32_t tick);
void midi_synth_stop(MidiSynth* synth, uint32_t id);
// Scales the configured gain by `volume` (0 silent, 1 as configured).
void midi_synth_set_volume(MidiSynth* synth, float volume);

// True from midi_synth_play until midi_synth_stop or the end of the piece.
bool midi_synth_is_playing(const MidiSynth* synth, uint32_t id);

// Peak absolute sample of the silent back end over the last `seconds`.
float midi_synth_null_peak(const MidiSynth* synth, double seconds);

// The SoundFont to play with: SKY_SOUNDFONT as given when set, else Debian's
// chosen General MIDI SoundFont (the default-GM.sf2 alternative) when it is
// there, else TimGM6mb.
std::string default_soundfont();
// The choice itself: `named` when not empty, else the first of `candidates`
// that is a regular file (links followed), else the last candidate.
std::string choose_soundfont(const std::string& named, const std::vector<std::string>& candidates);

// Routes FluidSynth's own messages to stderr only when SKY_MIDI_DEBUG is set.
void midi_synth_quiet_logging();
