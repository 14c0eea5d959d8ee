// SPDX-License-Identifier: Zlib
// One full mixing pass (snx_fill_buffer) of 2048 stereo frames at 44100 Hz
// with 1 to 256 playing voices, volume 0.7, pan 0.3, at speeds 1.0, 1.5 and
// -1.0. Reported as the pass time and as the percentage of the buffer's
// real-time duration (46.4 ms) in the counter "realtime_%".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dynlib.h"
#include "sound/snx_local.h"

namespace {

Plugin* opened = nullptr;

int32_t isany(Plugin*) { return 1; }
int32_t init(Plugin* r) {
    opened = r;
    r->framesize = 2 * r->channels;
    r->buffersize = r->frames * r->framesize;
    return 1;
}
int32_t ok() { return 1; }
const char* error() { return ""; }

// A device-less plug-in behind a fake symbol table: the benchmark calls the
// mixer itself.
std::map<std::string, void*> symbols = {
    {"PLUG_ISANY", reinterpret_cast<void*>(isany)}, {"PLUG_INIT", reinterpret_cast<void*>(init)},
    {"PLUG_START", reinterpret_cast<void*>(ok)},    {"PLUG_STOP", reinterpret_cast<void*>(ok)},
    {"PLUG_EXIT", reinterpret_cast<void*>(ok)},     {"PLUG_ERROR", reinterpret_cast<void*>(error)}};
void* open_lib(const char*) { return &symbols; }
void* find(void*, const char* name) {
    auto it = symbols.find(name);
    return it == symbols.end() ? nullptr : it->second;
}
void close_lib(void*) {}
const DynlibOps ops = {open_lib, find, close_lib};

void BM_mixing_pass(benchmark::State& state) {
    const auto voices = static_cast<int32_t>(state.range(0));
    const float speed = static_cast<float>(state.range(1)) / 10.0f;
    snx_engine_reset();
    dynlib_set_ops(&ops);
    SNX_SET_PLUGPATH("bench/");
    if (SNX_INIT(44100, 2, 3, 2048, -1) != 1) return state.SkipWithError("engine did not start");
    SNX_SET_MAXCHANNELS(256);
    // Eight different two-second waves, so voices do not share one cache line.
    std::vector<int32_t> waves;
    for (int k = 0; k < 8; ++k) {
        int32_t w = -1;
        int16_t* s = nullptr;
        SNX_CREATE_WAVE(88200, &w, &s);
        for (int32_t i = 0; i < 2 * 88200; ++i) s[i] = static_cast<int16_t>((i * (k + 3)) & 0x3FFF);
        waves.push_back(w);
    }
    for (int32_t v = 0; v < voices; ++v) {
        int32_t s = -1;
        SNX_PLAY_WAVE(waves[static_cast<size_t>(v % 8)], 1000000, speed, 0.7f, 0.3f, &s);
    }
    std::vector<int16_t> device(2 * 2048);
    opened->buffer = device.data();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        snx_fill_buffer(opened);
        benchmark::DoNotOptimize(device.data());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double per_pass = seconds / static_cast<double>(state.iterations());
    state.counters["realtime_%"] = 100.0 * per_pass / (2048.0 / 44100.0);
    if (SNX_GET_PLAYINGSOUNDS() != voices) state.SkipWithError("voices were lost");
    snx_engine_reset();
    dynlib_set_ops(nullptr);
}

}  // namespace

BENCHMARK(BM_mixing_pass)
    ->ArgNames({"voices", "speed_x10"})
    ->ArgsProduct({{1, 32, 128, 256}, {10, 15, -10}})
    ->Unit(benchmark::kMicrosecond);
