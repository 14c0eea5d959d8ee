// SPDX-License-Identifier: Zlib
// Each sample primitive on one device buffer of 2048 stereo frames (8192
// bytes, in cache), in bytes per second, beside memcpy of the same size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "sound/primitives.h"
#include "sound/snx_workers.h"

namespace {

// Times sample routines by calling each one repeatedly on small in-memory buffers and reporting
// bytes per second. Each benchmark passes a lambda to run, directly or through play or worker, and
// run owns the buffers and the timed loop. play adds a wave position and a loop count, while
// worker first picks one implementation from the worker list by the benchmark's argument. The
// registrations at the end fix which arguments each benchmark gets.
constexpr int32_t frames = 2048;
// A stereo frame is two 16-bit samples, so 2048 frames * 4 = 8192 bytes.
constexpr int32_t bytes = frames * 4;

struct Buffers {
    std::vector<int16_t> a, b, d, wave;
    std::vector<int32_t> fixed;
    // Vector lengths are in elements, not bytes: bytes / 2 = 4096 samples fill 8192 bytes, while
    // wave's 4 * bytes = 32768 samples fill 65536 bytes, eight device buffers.
    Buffers() : a(bytes / 2), b(bytes / 2), d(bytes / 2), wave(4 * bytes), fixed(frames) {
        for (size_t i = 0; i < a.size(); ++i) {
            // The product outgrows 16 bits (4095 * 37 = 151515) and the cast keeps the low 16, so
            // the ramp wraps and covers both signs.
            a[i] = static_cast<int16_t>(i * 37);
            b[i] = static_cast<int16_t>(i * -53);
        }
        for (size_t i = 0; i < wave.size(); ++i) wave[i] = static_cast<int16_t>(i * 11);
        for (size_t i = 0; i < fixed.size(); ++i) fixed[i] = static_cast<int32_t>(i * 100000);
    }
    uint8_t* w() { return reinterpret_cast<uint8_t*>(wave.data()); }
    // One past the last byte; size() counts 16-bit samples, hence the * 2.
    uint8_t* w_end() { return w() + wave.size() * 2; }
    uint8_t* out() { return reinterpret_cast<uint8_t*>(d.data()); }
    const uint8_t* in() const { return reinterpret_cast<const uint8_t*>(a.data()); }
};

template <typename F>
void run(benchmark::State& state, F f) {
    // Built once, outside the timed loop, so filling it costs nothing in the result; whatever a
    // pass writes is still there for the next one.
    Buffers buf;
    for (auto _ : state) {
        f(buf);
        benchmark::DoNotOptimize(buf.d.data());
        // Makes the compiler treat the pass's writes as observed, so it can't drop or merge them
        // across iterations.
        benchmark::ClobberMemory();
    }
    // Credits 8192 bytes per pass whatever the routine really reads or writes, which keeps the
    // rates comparable with memcpy's.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
}

void BM_memcpy(benchmark::State& s) { run(s, [](Buffers& b) { std::memcpy(b.d.data(), b.a.data(), bytes); }); }
void BM_COPY(benchmark::State& s) { run(s, [](Buffers& b) { COPY(b.d.data(), b.a.data(), bytes); }); }
void BM_MIX16(benchmark::State& s) { run(s, [](Buffers& b) { MIX16(b.d.data(), b.a.data(), b.b.data(), bytes); }); }
void BM_ZERO(benchmark::State& s) { run(s, [](Buffers& b) { ZERO(b.d.data(), bytes); }); }
void BM_SCALE16(benchmark::State& s) { run(s, [](Buffers& b) { SCALE16(b.d.data(), b.a.data(), 0.7f, bytes); }); }
void BM_PAN16(benchmark::State& s) { run(s, [](Buffers& b) { PAN16(b.d.data(), b.a.data(), 1.0f, 0.7f, bytes); }); }

template <typename F>
void play(benchmark::State& s, F f) {
    run(s, [f](Buffers& b) {
        // wave.size() is a sample count used as a byte offset: 32768 of 65536 bytes is exactly the
        // middle. Position and loop count are set afresh on each pass, so each call starts from
        // the same state and the position can't drift towards the wave's end.
        uint8_t* pos = b.w() + b.wave.size();  // mid-wave, both directions have room
        int32_t loops = 1000;
        f(b, &pos, &loops);
    });
}

void BM_COPYRIGHT32(benchmark::State& s) {
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) { COPYRIGHT32(b.d.data(), b.w(), p, b.w_end(), l, bytes); });
}
void BM_COPYSLICERIGHT32(benchmark::State& s) {
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) {
        COPYSLICERIGHT32(b.d.data(), b.w(), p, b.w_end(), l, 1.5f, bytes);
    });
}
void BM_COPYSLICELEFT32(benchmark::State& s) {
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) {
        COPYSLICELEFT32(b.d.data(), b.w(), p, b.w_end(), l, -1.0f, bytes);
    });
}
void BM_MOVERIGHT32(benchmark::State& s) {
    // No destination is passed: this moves the position without producing output, so its rate
    // counts bytes of sound passed over.
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) { MOVERIGHT32(b.w(), p, b.w_end(), l, bytes); });
}
void BM_MOVESLICERIGHT32(benchmark::State& s) {
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) { MOVESLICERIGHT32(b.w(), p, b.w_end(), l, 1.5f, bytes); });
}
void BM_COPYRIGHT16(benchmark::State& s) {
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) { COPYRIGHT16(b.d.data(), b.w(), p, b.w_end(), l, bytes); });
}
void BM_COPYSLICERIGHT16(benchmark::State& s) {
    play(s, [](Buffers& b, uint8_t** p, int32_t* l) {
        COPYSLICERIGHT16(b.d.data(), b.w(), p, b.w_end(), l, 1.5f, bytes);
    });
}
void BM_COPYMP3FRAME(benchmark::State& s) {
    run(s, [](Buffers& b) {
        auto* ring = reinterpret_cast<uint8_t*>(b.d.data());
        uint8_t* pos = ring;
        // The ring is exactly one buffer long and the position restarts at its beginning, so 8192
        // bytes fit without wrapping.
        COPYMP3FRAME(ring, &pos, ring + bytes, b.a.data(), bytes);
    });
}
void BM_COPYSLICEMP3FRAME32(benchmark::State& s) {
    run(s, [](Buffers& b) {
        auto* ring = reinterpret_cast<uint8_t*>(b.d.data());
        uint8_t* pos = ring;
        COPYSLICEMP3FRAME32(ring, &pos, ring + bytes, b.a.data(), 0.5f, bytes);
    });
}
void BM_ZEROBUFFER(benchmark::State& s) {
    run(s, [](Buffers& b) {
        auto* ring = reinterpret_cast<uint8_t*>(b.d.data());
        uint8_t* pos = ring;
        ZEROBUFFER(ring, &pos, ring + bytes, bytes);
    });
}
void BM_SCALEMP3FRAME_22_16(benchmark::State& s) {
    // The count here is in frames, not bytes, and one array of 2048 values serves as both inputs.
    run(s, [](Buffers& b) { SCALEMP3FRAME_22_16(b.d.data(), b.fixed.data(), b.fixed.data(), frames); });
}

