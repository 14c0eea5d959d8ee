/* SPDX-License-Identifier: Zlib */
/* play_wav: plays a WAV file three times, each with its own speed, volume
 * and pan: as recorded in the centre, faster and quieter on the left, then
 * backwards on the right.
 *
 *   cc play_wav.c $(pkg-config --cflags --libs snx) -o play_wav
 *   ./play_wav sound.wav
 *
 * The output plug-in is found beside the program or, for an installed
 * library, in its own snx/ folder: no SNX_SET_PLUGPATH is needed. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <time.h>

#include <snx.h>

static void wait_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* Every SNX_ call that can fail returns 0 and leaves the reason behind. */
static int failed(const char* call) {
    fprintf(stderr, "play_wav: %s failed: %s\n", call, SNX_GET_LASTERROR());
    return 1;
}

int main(int argc, char** argv) {
    static const struct {
        float speed, volume, pan;
    } passes[] = {{1.0f, 1.0f, 0.0f}, {1.5f, 0.5f, -1.0f}, {-1.0f, 1.0f, 1.0f}};
    int32_t wave = -1;
    int status = 0;
    size_t i;

    if (argc != 2) {
        fprintf(stderr, "usage: play_wav FILE.wav\n");
        return 2;
    }
    if (!SNX_INIT(44100, 2, 3, 1024, -1)) return failed("SNX_INIT");
    printf("device: %s, %d Hz, %d channels\n", SNX_GET_PLUGDEVICE(), SNX_GET_PLUGRATE(), SNX_GET_PLUGCHANNELS());

    if (!SNX_LOAD_WAVFILE(argv[1], &wave)) {
        status = failed("SNX_LOAD_WAVFILE");
    } else {
        for (i = 0; i < sizeof passes / sizeof passes[0] && status == 0; ++i) {
            int32_t sound = -1;
            int waited = 0;
            if (!SNX_PLAY_WAVE(wave, 1, passes[i].speed, passes[i].volume, passes[i].pan, &sound)) {
                status = failed("SNX_PLAY_WAVE");
                break;
            }
            printf("speed %.1f, volume %.1f, pan %.1f\n", passes[i].speed, passes[i].volume, passes[i].pan);
            /* A kept sound (we asked for its handle) stays in its slot after
             * it ends; the mixer stops counting it as playing. */
            wait_ms(100);
            while (SNX_GET_PLAYINGSOUNDS() > 0 && waited < 30000) {
                wait_ms(10);
                waited += 10;
            }
            if (!SNX_DESTROY_SOUND(&sound)) status = failed("SNX_DESTROY_SOUND");
        }
        if (!SNX_DESTROY_WAVE(&wave)) status = failed("SNX_DESTROY_WAVE");
    }
    SNX_EXIT();
    return status;
}
