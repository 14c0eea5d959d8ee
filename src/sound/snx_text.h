// SPDX-License-Identifier: Zlib
// Texts handed out through the exported interface.
#pragma once

#include <cstddef>

// An engine-owned, thread-local copy of a text, valid until the next call of
// the same accessor on this thread.
const char* snx_text_copy(int slot, const char* text, size_t max_len);
