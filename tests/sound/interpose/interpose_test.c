/* SPDX-License-Identifier: Zlib */
/* A program whose own names clash with libsnx's exports (see rivals.c, and
 * the macro and enumerator below) still builds, plays and hears the right
 * mix: the library's internal calls stay inside the library.
 * Usage: interpose_test plug-in-folder/ */
#define _POSIX_C_SOURCE 200809L
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "snx.h"

/* Neither may collide with anything snx.h declares. */
#define COPY 1
enum { ZERO };

enum { FRAMES = 512, WAVE_FRAMES = 4096, CAPTURE_FRAMES = 4 * WAVE_FRAMES };

static int16_t captured[CAPTURE_FRAMES * 2];
static atomic_int captured_frames;

static void capture(int16_t* samples, int32_t channels, int32_t frames) {
    int at = atomic_load(&captured_frames);
    int32_t i;
    if (channels != 2) return;
    for (i = 0; i < frames && at < CAPTURE_FRAMES; ++i, ++at) {
        captured[2 * at] = samples[2 * i];
        captured[2 * at + 1] = samples[2 * i + 1];
    }
    atomic_store(&captured_frames, at);
}

/* A per-sound callback moves its sound to the staged path (its own buffer,
 * SCALE16, PAN16, MIX16); the other sound takes the fused one. */
static void untouched(int16_t* samples, int32_t channels, int32_t frames) {
    (void)samples, (void)channels, (void)frames;
}

static int fail(const char* what) {
    fprintf(stderr, "interpose: %s failed: %s\n", what, SNX_GET_LASTERROR());
    return 1;
}

int main(int argc, char** argv) {
    int32_t wave = -1, staged = -1, fused = -1, i;
    int16_t* samples = NULL;
    int waited, errors = 0;
    if (argc != 2) {
        fprintf(stderr, "usage: interpose_test plug-in-folder/\n");
        return 2;
    }
    SNX_SET_PLUGPATH(argv[1]);
    if (!SNX_INIT(44100, 2, 3, FRAMES, -1)) return fail("SNX_INIT");
    /* Everything is set up between the passes, so the first pass hears it all. */
    if (!SNX_STOP()) return fail("SNX_STOP");
    if (!SNX_CREATE_WAVE(WAVE_FRAMES, &wave, &samples)) return fail("SNX_CREATE_WAVE");
    for (i = 0; i < 2 * WAVE_FRAMES; ++i) samples[i] = 4000;
    /* Left 4000 * 0.5, right 4000 * 0.5 * 0.5; then 4000 on both. */
    if (!SNX_PLAY_WAVE(wave, 1, 1.0f, 0.5f, -0.5f, &staged)) return fail("SNX_PLAY_WAVE");
    if (!SNX_SET_SOUNDCALLBACK(staged, untouched) || !SNX_ENABLE_SOUNDCALLBACK(staged))
        return fail("SNX_SET_SOUNDCALLBACK");
    if (!SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, &fused)) return fail("SNX_PLAY_WAVE");
    if (!SNX_SET_MASTERVOLUME(0.5f)) return fail("SNX_SET_MASTERVOLUME");
    if (!SNX_SET_MASTERCALLBACK(capture) || !SNX_ENABLE_MASTERCALLBACK()) return fail("SNX_SET_MASTERCALLBACK");
    if (!SNX_START()) return fail("SNX_START");
    for (waited = 0; atomic_load(&captured_frames) < CAPTURE_FRAMES && waited < 10000; ++waited) {
        struct timespec ms = {0, 1000000};
        nanosleep(&ms, NULL);
    }
    if (SNX_GET_PLAYTIME() <= 0.0) ++errors;
    SNX_STOP();
    SNX_EXIT();

    if (atomic_load(&captured_frames) < CAPTURE_FRAMES) {
        fprintf(stderr, "interpose: only %d frames mixed\n", atomic_load(&captured_frames));
        return 1;
    }
    for (i = 0; i < CAPTURE_FRAMES; ++i) {
        /* (2000 + 4000, 1000 + 4000) at master volume 0.5, then silence. */
        const int left = i < WAVE_FRAMES ? 3000 : 0, right = i < WAVE_FRAMES ? 2500 : 0;
        if (captured[2 * i] != left || captured[2 * i + 1] != right) {
            if (errors++ < 5)
                fprintf(stderr, "interpose: frame %d is (%d, %d), not (%d, %d)\n", (int)i, captured[2 * i],
                        captured[2 * i + 1], left, right);
        }
    }
    if (errors) return 1;
    printf("interpose: %d frames as mixed by libsnx's own primitives (COPY %d, ZERO %d are the program's)\n",
           CAPTURE_FRAMES, COPY, ZERO);
    return 0;
}
