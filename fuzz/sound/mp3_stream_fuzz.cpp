// SPDX-License-Identifier: Zlib
// The stream's decoder thread and ring on arbitrary bytes: the stream plays
// what decodes and drains, or is ended; never a crash or a hang. The device
// runs at 8000 Hz with 2048-frame buffers: an input's few frames then fit
// into the ring at once, so that the decoder rarely waits for the mixer and
// an input costs few hand-overs between the threads. Half the inputs (picked
// by their bytes) are written after up to 8 KiB of zero bytes, which the
// decoder skips quickly: their frames then cross the decoder's 8 KiB reads,
// and the undecoded rest of a read is carried into the next.
#include <cstdlib>
#include <thread>

#include "mp3_fuzz_support.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string input = mp3fuzz::private_file("stream.mp3");
    mp3test::Engine& e = mp3fuzz::engine(8000, 2, 2048);
    if (size > mp3fuzz::kMaxInputBytes) size = mp3fuzz::kMaxInputBytes;
    const uint32_t h = mp3fuzz::input_hash(data, size);
    std::vector<uint8_t> file((h & 1) ? (h >> 1) % 8192 : 0, 0);
    file.insert(file.end(), data, data + size);
    if (!e.ok || !mp3fuzz::write_input(input, file.data(), file.size())) return 0;
    if (SNX_CREATE_MP3STREAM(input.c_str()) != 1) std::abort();
    if (SNX_PLAY_MP3STREAM(1.0f, 0.0f) != 1) std::abort();
    SnxStream& s = snx_engine.stream;
    const int32_t buffersize = snx_engine.work_buffersize.load();
    // Take buffers as a device would, until the decoder is done and the ring
    // holds less than a buffer.
    for (int i = 0; i < 1000000; ++i) {
        if (!s.active.load() || (!s.decoding.load() && s.ready_bytes.load() < buffersize)) break;
        const int32_t before = s.buffers_taken.load();
        e.pass();
        if (s.buffers_taken.load() == before) std::this_thread::yield();
    }
    if (s.ready_bytes.load() < 0 || s.ready_bytes.load() > s.ring_size) std::abort();
    SNX_END_MP3STREAM();
    // A stream that drained by itself leaves its finished decoder to the next
    // SNX_CREATE_MP3STREAM; joined here, the thread's blocks go within this
    // input, and libFuzzer's count of blocks made and freed per input stays
    // even (a difference makes it run its slow leak check).
    if (s.thread.joinable()) s.thread.join();
    return 0;
}
