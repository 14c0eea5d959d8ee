// SPDX-License-Identifier: Zlib
// Sound effects: every noise of the game starts through play_effect(), with
// the stereo position taken from the horizontal position of its source.
#pragma once

#include <cstdint>

// Receives one effect to start: its wave handle and pan (-1 left, +1 right,
// unclamped; the sound engine limits it).
using EffectSink = void (*)(int32_t wave, float pan);

// Starts `wave` once at normal speed and full volume, panned by x:
// pan = 2x/480 - 1. Silent until an effect sink is set.
void play_effect(int32_t wave, double x);

// Routes effects to `sink`: the sound engine (start_sound), or a recorder
// in tests; nullptr silences them.
void set_effect_sink(EffectSink sink);
