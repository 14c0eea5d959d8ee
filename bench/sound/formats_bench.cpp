// SPDX-License-Identifier: Zlib
// SNX_LOAD_MEMORY of 10 s of each format against the plain library's own
// decode of the same bytes to 16-bit samples in memory: the wave's cost on
// top of decoding. The device runs at the file's rate (Opus: 48000 Hz), so
// the load converts no rate.
#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>
#include <mad.h>
#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sound/snx_decoder.h"
#include "tests/support/mad_frames.h"
#include "tests/support/mp3_engine.h"

namespace {

using Bytes = std::vector<unsigned char>;
// Fixes the scale of every x_realtime figure, so each fixture must last this long. The decode
// buffers below are sized for 11 s, one second more.
constexpr double kFileSeconds = 10.0;

Bytes read_all(const char* name) {
    // A file that cannot be opened yields an empty vector instead of an error, which load tests
    // for before it starts timing.
    std::ifstream in(std::string(FORMAT_FIXTURE_DIR "/") + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void realtime(benchmark::State& state) {
    // kIsRate divides the total by the measured time, giving seconds of audio per second of work:
    // a 10 s file decoded in 20 ms reports 500.
    state.counters["x_realtime"] = benchmark::Counter(kFileSeconds * state.iterations(), benchmark::Counter::kIsRate);
}

// SNX_LOAD_MEMORY of `name` on a device at `rate`, stereo.
void load(benchmark::State& state, const char* name, int32_t rate) {
    const Bytes data = read_all(name);
    // Built ahead of the loop, so starting the engine is not part of the measured time.
    mp3test::Engine e(rate, 2, 2048);
    if (!e.ok || data.empty()) return state.SkipWithError("no engine or no file");
    for (auto _ : state) {
        int32_t wave = -1;
        if (SNX_LOAD_MEMORY(data.data(), static_cast<int32_t>(data.size()), &wave) != 1)
            return state.SkipWithError(SNX_GET_LASTERROR());
        // Runs inside the timed loop, so the figure covers freeing the wave as well as loading it,
        // and waves do not pile up over the iterations.
        SNX_DESTROY_WAVE(&wave);
    }
    realtime(state);
}

// ------------------------------------------------------------- Vorbis
struct Memory {
    // Borrowed: the bytes must outlive the reader. The position stays within 0 and the size, which
    // keeps the unsigned subtraction in the read callbacks from wrapping.
    const Bytes* bytes;
    size_t at = 0;
};
size_t vorbis_read(void* out, size_t size, size_t count, void* source) {
    auto* m = static_cast<Memory*>(source);
    const size_t n = std::min(size * count, m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    // Follows fread in returning whole items rather than bytes. At the end of the data n is 0,
    // which vorbisfile takes as end of file; the test avoids dividing by a zero item size.
    return size ? n / size : 0;
}
int vorbis_seek(void* source, ogg_int64_t offset, int whence) {
    auto* m = static_cast<Memory*>(source);
    const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(m->at)
                                                                      : static_cast<int64_t>(m->bytes->size());
    // Clamping upholds the position's range. With 1000 bytes, SEEK_END and -100 lands on 900,
    // while SEEK_SET and 1200 stops at 1000 and still reports success.
    m->at = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(m->bytes->size())));
    return 0;
}
// vorbisfile learns the length of the stream by seeking to the end and asking for the position
// here.
long vorbis_tell(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

void BM_VorbisLibraryDecode(benchmark::State& state) {
    const Bytes data = read_all("long.ogg");
    std::vector<char> pcm(44100 * 4 * 11);
    for (auto _ : state) {
        Memory m{&data};
        OggVorbis_File f;
        // The null close callback leaves the source with the caller, as m is a local that needs no
        // closing.
        if (ov_open_callbacks(&m, &f, nullptr, 0, ov_callbacks{vorbis_read, vorbis_seek, nullptr, vorbis_tell}) != 0)
            return state.SkipWithError("not Vorbis");
        size_t at = 0;
        int link = 0;
        // ov_read may return fewer bytes than asked for, so each call appends at the running
        // offset; zero (the end) or a negative error code ends the loop. The arguments 0, 2, 1 ask
        // for little-endian, 16-bit, signed samples.
        for (long got; (got = ov_read(&f, pcm.data() + at, static_cast<int>(pcm.size() - at), 0, 2, 1, &link)) > 0;)
            at += static_cast<size_t>(got);
        ov_clear(&f);
        benchmark::DoNotOptimize(pcm.data());
    }
    realtime(state);
}
BENCHMARK(BM_VorbisLibraryDecode)->Unit(benchmark::kMillisecond);
void BM_VorbisLoadMemory(benchmark::State& state) { load(state, "long.ogg", 44100); }
BENCHMARK(BM_VorbisLoadMemory)->Unit(benchmark::kMillisecond);

// --------------------------------------------------------------- Opus
void BM_OpusLibraryDecode(benchmark::State& state) {
    const Bytes data = read_all("long.opus");
    std::vector<opus_int16> pcm(48000 * 2 * 11);
    for (auto _ : state) {
        OggOpusFile* f = op_open_memory(data.data(), data.size(), nullptr);
        if (!f) return state.SkipWithError("not Opus");
        // opusfile dithers 16-bit output by default; switching it off keeps that work out of the
        // decoding time.
        op_set_dither_enabled(f, 0);
        size_t at = 0;
        // The capacity is passed in single samples but the result counts samples per channel,
        // hence the doubling: 960 returned moves the offset by 1920.
        for (int got; (got = op_read_stereo(f, pcm.data() + at, static_cast<int>(pcm.size() - at))) > 0;)
            at += static_cast<size_t>(got) * 2;
        op_free(f);
        benchmark::DoNotOptimize(pcm.data());
    }
    realtime(state);
}
BENCHMARK(BM_OpusLibraryDecode)->Unit(benchmark::kMillisecond);
void BM_OpusLoadMemory(benchmark::State& state) { load(state, "long.opus", 48000); }
BENCHMARK(BM_OpusLoadMemory)->Unit(benchmark::kMillisecond);

// --------------------------------------------------------------- FLAC
struct FlacRun {
    Memory in;
    std::vector<int16_t>* pcm;
};
// n carries the room in the decoder's buffer on entry and must hold the bytes delivered on return.
FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte out[], size_t* n, void* data) {
    auto* r = static_cast<FlacRun*>(data);
    *n = std::min(*n, r->in.bytes->size() - r->in.at);
    std::memcpy(out, r->in.bytes->data() + r->in.at, *n);
    r->in.at += *n;
    return *n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* data) {
    auto* r = static_cast<FlacRun*>(data);
    // libFLAC hands over one array per channel; this order interleaves them, left before right for
    // each stereo frame.
    for (uint32_t i = 0; i < frame->header.blocksize; ++i)
        for (uint32_t c = 0; c < frame->header.channels; ++c) r->pcm->push_back(static_cast<int16_t>(buffer[c][i]));
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
// Does nothing, but libFLAC refuses to initialise a decoder without an error callback.
void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_FlacLibraryDecode(benchmark::State& state) {
    const Bytes data = read_all("long.flac");
    std::vector<int16_t> pcm;
    pcm.reserve(44100 * 2 * 11);
    for (auto _ : state) {
        // Keeps the reserved capacity, so the appends in flac_write do not allocate while the
        // decoded audio stays within 11 s of stereo.
        pcm.clear();
        FlacRun run{{&data}, &pcm};
        FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
        // The four null callbacks are seek, tell, length and end of file, which a single pass from
        // front to back can do without.
        FLAC__stream_decoder_init_stream(d, flac_read, nullptr, nullptr, nullptr, nullptr, flac_write, nullptr,
                                         flac_error, &run);
        FLAC__stream_decoder_process_until_end_of_stream(d);
        FLAC__stream_decoder_delete(d);
        benchmark::DoNotOptimize(pcm.data());
    }
    realtime(state);
}
BENCHMARK(BM_FlacLibraryDecode)->Unit(benchmark::kMillisecond);
void BM_FlacLoadMemory(benchmark::State& state) { load(state, "long.flac", 44100); }
BENCHMARK(BM_FlacLoadMemory)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- MP3

void BM_Mp3LibraryDecode(benchmark::State& state) {
    Bytes data = read_all("long.mp3");
    // libmad may read beyond a frame's last byte, and without these zero bytes it would not decode
    // the final frame.
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    std::vector<int16_t> pcm(44100 * 2 * 11);
    for (auto _ : state) {
        size_t at = 0;
        support::mad_decode_frames(data, [&](const mad_pcm& p) {
            // Testing for two free places keeps both writes inside the buffer; samples beyond 11 s
            // are dropped. Channel 1 is read unconditionally, so the input has to be stereo.
            for (int i = 0; i < p.length && at + 2 <= pcm.size(); ++i) {
                pcm[at++] = support::mad_to16(p.samples[0][i]);
                pcm[at++] = support::mad_to16(p.samples[1][i]);
            }
        });
        benchmark::DoNotOptimize(pcm.data());
    }
    realtime(state);
}
BENCHMARK(BM_Mp3LibraryDecode)->Unit(benchmark::kMillisecond);
void BM_Mp3LoadMemory(benchmark::State& state) { load(state, "long.mp3", 44100); }
BENCHMARK(BM_Mp3LoadMemory)->Unit(benchmark::kMillisecond);

}  // namespace
