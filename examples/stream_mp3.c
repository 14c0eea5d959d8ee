/* SPDX-License-Identifier: Zlib */
/* stream_mp3: streams an MP3 file from disk and stops it after a while
 * (or when it ends, whichever comes first).
 *
 *   cc stream_mp3.c $(pkg-config --cflags --libs snx) -o stream_mp3
 *   ./stream_mp3 music.mp3 5
 *
 * The output plug-in is found beside the program or, for an installed
 * library, in its own snx/ folder: no SNX_SET_PLUGPATH is needed. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <snx.h>

static void wait_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

static int failed(const char* call) {
    fprintf(stderr, "stream_mp3: %s failed: %s\n", call, SNX_GET_LASTERROR());
    return 1;
}

int main(int argc, char** argv) {
    long limit_ms, waited = 0;
    int heard = 0;

    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: stream_mp3 FILE.mp3 [SECONDS]\n");
        return 2;
    }
    limit_ms = argc == 3 ? (long)(atof(argv[2]) * 1000.0) : 10000;

    if (!SNX_INIT(44100, 2, 3, 1024, -1)) return failed("SNX_INIT");
    if (!SNX_CREATE_MP3STREAM(argv[1])) {
        failed("SNX_CREATE_MP3STREAM");
        SNX_EXIT();
        return 1;
    }
    /* Full volume, a little to the left. */
    if (!SNX_PLAY_MP3STREAM(1.0f, -0.25f)) {
        failed("SNX_PLAY_MP3STREAM");
        SNX_END_MP3STREAM();
        SNX_EXIT();
        return 1;
    }
    /* SNX_GET_PLAYINGSTREAMS is 1 while the stream hands the mixer data. */
    while (waited < limit_ms) {
        const int playing = SNX_GET_PLAYINGSTREAMS();
        if (playing) heard = 1;
        if (heard && !playing) break; /* the file has played out */
        wait_ms(20);
        waited += 20;
    }
    printf("%s after %.2f s\n", heard ? "stopped" : "nothing heard", waited / 1000.0);
    SNX_END_MP3STREAM(); /* stops the decoder thread and closes the file */
    SNX_EXIT();
    return heard ? 0 : 1;
}
