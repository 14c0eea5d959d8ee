// SPDX-License-Identifier: Zlib
#include "game/pause.h"

#include "game/world.h"
#include "platform/runtime.h"
#include "uikit/input.h"
#include "uikit/music.h"
#include "uikit/screen.h"
#include "uikit/text.h"

namespace {

constexpr int32_t DIM_LEVEL = 127;  // the scene at about half brightness
constexpr int32_t TITLE_Y = 138;    // two text rows, centred on the 320-pixel playfield
constexpr int32_t HINT_Y = 162;
constexpr int32_t PASS_MS = 50;     // as a modal screen's pass
constexpr int32_t MUSIC_PERIOD_S = 165;

}  // namespace

void pause_game() {
    lock_screen();
    put_image(nullptr, 0, 0, world.fade_image, PutMode::blend, DIM_LEVEL);
    draw_text(" Paused ", TEXT_CENTRE, TITLE_Y, 255, -1);
    draw_text(" Press a key to go on ", TEXT_CENTRE, HINT_Y, 255, -1);
    unlock_screen();
    for (;;) {
        loop_music(MUSIC_PERIOD_S);  // the music goes on looping while the game waits
        sleep_ms(PASS_MS);
        poll_mouse();
        poll_key();
        if (quit_requested() || !input.last_key.empty() || mouse_pressed()) break;
    }
    rebase_frame_pacer();
}
