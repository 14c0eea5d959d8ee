// SPDX-License-Identifier: Zlib
// One fixed mix, the same bytes from every build: 32 voices at speeds from
// 0.6 to 2.15 (some backwards), short looping waves and long ones, under
// each resampler and both pan laws, with fades that end inside a buffer,
// fades that stop their sound, and volume and pan changes with smoothing on
// and off, on buses (one nested in another) whose volumes are set, faded,
// muted and paused, on a stereo device at 44,100 Hz and a mono one at
// 22,050 Hz.
// The mixer is driven by hand through an in-process output plug-in.
//   sound_fixed_mix FILE             writes the mix's samples to FILE
//   sound_fixed_mix --compare-workers renders it with the plain workers and
//                                    with the ones in use; 1 if they differ
//   sound_fixed_mix --decoded FILE SOUND...
//                                    writes the mix of the sound files given
//                                    (streamed, looped, seeked, and loaded
//                                    as waves) to FILE
// The arm64 and web stages compare FILE with the native build's, byte for
// byte; the web stage compares the decoded mix of Ogg Vorbis files with the
// native one too (a float decoder: within one step a sample).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dynlib.h"
#include "sound/plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_mixer.h"
#include "sound/snx_sounds.h"
#include "sound/snx_streams.h"
#include "sound/snx_workers.h"
#include "tests/support/null_plugin.h"

namespace {


// A small deterministic generator: the same numbers on every machine.
struct Numbers {
    uint32_t state;
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int32_t below(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
    // lo + (hi - lo) * k / 1000 for a k in 0 ... 1000, in float.
    float between(float lo, float hi) { return lo + (hi - lo) * static_cast<float>(below(1001)) / 1000.0f; }
};

void fail(const char* what) {
    std::fprintf(stderr, "sound_fixed_mix: %s\n", what);
    std::exit(2);
}

// One device buffer mixed and appended to `out`.
void mix_pass(std::vector<uint8_t>& out) {
    Plugin* device = support::null_plugin_record();
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(device->buffersize));
    device->buffer = out.data() + at;
    snx_fill_buffer(device);
}

// One device, one resampler, one pan law: its passes appended to `out`.
void render_part(std::vector<uint8_t>& out, int32_t rate, int32_t channels, int32_t resampler, int32_t panlaw,
                 uint32_t seed) {
    snx_engine_reset();
    dynlib_set_ops(support::null_plugin_ops());
    SNX_SET_PLUGPATH("fixed-mix/");
    if (SNX_INIT(rate, channels, 3, 2048, -1) != 1) fail("the engine did not start");
    SNX_SET_MAXCHANNELS(64);
    SNX_SET_MASTERVOLUME(0.9f);
    if (SNX_SET_RESAMPLER(resampler) != 1 || SNX_SET_PANLAW(panlaw) != 1) fail("a quality setting was refused");
    Numbers n{seed};

    // Waves of 3 frames to 3 s, a tone with some noise on each channel.
    std::vector<int32_t> waves;
    for (int32_t k = 0; k < 6; ++k) {
        const int32_t lengths[] = {3, 17, 1500, 4096, 30011, 3 * rate};
        int32_t w = -1;
        int16_t* s = nullptr;
        if (SNX_CREATE_WAVE(lengths[k], &w, &s) != 1) fail("a wave was refused");
        const int32_t period = 20 + 13 * k;
        for (int32_t i = 0; i < lengths[k] * channels; ++i) {
            const int32_t frame = i / channels, phase = (frame % period) * 65536 / period;
            const int32_t triangle = phase < 32768 ? phase - 16384 : 49152 - phase;
            s[i] = static_cast<int16_t>(triangle + static_cast<int32_t>(n.next() % 4001) - 2000 + (i % channels) * 977);
        }
        waves.push_back(w);
    }

    // Buses: two under the master, a third inside the second.
    int32_t buses[3] = {-1, -1, -1};
    for (int32_t& b : buses)
        if (SNX_CREATE_BUS(&b) != 1) fail("a bus was refused");
    if (SNX_SET_BUSPARENT(buses[2], buses[1]) != 1) fail("a bus parent was refused");
    SNX_SET_BUSVOLUME(buses[0], 0.8f);
    SNX_SET_BUSVOLUME(buses[2], 1.3f);

    // Every number is drawn in its own statement: the order in which a
    // call's arguments are evaluated differs between compilers.
    std::vector<int32_t> voices;
    for (int32_t v = 0; v < 32; ++v) {
        const float sign = n.below(5) == 0 ? -1.0f : 1.0f;
        const float speed = sign * n.between(0.6f, 2.15f);
        const int32_t wave = waves[static_cast<size_t>(n.below(6))];
        const int32_t loops = 1 + n.below(40);
        const float volume = n.between(0.02f, 0.12f);
        const float pan = n.between(-1.0f, 1.0f);
        int32_t h = -1;
        if (SNX_PLAY_WAVE(wave, loops, v % 7 == 0 ? 1.0f : speed, volume, v % 5 == 0 ? 0.0f : pan, &h) != 1)
            fail("a voice was refused");
        const int32_t bus = n.below(4);  // 0: the master
        if (bus > 0 && SNX_SET_SOUNDBUS(h, buses[bus - 1]) != 1) fail("a sound's bus was refused");
        voices.push_back(h);
    }
    for (int32_t pass = 0; pass < 24; ++pass) {
        if (pass == 8) SNX_SET_SMOOTHING(1);
        if (pass == 18) SNX_SET_SMOOTHING(0);
        // Between passes: fades (some ending inside the next buffer, some
        // stopping their sound), volume and pan changes.
        for (int32_t c = 0; c < 6; ++c) {
            const int32_t h = voices[static_cast<size_t>(n.below(32))];
            const float durations[] = {3.0f, 20.0f, 46.0f, 150.0f, 900.0f};
            const int32_t what = n.below(4);
            const float value = n.between(0.0f, 0.16f);
            const float pan = n.between(-1.0f, 1.0f);
            const float ms = durations[n.below(5)];
            const int32_t stop = n.below(4) == 0 ? 1 : 0;
            switch (what) {
                case 0: SNX_FADE_SOUND(h, value, ms, stop); break;
                case 1: SNX_SET_SOUNDVOLUME(h, value); break;
                case 2: SNX_SET_SOUNDPAN(h, pan); break;
                default: SNX_FADE_SOUND(h, 0.0f, ms, 0); break;
            }
        }
        // The buses: a fade, a slider move, a mute and a pause.
        const int32_t bus = buses[static_cast<size_t>(n.below(3))];
        const float bus_volume = n.between(0.0f, 1.5f);
        switch (pass % 6) {
            case 1: SNX_FADE_BUS(bus, bus_volume, 120.0f, 0); break;
            case 2: SNX_SET_BUSVOLUME(bus, bus_volume); break;
            case 3: SNX_SET_BUSMUTED(bus, pass % 4 == 3 ? 1 : 0); break;
            case 4: SNX_SET_BUSPAUSED(bus, pass % 8 == 4 ? 1 : 0); break;
            case 5: SNX_FADE_BUS(bus, bus_volume, 30.0f, 0); break;
            default: break;
        }
        mix_pass(out);
    }
    snx_engine_reset();
    dynlib_set_ops(nullptr);
}

std::vector<uint8_t> read_file(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    if (!f) fail("a sound file cannot be read");
    uint8_t block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) bytes.insert(bytes.end(), block, block + n);
    std::fclose(f);
    return bytes;
}

