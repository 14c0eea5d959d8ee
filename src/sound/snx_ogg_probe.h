// SPDX-License-Identifier: Zlib
// The first packet of an Ogg file: what its first page carries, for telling
// Vorbis, Opus and Ogg FLAC apart by content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Whether `head` is an Ogg page whose first packet starts with `magic`.
inline bool snx_ogg_first_packet_is(const uint8_t* head, size_t n, const char* magic, size_t magic_bytes) {
    if (n < 27 || std::memcmp(head, "OggS", 4) != 0) return false;
    const size_t packet = 27 + size_t{head[26]};
    return n >= packet + magic_bytes && std::memcmp(head + packet, magic, magic_bytes) == 0;
}
