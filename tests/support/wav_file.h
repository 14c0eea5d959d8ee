// SPDX-License-Identifier: Zlib
// Builds RIFF/WAVE files byte by byte for the loader tests, including broken
// ones: every field can be overridden and chunks placed anywhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace wav {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void put16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void tag(Bytes& b, const char* t) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(t[i]));
}
inline void append(Bytes& b, const Bytes& more) {
    for (uint8_t x : more) b.push_back(x);
}

struct Header {
    int16_t channels = 2;
    int32_t rate = 44100;
    int16_t bits = 16;
    int32_t block_align = -1;  // -1: channels * bits / 8
    int16_t format = 1;
    int32_t fmt_size = 16;
    int32_t data_size = -1;   // -1: the real size
    Bytes before_fmt;         // an extra chunk (or stray bytes) before "fmt "
    Bytes between;            // bytes between the format chunk and "data"
};

// 16-bit samples (interleaved when stereo) or, with bits 8, their low bytes.
inline Bytes make(const Header& s, const std::vector<int16_t>& samples) {
    Bytes data;
    for (int16_t v : samples) {
        if (s.bits == 8)
            data.push_back(static_cast<uint8_t>(v));
        else
            put16(data, static_cast<uint16_t>(v));
    }
    Bytes b;
    tag(b, "RIFF");
    put32(b, 0);
    tag(b, "WAVE");
    append(b, s.before_fmt);
    tag(b, "fmt ");
    put32(b, static_cast<uint32_t>(s.fmt_size));
    put16(b, static_cast<uint16_t>(s.format));
    put16(b, static_cast<uint16_t>(s.channels));
    put32(b, static_cast<uint32_t>(s.rate));
    const int32_t align = s.block_align >= 0 ? s.block_align : s.channels * s.bits / 8;
    put32(b, static_cast<uint32_t>(s.rate * align));
    put16(b, static_cast<uint16_t>(align));
    put16(b, static_cast<uint16_t>(s.bits));
    append(b, s.between);
    tag(b, "data");
    put32(b, static_cast<uint32_t>(s.data_size != -1 ? s.data_size : static_cast<int32_t>(data.size())));
    append(b, data);
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    return b;
}

inline std::string write(const std::string& name, const Bytes& b) {
    const std::string path = "wavtest_" + name + ".wav";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);  // an empty vector's data() may be null
        std::fclose(f);
    }
    return path;
}

}  // namespace wav
