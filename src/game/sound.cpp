// SPDX-License-Identifier: Zlib
#include "game/sound.h"

#include "game/effects.h"
#include "game/world.h"
#include "sound/snx.h"

namespace {

// One play at normal speed and full volume; no handle wanted back.
void play_on_engine(int32_t wave, float pan) { SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, pan, nullptr); }

}  // namespace

void start_sound() {
    SNX_SET_PLUGPATH("data/");
    SNX_INIT(44100, 2, 3, 2048, -1);
    // A file that fails to load leaves its handle as the loader left it; the
    // engine refuses to play a handle that names no wave, so that effect is
    // simply silent.
    EffectWaves& w = world.waves;
    SNX_LOAD_MP3FILE("data/airplane.mp3", &w.airplane, "");
    SNX_LOAD_MP3FILE("data/bomb.mp3", &w.bomb, "");
    SNX_LOAD_MP3FILE("data/cannon.mp3", &w.cannon, "");
    SNX_LOAD_MP3FILE("data/helicopter.mp3", &w.helicopter, "");
    SNX_LOAD_MP3FILE("data/missile.mp3", &w.missile, "");
    SNX_LOAD_MP3FILE("data/powermissile.mp3", &w.power_missile, "");
    SNX_LOAD_MP3FILE("data/trooper.mp3", &w.trooper, "");
    set_effect_sink(play_on_engine);
}
