/* SPDX-License-Identifier: Zlib */
/* mixer_desk: a game's mix on two buses, music and effects, each with its
 * slider; the music ducks under an alarm and comes back when the alarm's
 * end routine fades it up again; at the voice limit the alarm, of higher
 * priority, takes the place of the oldest effect. A meter on the effects
 * bus prints its peak.
 *
 *   cc mixer_desk.c $(pkg-config --cflags --libs snx) -o mixer_desk
 *   ./mixer_desk music.wav effect.wav alarm.wav
 */
#define _POSIX_C_SOURCE 200809L
#include <stdatomic.h>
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
    fprintf(stderr, "mixer_desk: %s failed: %s\n", what, SNX_GET_LASTERROR());
    return 1;
}

static int32_t music_bus = -1, effects_bus = -1;
static atomic_int effects_peak;
static atomic_int ended[8];
static atomic_int alarm_ended;

/* The effects bus's own mix, every buffer: its peak for the meter. */
static void meter(int16_t* samples, int32_t channels, int32_t frames, void* user) {
    int32_t i, most = 0;
    (void)user;
    for (i = 0; i < channels * frames; ++i) most = abs(samples[i]) > most ? abs(samples[i]) : most;
    if (most > atomic_load(&effects_peak)) atomic_store(&effects_peak, most);
}

static void on_effect_end(int32_t sound, void* user) {
    (void)sound;
    atomic_store((atomic_int*)user, 1);
}

/* Callbacks may act: the alarm's end brings the music back up itself. */
static void on_alarm_end(int32_t sound, void* user) {
    (void)sound;
    (void)user;
    SNX_FADE_BUS(music_bus, 1.0f, 400.0f, 0);
    atomic_store(&alarm_ended, 1);
}

/* A slider drawn as text. */
static void show(const char* name, int32_t bus) {
    float volume = 0.0f;
    int i;
    SNX_GET_BUSVOLUME(bus, &volume);
    printf("  %-8s [", name);
    for (i = 0; i < 20; ++i) putchar(i < (int)(volume * 20.0f + 0.5f) ? '#' : '.');
    printf("] %.2f\n", volume);
}

int main(int argc, char** argv) {
    enum { voices = 4 };
    int32_t music_wave = -1, effect_wave = -1, alarm_wave = -1, music = -1, alarm = -1, effect[voices];
    int32_t playing = 0;
    int i, status = 0, stolen = 0;

    if (argc != 4) {
        fprintf(stderr, "usage: mixer_desk MUSIC.wav EFFECT.wav ALARM.wav\n");
        return 2;
    }
    if (!SNX_INIT(44100, 2, 3, 1024, -1)) return failed("SNX_INIT");
    if (!SNX_LOAD_FILE(argv[1], &music_wave) || !SNX_LOAD_FILE(argv[2], &effect_wave) ||
        !SNX_LOAD_FILE(argv[3], &alarm_wave))
        return failed("loading the sounds");
    if (!SNX_CREATE_BUS(&music_bus) || !SNX_CREATE_BUS(&effects_bus) ||
        !SNX_SET_BUSCALLBACK(effects_bus, meter, NULL))
        return failed("making the buses");
    /* Five voices to hear: the music and four effects. */
    SNX_SET_MAXCHANNELS(1 + voices);

    /* The music loops on its bus; the two sliders move, click-free. */
    if (!SNX_CREATE_SOUND(music_wave, &music) || !SNX_SET_SOUNDBUS(music, music_bus) ||
        !SNX_SET_SOUNDPRIORITY(music, 100) || !SNX_PLAY_SOUND(music, 1000000))
        return failed("starting the music");
    printf("sliders:\n");
    SNX_SET_BUSVOLUME(music_bus, 0.7f);
    SNX_SET_BUSVOLUME(effects_bus, 0.9f);
    show("music", music_bus);
    show("effects", effects_bus);

    /* Four effects fill the voices, one after another. */
    for (i = 0; i < voices && status == 0; ++i) {
        if (!SNX_CREATE_SOUND(effect_wave, &effect[i]) || !SNX_SET_SOUNDBUS(effect[i], effects_bus) ||
            !SNX_SET_SOUNDENDCALLBACK(effect[i], on_effect_end, &ended[i]) ||
            !SNX_SET_SOUNDPAN(effect[i], -0.75f + 0.5f * (float)i) || !SNX_PLAY_SOUND(effect[i], 1000))
            status = failed("starting an effect");
        wait_ms(60);
    }

    /* The alarm, above them all: the music ducks, the oldest effect gives
     * way to the alarm within a buffer. */
    if (status == 0 && (!SNX_CREATE_SOUND(alarm_wave, &alarm) || !SNX_SET_SOUNDBUS(alarm, effects_bus) ||
                        !SNX_SET_SOUNDPRIORITY(alarm, 10) || !SNX_SET_SOUNDENDCALLBACK(alarm, on_alarm_end, NULL)))
        status = failed("setting up the alarm");
    if (status == 0) {
        SNX_FADE_BUS(music_bus, 0.25f, 150.0f, 0);
        SNX_PLAY_SOUND(alarm, 1);
        printf("alarm: the music ducks\n");
    }
    for (i = 0; i < 100 && status == 0 && !atomic_load(&ended[0]); ++i) wait_ms(10);
    for (i = 0; i < voices; ++i)
        if (atomic_load(&ended[i])) {
            printf("effect %d gave way to the alarm\n", i);
            ++stolen;
        }
    SNX_IS_SOUNDPLAYING(alarm, &playing);
    if (status == 0 && (stolen != 1 || !atomic_load(&ended[0]) || !playing)) {
        fprintf(stderr, "mixer_desk: the oldest effect should have given way, %d did\n", stolen);
        status = 1;
    }
    show("music", music_bus);

    /* The alarm plays out; its end routine fades the music back up. */
    for (i = 0; i < 1000 && status == 0 && !atomic_load(&alarm_ended); ++i) wait_ms(10);
    if (status == 0 && !atomic_load(&alarm_ended)) {
        fprintf(stderr, "mixer_desk: the alarm never ended\n");
        status = 1;
    }
    wait_ms(600);
    if (status == 0) {
        printf("alarm over: the music is back\n");
        show("music", music_bus);
        printf("effects bus peak: %d\n", atomic_load(&effects_peak));
        if (atomic_load(&effects_peak) == 0) {
            fprintf(stderr, "mixer_desk: the effects bus was silent\n");
            status = 1;
        }
    }
    SNX_EXIT();
    return status;
}