// Every worker this processor runs, plain ones included: the argument is the
// index in the worker list (plain, then sse2 and avx2 on x86, neon on arm64).
template <typename F>
void worker(benchmark::State& s, F f) {
    const auto index = static_cast<size_t>(s.range(0));
    // The list's length depends on the processor but the registered arguments don't, so a surplus
    // index is reported as skipped before it is used to index the list.
    if (index >= snx_workers().size()) return s.SkipWithError("no such worker here");
    const SnxWorker& w = snx_workers()[index];
    s.SetLabel(w.name);
    // A null copy pointer marks the whole worker as unavailable; the other function pointers are
    // not checked, so a worker that sets copy must set them all.
    if (!w.copy) return s.SkipWithError("not available here");
    run(s, [&](Buffers& b) { f(w, b); });
}
void BM_copy_worker(benchmark::State& s) {
    worker(s, [](const SnxWorker& w, Buffers& b) { w.copy(b.d.data(), b.a.data(), bytes); });
}
void BM_mix16_worker(benchmark::State& s) {
    worker(s, [](const SnxWorker& w, Buffers& b) { w.mix16(b.d.data(), b.a.data(), b.b.data(), bytes); });
}
void BM_scale16_worker(benchmark::State& s) {
    // 45875 is 0.7 in 16.16 fixed point (0.7 * 65536 = 45875.2), matching the 0.7f of BM_SCALE16.
    worker(s, [](const SnxWorker& w, Buffers& b) { w.scale16(b.d.data(), b.a.data(), 45875, bytes); });
}
void BM_pan16_worker(benchmark::State& s) {
    worker(s, [](const SnxWorker& w, Buffers& b) { w.pan16(b.d.data(), b.a.data(), 45875, 1, bytes); });
}
void BM_reverse16_worker(benchmark::State& s) {
    // The source pointer is the wave's last sample, 2 bytes before its end, because the copy runs
    // backwards; the count is in samples, 4096.
    worker(s, [](const SnxWorker& w, Buffers& b) { w.reverse16(b.out(), b.w_end() - 2, bytes / 2); });
}
void BM_reverse32_worker(benchmark::State& s) {
    // Here the unit is a whole stereo frame: start 4 bytes before the end, 2048 frames.
    worker(s, [](const SnxWorker& w, Buffers& b) { w.reverse32(b.out(), b.w_end() - 4, bytes / 4); });
}
// Speed 1.5, the stepped copy of a stereo voice.
void BM_slice32_worker(benchmark::State& s) {
    // 98304 / 65536 = 1.5, so 2048 output frames span about 3072 source frames, 12288 bytes, well
    // inside the wave.
    worker(s, [](const SnxWorker& w, Buffers& b) { w.slice32(b.out(), b.w(), 0, 98304, bytes / 4, 1); });
}
// Volume 0.7 with the right channel at 0.7.
void BM_voice_add_worker(benchmark::State& s) {
    worker(s, [](const SnxWorker& w, Buffers& b) { w.voice_add(b.out(), b.in(), 45875, 45875, 1, bytes); });
}

}  // namespace

