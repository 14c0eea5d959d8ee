/* SPDX-License-Identifier: Zlib */
/* fade_and_end: a looping music bed under a chain of effects, each started
 * when the one before it reports its end; after the last effect the music
 * fades out over two seconds and stops itself.
 *
 *   cc fade_and_end.c $(pkg-config --cflags --libs snx) -o fade_and_end
 *   ./fade_and_end music.wav effect1.wav [effect2.wav ...]
 *
 * End reports arrive on the output thread; a routine may call the API there
 * (mixer_desk does), but this one only sets a flag, and the main loop does
 * the rest, printing as it goes. */
#define _POSIX_C_SOURCE 200809L
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <snx.h>

static void wait_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

static int failed(const char* what) {
    fprintf(stderr, "fade_and_end: %s failed: %s\n", what, SNX_GET_LASTERROR());
    return 1;
}

/* Set on the output thread, taken on the main thread. */
static atomic_int effect_ended;
static atomic_int music_ended;

static void on_end(int32_t sound, void* user) {
    (void)sound;
    atomic_store((atomic_int*)user, 1);
}

static int load(const char* name, int32_t* wave) {
    const size_t n = strlen(name);
    if (n > 4 && strcmp(name + n - 4, ".mp3") == 0) return SNX_LOAD_MP3FILE(name, wave, NULL);
    return SNX_LOAD_WAVFILE(name, wave);
}

int main(int argc, char** argv) {
    enum { most_effects = 16 };
    int32_t music_wave = -1, music = -1, waves[most_effects], effect = -1;
    int effects = argc - 2, next = 0, status = 0, waited = 0, i;

    if (argc < 3 || effects > most_effects) {
        fprintf(stderr, "usage: fade_and_end MUSIC EFFECT... (at most %d effects)\n", most_effects);
        return 2;
    }
    if (!SNX_INIT(44100, 2, 3, 1024, -1)) return failed("SNX_INIT");
    for (i = 0; i <= effects && status == 0; ++i) {
        if (!load(argv[i + 1], i == 0 ? &music_wave : &waves[i - 1])) {
            fprintf(stderr, "fade_and_end: cannot load %s: %s\n", argv[i + 1], SNX_GET_LASTERROR());
            status = 1;
        }
    }

    /* The music loops (almost) for ever, quietly; we keep its handle. Each
     * sound gets its end routine before it plays, so that no end, however
     * soon, goes unreported. */
    if (status == 0 && (!SNX_CREATE_SOUND(music_wave, &music) || !SNX_SET_SOUNDENDCALLBACK(music, on_end, &music_ended) ||
                        !SNX_SET_SOUNDVOLUME(music, 0.5f) || !SNX_PLAY_SOUND(music, 1000000)))
        status = failed("starting the music");
    atomic_store(&effect_ended, 1); /* as if an effect had just ended: start the first */

    while (status == 0 && !atomic_load(&music_ended) && waited < 60000) {
        if (atomic_exchange(&effect_ended, 0)) {
            if (effect >= 0) {
                printf("%6.2f s  effect %d ended\n", SNX_GET_PLAYTIME(), next);
                SNX_DESTROY_SOUND(&effect);
            }
            if (next < effects) {
                const float pan = effects > 1 ? -0.8f + 1.6f * (float)next / (float)(effects - 1) : 0.0f;
                if (!SNX_CREATE_SOUND(waves[next], &effect) ||
                    !SNX_SET_SOUNDENDCALLBACK(effect, on_end, &effect_ended) || !SNX_SET_SOUNDPAN(effect, pan) ||
                    !SNX_PLAY_SOUND(effect, 1)) {
                    status = failed("starting an effect");
                    break;
                }
                ++next;
                printf("%6.2f s  effect %d starts, pan %+.1f\n", SNX_GET_PLAYTIME(), next, pan);
            } else {
                /* The last effect is over: fade the music out and let the
                 * fade stop it; its end report ends the loop. */
                if (!SNX_FADE_SOUND(music, 0.0f, 2000.0f, 1)) status = failed("SNX_FADE_SOUND");
                printf("%6.2f s  music fades out over 2 s\n", SNX_GET_PLAYTIME());
            }
        }
        wait_ms(5);
        waited += 5;
    }
    if (status != 0) {
        /* said above */
    } else if (atomic_load(&music_ended)) {
        int32_t playing = -1;
        SNX_IS_SOUNDPLAYING(music, &playing);
        printf("%6.2f s  music ended (playing: %d)\n", SNX_GET_PLAYTIME(), playing);
    } else {
        fprintf(stderr, "fade_and_end: the music did not end\n");
        status = 1;
    }
    wait_ms(200); /* a little silence at the end */
    SNX_EXIT();
    return status;
}
