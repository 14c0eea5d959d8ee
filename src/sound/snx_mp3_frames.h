// SPDX-License-Identifier: Zlib
// libmad's frames one at a time from a file read as it decodes, or from a
// block in memory copied once. Both give the frames libmad gives for the
// whole file in one buffer followed by its guard bytes.
#pragma once

#include <mad.h>

#include <cstdint>
#include <vector>

#include "snx_decoder.h"

struct SnxMp3Frames {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    SnxInput* input = nullptr;
    std::vector<unsigned char> buffer;  // file input, or the whole block in memory, with the guard
    bool started = false;    // the first bytes were handed to libmad
    bool at_end = false;     // the last bytes and the guard were
    bool need_input = true;
    int saved_sync = 0;      // libmad's sync state before the decode that ran out of bytes
    int64_t buffer_at = 0;   // the input's offset of buffer[0]
};

// Binds the decoder to `input`, read from its current position to its end.
void snx_mp3_frames_init(SnxMp3Frames* m, SnxInput* input);
// Decodes the next frame and synthesizes it into m->synth.pcm: 1, 0 at the
// end of the input, -1 when libmad gave up (a non-recoverable error).
// Recoverable errors skip the frame, as the loaders always did.
int snx_mp3_frames_next(SnxMp3Frames* m);
// Like snx_mp3_frames_next, but reads only the next frame's header into
// m->frame.header (no sound is decoded): a cheap scan of the frames.
int snx_mp3_frames_next_header(SnxMp3Frames* m);
// The input's offset of the frame last decoded (or scanned).
int64_t snx_mp3_frames_offset(const SnxMp3Frames* m);
void snx_mp3_frames_finish(SnxMp3Frames* m);