BENCHMARK(BM_memcpy);
BENCHMARK(BM_COPY);
BENCHMARK(BM_MIX16);
BENCHMARK(BM_ZERO);
BENCHMARK(BM_SCALE16);
BENCHMARK(BM_PAN16);
BENCHMARK(BM_COPYRIGHT16);
BENCHMARK(BM_COPYRIGHT32);
BENCHMARK(BM_COPYSLICERIGHT16);
BENCHMARK(BM_COPYSLICERIGHT32);
BENCHMARK(BM_COPYSLICELEFT32);
BENCHMARK(BM_MOVERIGHT32);
BENCHMARK(BM_MOVESLICERIGHT32);
BENCHMARK(BM_COPYMP3FRAME);
BENCHMARK(BM_COPYSLICEMP3FRAME32);
BENCHMARK(BM_ZEROBUFFER);
BENCHMARK(BM_SCALEMP3FRAME_22_16);
// DenseRange includes both ends, so each worker benchmark runs with arguments 0, 1 and 2; a longer
// worker list needs a higher upper bound here.
BENCHMARK(BM_copy_worker)->DenseRange(0, 2);
BENCHMARK(BM_mix16_worker)->DenseRange(0, 2);
BENCHMARK(BM_scale16_worker)->DenseRange(0, 2);
BENCHMARK(BM_pan16_worker)->DenseRange(0, 2);
BENCHMARK(BM_reverse16_worker)->DenseRange(0, 2);
BENCHMARK(BM_reverse32_worker)->DenseRange(0, 2);
BENCHMARK(BM_slice32_worker)->DenseRange(0, 2);
BENCHMARK(BM_voice_add_worker)->DenseRange(0, 2);
