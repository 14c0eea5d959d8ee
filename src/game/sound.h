// SPDX-License-Identifier: Zlib
// The game's side of the sound engine.
#pragma once

#include <cstdint>
#include <string>

// Brings up the sound engine on the default device, loads the seven effects
// from data/ into world.waves and routes play_effect() to the engine.
void start_sound();

// All sound on or off: the effects through the engine's master volume, the
// music through the media-control layer. On until told otherwise.
void set_sound_on(bool on);
bool sound_on();

// The line the game prints (after "skydroppers: ") when the engine brought no
// output up, from the engine's account and its number of accepted plug-ins:
// a plug-in that loaded but opened no device is the audio device's fault,
// and the player is told so with the device layer's own reason.
std::string sound_failure_line(const std::string& engine_error, int32_t plugouts);
