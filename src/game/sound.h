// SPDX-License-Identifier: Zlib
// The game's side of the sound engine.
#pragma once

// Brings up the sound engine on the default device, loads the seven effects
// from data/ into world.waves and routes play_effect() to the engine.
void start_sound();

// All sound on or off: the effects through the engine's master volume, the
// music through the media-control layer. On until told otherwise.
void set_sound_on(bool on);
bool sound_on();
