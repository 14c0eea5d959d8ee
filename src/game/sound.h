// SPDX-License-Identifier: Zlib
// The game's side of the sound engine.
#pragma once

// Brings up the sound engine on the default device, loads the seven effects
// from data/ into world.waves and routes play_effect() to the engine.
void start_sound();
