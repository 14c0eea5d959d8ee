// SPDX-License-Identifier: Zlib
#include "game/program_flow.h"

#include <cstdio>
#include <string>

#include "game/autopilot.h"
#include "game/frame.h"
#include "game/info_screens.h"
#include "game/media_list.h"
#include "game/options.h"
#include "game/render.h"
#include "game/settings.h"
#include "game/sound.h"
#include "game/world.h"
#include "platform/paths.h"
#include "platform/user_files.h"
#include "uikit/dialog.h"
#include "uikit/high_scores.h"
#include "uikit/music.h"
#include "platform/runtime.h"
#include "uikit/screen.h"
#include "uikit/text.h"

namespace {

constexpr int32_t TITLE_PLAY = 1;
constexpr int32_t TITLE_RULES = 2;
constexpr int32_t TITLE_SCORING = 3;
constexpr int32_t PLAY_AGAIN_NO = 2;
constexpr int32_t MUSIC_PERIOD_S = 165;

// The settings as the session began: the file is rewritten only when the
// player changed one of them.
Settings settings_at_start;
bool frame_log = false;

Settings current_settings() {
    Settings s;
    s.fullscreen = window_fullscreen();
    s.scale = window_scale();
    s.sound = sound_on();
    return s;
}

// One frame at the pacer's rate; time spent restarting the music is not
// made up afterwards.
void paced_frame(InputStep read_input) {
    pacer.frame_origin += loop_music(MUSIC_PERIOD_S);
    update_frame(read_input);
    render_frame();
    wait_frame(0);
    if (frame_log) {
        std::printf("frame %d %.3f\n", pacer.frame_count, now_seconds());
        std::fflush(stdout);
    }
}

void title_menu() {
    while (!quit_requested()) {
        const int32_t choice = menu_dialog("Skydroppers!", "Play:::Rules:::Scoring", 0, 0);
        if (choice == TITLE_PLAY) return;
        if (choice == TITLE_RULES) show_rules();
        if (choice == TITLE_SCORING) show_scoring();
    }
}

// One line on stderr for each medium that is not there; the game goes on
// without it, as it always did.
void report_missing_media() {
    for (const char* picture : PICTURE_FILES) check_medium(picture);
    for (const char* piece : PIECE_FILES) check_medium(piece);
    for (const EffectFile& effect : EFFECT_FILES) check_medium(effect.path);
}

}  // namespace

void start_up() {
    report_missing_media();
    const Settings saved = load_settings(settings_path());
    set_window_preferences(saved.scale, saved.fullscreen);
    set_sound_on(saved.sound);
    init_screen(PLAYFIELD_WIDTH, PLAYFIELD_HEIGHT, 0);
    play_music("data\\open.mid");
    sleep_or_key(1000);
    load_font("data\\font.bmp", "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ[]!?");
    // Kept in the per-user folder; the game's own file seeds it on the first run.
    load_high_scores(user_file_path("data\\Skydroppers Scores.dat"));
    world.ring_dot_radius = 2;
    world.ring_angle_step = PI / 16;
    world.ring_growth = 4.0;
    world.ring_colour = 0xFF000000;
    start_sound();
    settings_at_start = current_settings();
    // A web page may be closed at any time: what shut_down keeps is kept then.
    set_suspend_hook([] {
        save_settings_if_changed(settings_path(), settings_at_start, current_settings());
        save_high_scores();
    });
    world.background_image = create_image(PLAYFIELD_WIDTH, PLAYFIELD_HEIGHT);
    world.fade_image = create_image(PLAYFIELD_WIDTH, PLAYFIELD_HEIGHT, 0xFF000000);
    load_bmp("data\\background.bmp", world.background_image);
    // The title menu darkens whatever is on the window: let that be the sky
    // rather than a black window.
    put_image(nullptr, 0, 0, world.background_image, PutMode::blend, 255);
}

void shut_down() {
    save_settings_if_changed(settings_path(), settings_at_start, current_settings());
    shutdown_screen();
    // Released here too (not only by the end of the process), so that a
    // leak check sees a clean exit.
    free_font();
    destroy_image(world.fade_image);
    world.fade_image = nullptr;
    destroy_image(world.background_image);
    world.background_image = nullptr;
}

void run_game() {
    play_music("data\\music.mid");
    do {
        paced_frame(read_game_input);
    } while (!world.quit_requested);
    set_touch_aims(false);
}

void play_session() {
    title_menu();
    if (quit_requested()) return;
    do {
        new_game();
        run_game();
        // Closed or killed in a game: it ends as after "Quit Game? Yes", but
        // without the name entry.
        if (quit_requested()) return;
        if (enter_high_score(world.score)) {
            play_music("data\\won.mid");
        } else {
            play_music("data\\lost.mid");
        }
        show_high_scores();
        if (quit_requested()) return;
    } while (menu_dialog("Play Again?", "Yes:::No", 0, 0) != PLAY_AGAIN_NO && !quit_requested());
}

void set_frame_log(bool on) { frame_log = on; }

bool run_autopilot(const Options& options) {
    new_game();
    world.score = options.score;
    // With the schedule's origin far in the past every frame is already due.
    if (options.unpaced) pacer.frame_origin -= 1e9;
    play_music("data\\music.mid");
    for (int64_t frame = 1;; ++frame) {
        paced_frame(autopilot_input);
        if (world.quit_requested || quit_requested()) break;
        if (options.frames > 0 ? frame >= options.frames : world.game_over != 0) break;
    }
    if (options.screenshot.empty()) return true;
    std::string why;
    if (save_screenshot(options.screenshot.c_str(), &why)) return true;
    std::fprintf(stderr, "skydroppers: cannot save the screenshot to %s: %s\n", options.screenshot.c_str(), why.c_str());
    return false;
}
