/* SPDX-License-Identifier: Zlib */
/* A program built against an installed libsnx, as a user would build it.
 * "user play": plays a known wave through the installed plug-in, found with
 * no SNX_SET_PLUGPATH. "user check FILE": the captured device output holds
 * exactly that wave after the leading silence. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <snx.h>

/* A tenth of a second at 44100 Hz. */
#define FRAMES 4410

/* Values run from -1999 to 2000, so the negated right channel also fits 16 bits. Frame 0 is -1999,
   not zero, which lets check() tell the wave's start from the silence before it. */
static int16_t left_of(int32_t i) { return (int16_t)((i * 37) % 4000 - 2000 + 1); }

static void sleep_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    /* tv_nsec must stay below one second, hence the split: 1500 ms is 1 s and 500000000 ns. */
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

static int play(void) {
    int32_t wave = -1, i, waited;
    int16_t* samples = NULL;
    /* Only the major version has to match. */
    if (SNX_GET_VERSION() / 10000 != SNX_VERSION_MAJOR) {
        fprintf(stderr, "library version %d, header %d\n", SNX_GET_VERSION(), SNX_VERSION);
        return 1;
    }
    if (SNX_INIT(44100, 2, 3, 1024, -1) != 1) {
        fprintf(stderr, "SNX_INIT: %s\n", SNX_GET_LASTERROR());
        return 1;
    }
    /* check() compares exact samples, so any other rate or channel count counts as a failure here. */
    if (SNX_GET_PLUGRATE() != 44100 || SNX_GET_PLUGCHANNELS() != 2) {
        fprintf(stderr, "device opened at %d Hz, %d channels\n", SNX_GET_PLUGRATE(), SNX_GET_PLUGCHANNELS());
        SNX_EXIT();
        return 1;
    }
    if (SNX_CREATE_WAVE(FRAMES, &wave, &samples) != 1) {
        fprintf(stderr, "SNX_CREATE_WAVE: %s\n", SNX_GET_LASTERROR());
        SNX_EXIT();
        return 1;
    }
    for (i = 0; i < FRAMES; ++i) {
        samples[2 * i] = left_of(i);
        /* The right channel is the left one negated, so swapped or duplicated channels fail the
           check. */
        samples[2 * i + 1] = (int16_t)-left_of(i);
    }
    if (SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, NULL) != 1) {
        fprintf(stderr, "SNX_PLAY_WAVE: %s\n", SNX_GET_LASTERROR());
        SNX_EXIT();
        return 1;
    }
    /* The wave plus a few buffers of silence. */
    for (waited = 0; SNX_GET_PLAYEDBYTES() < 4 * FRAMES + 8 * SNX_GET_PLUGBUFFERSIZE() && waited < 20000; waited += 5)
        sleep_ms(5);
    /* The names are read before SNX_EXIT, after which no plug-in is selected. */
    printf("played with %s on %s\n", SNX_GET_PLUGNAME(), SNX_GET_PLUGDEVICE());
    SNX_EXIT();
    return 0;
}

static int check(const char* file) {
    FILE* f = fopen(file, "rb");
    int16_t frame[2];
    int32_t i = 0;
    if (!f) {
        perror(file);
        return 1;
    }
    /* The loop ends with the first non-silent frame already in frame. */
    while (fread(frame, sizeof frame, 1, f) == 1 && frame[0] == 0 && frame[1] == 0) {
    }
    for (i = 0; i < FRAMES; ++i) {
        /* Frame 0 was read by the loop above, so reading starts with i = 1. */
        if (i > 0 && fread(frame, sizeof frame, 1, f) != 1) break;
        if (frame[0] != left_of(i) || frame[1] != -left_of(i)) break;
    }
    fclose(f);
    /* An early break leaves i at the first frame that is wrong or absent, which the message
       reports. */
    if (i != FRAMES) {
        fprintf(stderr, "%s: the wave differs or ends at frame %d of %d\n", file, i, FRAMES);
        return 1;
    }
    printf("%s: all %d frames heard\n", file, FRAMES);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 2 && strcmp(argv[1], "play") == 0) return play();
    if (argc == 3 && strcmp(argv[1], "check") == 0) return check(argv[2]);
    fprintf(stderr, "usage: %s play | check FILE\n", argv[0]);
    return 2;
}
