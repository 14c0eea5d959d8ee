/* SPDX-License-Identifier: Zlib */
/* equaliser_meter: plays a tone of 200 Hz and 4 kHz, measures the output
 * level with a master callback, then boosts the 4 kHz band of the master
 * equaliser by 12 dB and measures again.
 *
 *   cc equaliser_meter.c $(pkg-config --cflags --libs snx) -lm -o equaliser_meter
 *   ./equaliser_meter
 *
 * The master callback runs on the output thread: it only adds up numbers
 * (atomically) and never calls an SNX_ function. */
#define _POSIX_C_SOURCE 200809L
#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <time.h>

#include <snx.h>

#define RATE 44100
#define TONE_FRAMES RATE /* one second, looped */

static atomic_llong sum_of_squares;
static atomic_llong samples_seen;

static void meter(int16_t* samples, int32_t channels, int32_t frames) {
    long long sum = 0;
    int32_t i;
    for (i = 0; i < frames * channels; ++i) sum += (long long)samples[i] * samples[i];
    atomic_fetch_add(&sum_of_squares, sum);
    atomic_fetch_add(&samples_seen, (long long)frames * channels);
}

static void wait_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    nanosleep(&t, NULL);
}

/* The level over the next `ms` milliseconds, in dB below full scale. */
static double measure_db(long ms) {
    long long sum, count;
    wait_ms(100); /* let buffers mixed with the old settings drain */
    atomic_store(&sum_of_squares, 0);
    atomic_store(&samples_seen, 0);
    wait_ms(ms);
    sum = atomic_load(&sum_of_squares);
    count = atomic_load(&samples_seen);
    if (count == 0 || sum == 0) return -200.0;
    return 20.0 * log10(sqrt((double)sum / (double)count) / 32768.0);
}

static int failed(const char* call) {
    fprintf(stderr, "equaliser_meter: %s failed: %s\n", call, SNX_GET_LASTERROR());
    return 1;
}

int main(void) {
    const double pi = 3.14159265358979323846;
    int32_t wave = -1, sound = -1, channels, i, c;
    int16_t* samples = NULL;
    double flat_db, boosted_db;
    int status = 0;

    if (!SNX_INIT(RATE, 2, 3, 1024, -1)) return failed("SNX_INIT");
    channels = SNX_GET_PLUGCHANNELS();
    if (!SNX_CREATE_WAVE(TONE_FRAMES, &wave, &samples)) {
        failed("SNX_CREATE_WAVE");
        SNX_EXIT();
        return 1;
    }
    /* The wave is in the device format: `channels` samples per frame. */
    for (i = 0; i < TONE_FRAMES; ++i) {
        const double t = (double)i / RATE;
        const int16_t v = (int16_t)(6000.0 * sin(2.0 * pi * 200.0 * t) + 6000.0 * sin(2.0 * pi * 4000.0 * t));
        for (c = 0; c < channels; ++c) samples[i * channels + c] = v;
    }
    if (!SNX_SET_MASTERCALLBACK(meter) || !SNX_ENABLE_MASTERCALLBACK()) {
        status = failed("SNX_SET_MASTERCALLBACK");
    } else if (!SNX_PLAY_WAVE(wave, 1000, 1.0f, 1.0f, 0.0f, &sound)) {
        status = failed("SNX_PLAY_WAVE");
    } else {
        flat_db = measure_db(500);
        /* Band 0: +12 dB at 4 kHz, one octave wide. */
        if (!SNX_SET_MASTERFILTER(0, 4000.0f, 12.0f, 1.0f, 1)) {
            status = failed("SNX_SET_MASTERFILTER");
        } else {
            boosted_db = measure_db(500);
            printf("level flat %.1f dBFS, with 4 kHz +12 dB %.1f dBFS\n", flat_db, boosted_db);
            /* Half the power sits in the boosted tone: about +9 dB overall. */
            if (!(boosted_db > flat_db + 6.0)) {
                fprintf(stderr, "equaliser_meter: the boost did not raise the level\n");
                status = 1;
            }
        }
        SNX_DISABLE_MASTERFILTER(0);
        SNX_DESTROY_SOUND(&sound);
    }
    SNX_DISABLE_MASTERCALLBACK();
    SNX_DESTROY_WAVE(&wave);
    SNX_EXIT();
    return status;
}
