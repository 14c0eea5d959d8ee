/* SPDX-License-Identifier: Zlib */
/* load_from_memory: loads every sound named on the command line from bytes
 * the program holds itself (as a game does that keeps its assets in one
 * archive), then plays them all, each starting a little after the one
 * before, and waits until the last has ended.
 *
 *   cc load_from_memory.c $(pkg-config --cflags --libs snx) -o load_from_memory
 *   ./load_from_memory data/airplane.mp3 sounds/cannon.wav ...
 *
 * A file starting with "RIFF" goes to SNX_LOAD_WAVMEMORY, anything else to
 * SNX_LOAD_MP3MEMORY. The loaders only read the bytes during the call: the
 * buffer is freed right after, and the wave lives on in the engine. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <snx.h>

#define MOST_SOUNDS 64

static void wait_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* The whole file in a malloc'd block; NULL when it cannot be read. */
static unsigned char* read_file(const char* name, long* size) {
    unsigned char* bytes = NULL;
    FILE* f = fopen(name, "rb");
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) == 0 && (*size = ftell(f)) >= 0 && *size < 0x7fffffffL && fseek(f, 0, SEEK_SET) == 0) {
        bytes = malloc(*size > 0 ? (size_t)*size : 1);
        if (bytes && fread(bytes, 1, (size_t)*size, f) != (size_t)*size) {
            free(bytes);
            bytes = NULL;
        }
    }
    fclose(f);
    return bytes;
}

/* The wave's length in seconds, from a sound made on it. */
static double seconds_of(int32_t wave) {
    int32_t sound = -1, channels = 0;
    uint8_t *start = NULL, *end = NULL;
    double seconds = 0.0;
    if (SNX_CREATE_SOUND(wave, &sound) && SNX_GET_SOUNDPOINTERS(sound, &start, NULL, &end, &channels, NULL))
        seconds = (double)(end - start) / (2.0 * channels * SNX_GET_PLUGRATE());
    SNX_DESTROY_SOUND(&sound);
    return seconds;
}

int main(int argc, char** argv) {
    int32_t waves[MOST_SOUNDS];
    int count = 0, status = 0, i, waited = 0;

    if (argc < 2 || argc - 1 > MOST_SOUNDS) {
        fprintf(stderr, "usage: load_from_memory FILE... (WAV or MP3, at most %d)\n", MOST_SOUNDS);
        return 2;
    }
    if (!SNX_INIT(44100, 2, 3, 1024, -1)) {
        fprintf(stderr, "load_from_memory: SNX_INIT failed: %s\n", SNX_GET_LASTERROR());
        return 1;
    }
    for (i = 1; i < argc; ++i) {
        long size = 0;
        unsigned char* bytes = read_file(argv[i], &size);
        const int is_wav = bytes && size >= 4 && memcmp(bytes, "RIFF", 4) == 0;
        int32_t wave = -1;
        if (!bytes) {
            fprintf(stderr, "load_from_memory: %s cannot be read\n", argv[i]);
            status = 1;
            continue;
        }
        if (is_wav ? SNX_LOAD_WAVMEMORY(bytes, (int32_t)size, &wave) : SNX_LOAD_MP3MEMORY(bytes, (int32_t)size, &wave)) {
            waves[count++] = wave;
            printf("%s: %ld bytes of %s, %.2f s\n", argv[i], size, is_wav ? "WAV" : "MP3", seconds_of(wave));
        } else {
            fprintf(stderr, "load_from_memory: %s: %s\n", argv[i], SNX_GET_LASTERROR());
            status = 1;
        }
        free(bytes); /* the wave does not need the bytes */
    }

    for (i = 0; i < count; ++i) {
        if (!SNX_PLAY_WAVE(waves[i], 1, 1.0f, 0.5f, -0.8f + 1.6f * i / (count > 1 ? count - 1 : 1), NULL)) {
            fprintf(stderr, "load_from_memory: SNX_PLAY_WAVE failed: %s\n", SNX_GET_LASTERROR());
            status = 1;
        }
        wait_ms(150);
    }
    /* Sounds played without a handle free their slots when they end. */
    while (SNX_GET_PLAYINGSOUNDS() > 0 && waited < 30000) {
        wait_ms(10);
        waited += 10;
    }
    printf("played %d sounds\n", count);
    for (i = 0; i < count; ++i) SNX_DESTROY_WAVE(&waves[i]);
    SNX_EXIT();
    return status;
}
