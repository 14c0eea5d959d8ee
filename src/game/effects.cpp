// SPDX-License-Identifier: Zlib
#include "game/effects.h"

#include "game/world.h"

namespace {

// Pans effects by position and hands them to one replaceable sink: x 120 gives pan -0.5.
EffectSink effect_sink = nullptr;

}  // namespace

void play_effect(int32_t wave, double x) {
    if (effect_sink) effect_sink(wave, static_cast<float>(2.0 * x / PLAYFIELD_WIDTH - 1.0));
}

void set_effect_sink(EffectSink sink) { effect_sink = sink; }
