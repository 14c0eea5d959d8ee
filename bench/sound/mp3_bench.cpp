// SPDX-License-Identifier: Zlib
// MP3 loading (from a file and from memory) against plain decoding, the
// stream decoder's speed, and the cost of one master filter band and of the
// stereo pitch shifter per device buffer (2048 stereo frames at 44100 Hz:
// 46.44 ms of sound).
#include <benchmark/benchmark.h>
#include <mad.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_filter.h"
#include "sound/snx_mp3.h"
#include "sound/snx_pitch.h"
#include "sound/snx_stream.h"
#include "tests/support/mad_frames.h"
#include "tests/support/mp3_engine.h"

namespace {

// Times one ten-second MP3 along several routes, then two effects on generated noise. The bare
// libmad run is the yardstick; the loading and streaming runs go through one shared engine, built
// by engine() on first use, and give up with an error if it is not ok. A wave or stream made in a
// timed pass is released in the same pass, so passes start alike and the release counts in the
// time. The effect runs need no engine: they call the filter and the pitch shifter directly.
constexpr double kBufferSeconds = 2048.0 / 44100.0;
// Has to match the length of kFile, since x_realtime is this times the passes over the elapsed
// time: 100 passes in 2 s give 10 * 100 / 2 = 500 times real time.
constexpr double kFileSeconds = 10.0;
const char* const kFile = MP3_FIXTURE_DIR "/s44_10s.mp3";

// The static is built once, before the caller's timed loop, and then serves the later benchmarks
// too, so state left behind by one is still there for the next.
mp3test::Engine& engine() {
    static mp3test::Engine e(44100, 2, 2048);
    return e;
}

void BM_LibmadDecodeInMemory(benchmark::State& state) {
    std::ifstream in(kFile, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    std::vector<int16_t> pcm;
    pcm.reserve(44100 * 2 * 11);
    for (auto _ : state) {
        pcm.clear();
        support::mad_decode_frames(data, [&](const mad_pcm& p) {
            for (int i = 0; i < p.length; ++i) {
                pcm.push_back(support::mad_to16(p.samples[0][i]));
                pcm.push_back(support::mad_to16(p.samples[1][i]));
            }
        });
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(kFileSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LibmadDecodeInMemory)->Unit(benchmark::kMillisecond);

void BM_LoadMp3File(benchmark::State& state) {
    if (!engine().ok) return state.SkipWithError("no engine");
    for (auto _ : state) {
        int32_t wave = -1;
        if (SNX_LOAD_MP3FILE(kFile, &wave, nullptr) != 1) return state.SkipWithError("load failed");
        SNX_DESTROY_WAVE(&wave);
    }
    state.counters["x_realtime"] = benchmark::Counter(kFileSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadMp3File)->Unit(benchmark::kMillisecond);

// The same with a temporary WAV the caller names: that file is read, not
// mapped (another process could cut it short), in one pass into the wave.
void BM_LoadMp3FileNamedTemp(benchmark::State& state) {
    if (!engine().ok) return state.SkipWithError("no engine");
    for (auto _ : state) {
        int32_t wave = -1;
        if (SNX_LOAD_MP3FILE(kFile, &wave, "named_temp.wav") != 1) return state.SkipWithError("load failed");
        SNX_DESTROY_WAVE(&wave);
    }
    state.counters["x_realtime"] = benchmark::Counter(kFileSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadMp3FileNamedTemp)->Unit(benchmark::kMillisecond);

// SNX_LOAD_MP3MEMORY on the file's bytes: the same wave, decoded into a WAV
// in memory. Its time against BM_LibmadDecodeInMemory is the cost of the
// wave on top of plain decoding.
void BM_LoadMp3Memory(benchmark::State& state) {
    if (!engine().ok) return state.SkipWithError("no engine");
    std::ifstream in(kFile, std::ios::binary);
    // No guard bytes are appended here, unlike in the bare decode: the loader gets just the file's
    // bytes and their count.
    const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        int32_t wave = -1;
        if (SNX_LOAD_MP3MEMORY(data.data(), static_cast<int32_t>(data.size()), &wave) != 1)
            return state.SkipWithError("load failed");
        SNX_DESTROY_WAVE(&wave);
    }
    state.counters["x_realtime"] = benchmark::Counter(kFileSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadMp3Memory)->Unit(benchmark::kMillisecond);

// The second half of the MP3 route on its own: SNX_LOAD_WAVFILE of the WAV
// file SNX_LOAD_MP3FILE writes for the same MP3.
void BM_LoadWavOfTheDecodedFile(benchmark::State& state) {
    if (!engine().ok) return state.SkipWithError("no engine");
    int32_t wave = -1;
    // Shows that the MP3 opens and decodes before anything is timed. Its wave is dropped at once;
    // the WAV to be timed is written below by snx_decode_mp3.
    if (SNX_LOAD_MP3FILE(kFile, &wave, nullptr) != 1) return state.SkipWithError("load failed");
    SNX_DESTROY_WAVE(&wave);
    std::FILE* mp3 = std::fopen(kFile, "rb");
    // fread stops at 200000 bytes, so the guard area behind the data stays zero; a larger MP3
    // would be cut off there.
    std::vector<uint8_t> data(200000 + MAD_BUFFER_GUARD, 0);
    const int32_t size = static_cast<int32_t>(std::fread(data.data(), 1, 200000, mp3));
    std::fclose(mp3);
    std::FILE* wav = std::fopen("decoded.wav", "wb");
    snx_decode_mp3(data.data(), size, wav, 2);
    // Closing writes out what stdio still buffers, so it has to come before the first load.
    std::fclose(wav);
    for (auto _ : state) {
        if (SNX_LOAD_WAVFILE("decoded.wav", &wave) != 1) return state.SkipWithError("load failed");
        SNX_DESTROY_WAVE(&wave);
    }
    std::remove("decoded.wav");
}
BENCHMARK(BM_LoadWavOfTheDecodedFile)->Unit(benchmark::kMillisecond);

// The whole stream: decoder thread, ring and the mixer's stream stage, with
// the mixer taking a buffer as soon as one is ready.
void BM_StreamDecoder(benchmark::State& state) {
    mp3test::Engine& e = engine();
    if (!e.ok) return state.SkipWithError("no engine");
    SnxStream& s = snx_engine.stream;
    for (auto _ : state) {
        SNX_CREATE_MP3STREAM(kFile);
        SNX_PLAY_MP3STREAM(1.0f, 0.0f);
        while (s.active.load()) {
            // One device buffer is 2048 frames of 4 bytes, 8192. Waiting for that much keeps the
            // mixer from outrunning the decoder. Once decoding has stopped, passes go on
            // regardless, or a remainder below 8192 bytes would leave the loop waiting for data
            // that no longer comes.
            if (s.ready_bytes.load() >= 8192 || !s.decoding.load())
                e.pass();
            else
                std::this_thread::yield();
        }
        SNX_END_MP3STREAM();
    }
    state.counters["x_realtime"] = benchmark::Counter(kFileSeconds * state.iterations(), benchmark::Counter::kIsRate);
}
// Real time is used because the decoding runs on another thread, whose CPU time the default
// measure leaves out.
BENCHMARK(BM_StreamDecoder)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<int16_t> noise_buffer() {
    std::vector<int16_t> v(2048 * 2);
    uint32_t x = 1;
    // The multiply wraps at 32 bits, the shift keeps the top 15 (0 to 32767) and the subtraction
    // centres them on -16384 to 16383, half of full scale. The fixed seed makes runs repeatable:
    // the first step gives 1015568748, then 7748, then -8636.
    for (int16_t& s : v) s = static_cast<int16_t>(((x = x * 1664525u + 1013904223u) >> 17) - 16384);
    return v;
}

void BM_MasterFilterBand(benchmark::State& state) {
    std::vector<int16_t> buf = noise_buffer();
    auto band = std::make_unique<SnxFilter>();
    snx_filter_design(band.get(), 1000, 6, 1, 44100);
    for (auto _ : state) {
        // Filters in place, so each pass works on the output of the one before. The length is in
        // bytes: 2048 * 4 = 8192, the whole buffer.
        snx_filter_stereo(buf.data(), buf.data(), band.get(), 2048 * 4);
        benchmark::DoNotOptimize(buf.data());
    }
    // kInvert turns the rate over, giving time spent per second of sound: 0.4644 ms for a 46.44 ms
    // buffer shows as 0.01.
    state.counters["of_buffer_time"] = benchmark::Counter(kBufferSeconds * state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MasterFilterBand)->Unit(benchmark::kMicrosecond);

void BM_PitchShiftStereo(benchmark::State& state) {
    std::vector<int16_t> buf = noise_buffer(), out(buf.size());
    auto shifter = std::make_unique<PitchShifter>();
    for (auto _ : state) {
        // Source and destination are separate, so each pass reads the same noise, and one shifter
        // object serves them all. The length here is in frames, not bytes as for the filter.
        snx_pitch_run(shifter.get(), 2, out.data(), buf.data(), 1.5f, 44100, 2048);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["of_buffer_time"] = benchmark::Counter(kBufferSeconds * state.iterations(),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PitchShiftStereo)->Unit(benchmark::kMicrosecond);

}  // namespace
