// SPDX-License-Identifier: Zlib
#include "game/sound.h"

#include "game/effects.h"
#include "game/world.h"
#include "platform/paths.h"
#include "sound/snx.h"

namespace {

// One play at normal speed and full volume; no handle wanted back.
void play_on_engine(int32_t wave, float pan) { SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, pan, nullptr); }

}  // namespace

void start_sound() {
    // The engine gets the game's file names as found on this system, the
    // data folder included.
    SNX_SET_PLUGPATH(native_path("data/").c_str());
    SNX_INIT(44100, 2, 3, 2048, -1);
    // A file that fails to load leaves its handle as the loader left it; the
    // engine refuses to play a handle that names no wave, so that effect is
    // simply silent.
    EffectWaves& w = world.waves;
    SNX_LOAD_MP3FILE(native_path("data/airplane.mp3").c_str(), &w.airplane, "");
    SNX_LOAD_MP3FILE(native_path("data/bomb.mp3").c_str(), &w.bomb, "");
    SNX_LOAD_MP3FILE(native_path("data/cannon.mp3").c_str(), &w.cannon, "");
    SNX_LOAD_MP3FILE(native_path("data/helicopter.mp3").c_str(), &w.helicopter, "");
    SNX_LOAD_MP3FILE(native_path("data/missile.mp3").c_str(), &w.missile, "");
    SNX_LOAD_MP3FILE(native_path("data/powermissile.mp3").c_str(), &w.power_missile, "");
    SNX_LOAD_MP3FILE(native_path("data/trooper.mp3").c_str(), &w.trooper, "");
    set_effect_sink(play_on_engine);
}
