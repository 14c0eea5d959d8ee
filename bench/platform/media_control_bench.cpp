// SPDX-License-Identifier: Zlib
// How long the game waits on a music command: parsing alone, and the whole
// close-open-play restart through the layer with the synthesizer running
// (silent back end), which must stay far below a 33 ms frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/mci_command.h"
#include "platform/media_control.h"

namespace {

void BM_ParseOpenCommand(benchmark::State& state) {
    MciCommand cmd;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            parse_mci_command(R"(open "data\music.mid" type mpegvideo alias data\music.mid)", &cmd));
    }
}
BENCHMARK(BM_ParseOpenCommand);

void BM_RestartGamePiece(benchmark::State& state) {
    setenv("SKY_MIDI_DRIVER", "null", 1);
    mciSendStringA(R"(open "data\music.mid" type mpegvideo alias data\music.mid)", nullptr, 0, nullptr);
    while (mci_engine_status() == MciEngineStatus::starting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (mci_engine_status() != MciEngineStatus::ready) {
        state.SkipWithError("synthesizer did not start (run from the build folder)");
        return;
    }
    for (auto _ : state) {
        mciSendStringA(R"(close "data\music.mid")", nullptr, 0, nullptr);
        mciSendStringA(R"(open "data\music.mid" type mpegvideo alias data\music.mid)", nullptr, 0, nullptr);
        mciSendStringA(R"(play "data\music.mid" from 0)", nullptr, 0, nullptr);
    }
    mci_shutdown();
}
BENCHMARK(BM_RestartGamePiece)->Unit(benchmark::kMicrosecond);

}  // namespace
