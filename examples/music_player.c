/* SPDX-License-Identifier: Zlib */
/* music_player: two pieces of music streamed from disk (any format libsnx
 * reads), the second looping seamlessly, cross-faded over two seconds at
 * constant power, with a pause and a resume along the way.
 *
 *   cc music_player.c $(pkg-config --cflags --libs snx) -o music_player
 *   ./music_player FIRST SECOND [seconds-before-the-cross-fade]
 *
 * A stream is a sound like any other: volume, pan, fades, pause, loops and
 * end reports all apply to it, and the engine's decoder thread keeps a few
 * buffers decoded ahead of the output. */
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

static int failed(const char* what) {
    fprintf(stderr, "music_player: %s failed: %s\n", what, SNX_GET_LASTERROR());
    return 1;
}

static void show(const char* what, int32_t sound) {
    float volume = 0.0f;
    int32_t on = 0, missed = 0;
    SNX_GET_SOUNDVOLUME(sound, &volume);
    SNX_IS_SOUNDPLAYING(sound, &on);
    SNX_GET_STREAMUNDERRUNS(sound, &missed);
    printf("%6.2f s  %-22s volume %.3f, %s, %d frames missed\n", SNX_GET_PLAYTIME(), what, (double)volume,
           on ? "playing" : "ended", missed);
}

int main(int argc, char** argv) {
    int32_t first = -1, second = -1;
    double length = 0.0;
    const long before = argc > 3 ? (long)(atof(argv[3]) * 1000.0) : 2000;
    int status = 0;

    if (argc < 3) {
        fprintf(stderr, "usage: music_player FIRST SECOND [seconds-before-the-cross-fade]\n");
        return 2;
    }
    if (!SNX_INIT(44100, 2, 3, 1024, -1)) return failed("SNX_INIT");
    if (!SNX_OPEN_STREAM(argv[1], &first) || !SNX_OPEN_STREAM(argv[2], &second)) {
        status = failed("SNX_OPEN_STREAM");
    } else {
        if (SNX_GET_SOUNDLENGTH(second, &length)) printf("the second piece is %.3f s long\n", length);
        /* The first plays once; the second waits for the cross-fade. */
        SNX_PLAY_SOUND(first, 1);
        show("first starts", first);
        wait_ms(before / 2);

        SNX_SET_SOUNDPAUSED(first, 1);
        show("first paused", first);
        wait_ms(500);
        SNX_SET_SOUNDPAUSED(first, 0);
        show("first resumed", first);
        wait_ms(before / 2);

        /* One call: the first fades out along cos and stops, the second
         * starts and fades in along sin, looping (almost) for ever, so the
         * sum of their powers stays that of one of them. */
        if (!SNX_CROSSFADE_SOUNDS(first, second, 1000000, 1.0f, 2000.0f, SNX_FADE_EQUALPOWER))
            status = failed("the cross-fade");
        wait_ms(2000);
        show("first after the fade", first);
        show("second after the fade", second);
        /* A seamless loop: the second piece goes round at least once more. */
        wait_ms((long)(length * 1000.0) + 500);
        show("second, looping", second);
        SNX_FADE_SOUND(second, 0.0f, 500.0f, 1);
        wait_ms(700);
        show("second faded out", second);
    }
    SNX_DESTROY_SOUND(&first);
    SNX_DESTROY_SOUND(&second);
    SNX_EXIT();
    return status;
}
