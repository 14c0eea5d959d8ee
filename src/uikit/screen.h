// SPDX-License-Identifier: Zlib
// The program's single window, the shared backdrop image and the frame pacer.
#pragma once

#include <cstdint>

#include "platform/runtime.h"

struct ScreenState {
    int32_t screen_width = 0;   // as passed to init_screen
    int32_t screen_height = 0;
    int32_t half_width = 0;     // width / 2, nearest, halves to even
    int32_t half_height = 0;
    Image* backdrop = nullptr;  // screen-sized; dialogs draw their backgrounds with it
};

extern ScreenState screen;

// Fixed-rate scheduler; frame n is due once (now - frame_origin) * frame_rate >= n.
struct FramePacer {
    double frame_rate = 0.0;
    int32_t frame_count = 0;    // frames begun since start_frame_pacer
    double frame_origin = 0.0;  // now_seconds() time the slots count from; callers may move it
};

extern FramePacer pacer;

// Opens the window, seeds the random generator, creates the backdrop.
Image* init_screen(int32_t width, int32_t height, int32_t flags);
// Destroys the backdrop, saves the high-score table, stops the music.
void shutdown_screen();

void start_frame_pacer(int32_t rate);
// Begins the next frame and waits until it is due: it sleeps until shortly
// before the frame's moment and then watches the clock, so a paced game
// leaves the processor idle between frames. With `sleep` non-zero the last
// stretch is slept in 1 ms steps too. Returns the number of checks that found
// the frame not yet due.
int32_t wait_frame(int32_t sleep);
// Moves frame_origin so that the next frame falls due one period from now:
// after a pause the game goes on at its normal pace instead of running the
// frames it missed back to back.
void rebase_frame_pacer();
