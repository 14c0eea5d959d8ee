// SPDX-License-Identifier: Zlib
// An Ogg input whose last page may be cut short (a file cut off while it
// was written or sent). libogg hands out whole, checked pages only, and an
// encoder may put a second of sound in one page: so the cut page is
// replaced by the packets it holds whole, and the Ogg libraries read the
// input up to where that page starts (`cut`), then the shortened page
// (`tail`).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "snx_decoder.h"

struct SnxOggCutInput {
    SnxInput* input = nullptr;
    int64_t cut = 0;  // bytes of the input read as they stand
    int64_t at = 0;   // the reading position in input-then-tail
    std::vector<uint8_t> tail;
};

// Sets `c` up on `input`; true when its last page was cut short and has
// been shortened (its end position then counts packets that are lost, so
// the stream's length is not known). The input is left at its start.
bool snx_ogg_cut_open(SnxOggCutInput* c, SnxInput* input);
// Up to `n` bytes into `out` from the reading position: the bytes read.
size_t snx_ogg_cut_read(SnxOggCutInput* c, void* out, size_t n);
// Moves the reading position (whence: SEEK_SET, SEEK_CUR, SEEK_END); false
// outside the stream.
bool snx_ogg_cut_seek(SnxOggCutInput* c, int64_t offset, int whence);