// Each file streamed (looped twice, seeked back once, at its own rate
// through the resampler) and loaded as a wave played a little slower, on a
// stereo device at 44,100 Hz, each resampler in turn; the stream's decoder
// fills its ring before every pass.
std::vector<uint8_t> render_decoded(int argc, char** argv) {
    std::vector<uint8_t> out;
    for (int32_t resampler : {SNX_RESAMPLE_LINEAR, SNX_RESAMPLE_CUBIC}) {
        snx_engine_reset();
        dynlib_set_ops(support::null_plugin_ops());
        SNX_SET_PLUGPATH("fixed-mix/");
        if (SNX_INIT(44100, 2, 3, 2048, -1) != 1) fail("the engine did not start");
        if (SNX_SET_RESAMPLER(resampler) != 1) fail("a quality setting was refused");
        for (int k = 0; k < argc; ++k) {
            const std::vector<uint8_t> bytes = read_file(argv[k]);
            int32_t stream = -1, wave = -1, voice = -1;
            if (SNX_OPEN_STREAMMEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &stream) != 1 ||
                SNX_LOAD_MEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &wave) != 1)
                fail(SNX_GET_LASTERROR());
            SNX_SET_SOUNDVOLUME(stream, 0.6f);
            SNX_SET_SOUNDPAN(stream, -0.3f);
            if (SNX_PLAY_SOUND(stream, 2) != 1 || SNX_PLAY_WAVE(wave, 1, 0.85f, 0.4f, 0.5f, &voice) != 1)
                fail("a sound did not start");
            SnxSoundStream* st = snx_sound_slot(stream)->stream.load();
            for (int32_t pass = 0; pass < 48; ++pass) {
                if (pass == 30 && SNX_SEEK_SOUND(stream, 0.125) != 1) fail("a seek was refused");
                snx_stream_settle(st);
                mix_pass(out);
            }
            SNX_DESTROY_SOUND(&stream);
            SNX_DESTROY_SOUND(&voice);
            SNX_DESTROY_WAVE(&wave);
        }
        snx_engine_reset();
        dynlib_set_ops(nullptr);
    }
    return out;
}

std::vector<uint8_t> render() {
    std::vector<uint8_t> out;
    uint32_t seed = 20270103;
    for (int32_t resampler : {SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR, SNX_RESAMPLE_CUBIC}) {
        render_part(out, 44100, 2, resampler, SNX_PAN_LINEAR, seed++);
        render_part(out, 44100, 2, resampler, SNX_PAN_CONSTANT_POWER, seed++);
        render_part(out, 22050, 1, resampler, SNX_PAN_LINEAR, seed++);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--compare-workers") == 0) {
        const std::vector<uint8_t> chosen = render();
        const SnxWorker in_use = snx_primitive_table;
        snx_primitive_table = snx_workers()[0];
        const std::vector<uint8_t> plain = render();
        snx_primitive_table = in_use;
        std::printf("%s workers against the plain ones: %s (%zu bytes)\n", in_use.name,
                    chosen == plain ? "the same" : "DIFFERENT", chosen.size());
        return chosen == plain ? 0 : 1;
    }
    const bool decoded = argc >= 4 && std::strcmp(argv[1], "--decoded") == 0;
    if (argc != 2 && !decoded) {
        std::fprintf(stderr, "usage: sound_fixed_mix FILE | --compare-workers | --decoded FILE SOUND...\n");
        return 2;
    }
    if (decoded) ++argv;
    const std::vector<uint8_t> mix = decoded ? render_decoded(argc - 3, argv + 2) : render();
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(mix.data(), 1, mix.size(), f) != mix.size() || std::fclose(f) != 0) fail("cannot write");
    return 0;
}
