// SPDX-License-Identifier: Zlib
// Texts cross the C interface as engine-owned copies.
#include <cstring>

#include "snx_text.h"

const char* snx_text_copy(int slot, const char* text, size_t max_len) {
    constexpr int slots = 8;
    thread_local char copies[slots][4096];
    char* out = copies[(slot % slots + slots) % slots];
    size_t len = 0;
    if (text) {
        const size_t limit = max_len < sizeof(copies[0]) - 1 ? max_len : sizeof(copies[0]) - 1;
        while (len < limit && text[len] != '\0') ++len;  // never past max_len: peers may not terminate
        std::memcpy(out, text, len);
    }
    out[len] = '\0';
    return out;
}
