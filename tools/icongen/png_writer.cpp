// SPDX-License-Identifier: Zlib
// A small PNG encoder: 8-bit RGBA, one deflate block with the fixed codes
// and a plain LZ77 search (icons are mostly flat colour, which that packs
// well), with its own CRC-32 and Adler-32.
#include <algorithm>
#include <cstdio>

#include "icon.h"

namespace {

// Packs pixels into a PNG in layers: write_png lays out the raw rows, deflate compresses them
// through BitWriter, and chunk wraps each part with its length and checksum. Everything is
// gathered in byte vectors, and the file is opened only when the last chunk is done. crc32 fills
// its table on the first call and keeps it for later ones.
uint32_t crc32(const std::vector<unsigned char>& bytes, size_t from) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// High byte first, as PNG and the zlib checksum need, unlike the BMP writer's put32.
void put32(std::vector<unsigned char>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back((v >> shift) & 0xFF);
}

void chunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
    put32(out, uint32_t(data.size()));
    // Taken after the length, since the checksum covers the type and data only.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, crc32(out, start));
}

// Deflate's bit stream: values go in least significant bit first, Huffman
// codes most significant bit first.
struct BitWriter {
    std::vector<unsigned char>& out;
    uint32_t acc = 0;
    int count = 0;
    void bits(uint32_t v, int n) {
        // At most 7 bits wait here between calls and the longest value is 13 bits, so 32 are
        // ample. v must have no bits above n, or they would corrupt the values that follow.
        acc |= v << count;
        count += n;
        while (count >= 8) {
            out.push_back(acc & 0xFF);
            acc >>= 8;
            count -= 8;
        }
    }
    void code(uint32_t c, int n) {
        uint32_t r = 0;
        // Reverses the code so that bits() sends its top bit first: 110 goes in as 011.
        for (int i = 0; i < n; ++i) r |= ((c >> i) & 1) << (n - 1 - i);
        bits(r, n);
    }
    void flush() {
        if (count > 0) out.push_back(acc & 0xFF);
        acc = 0;
        count = 0;
    }
};

// The fixed literal/length code of deflate.
void symbol(BitWriter& w, int v) {
    // Literal 65 becomes 0x71 in 8 bits, the end mark 256 seven zero bits, and length symbol 285
    // becomes 0xC5 in 8 bits.
    if (v < 144) w.code(0x30 + v, 8);
    else if (v < 256) w.code(0x190 + v - 144, 9);
    else if (v < 280) w.code(v - 256, 7);
    else w.code(0xC0 + v - 280, 8);
}

constexpr int LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr int DIST_BASE[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                               193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr int DIST_EXTRA[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Sends the largest base that fits, then the rest as extra bits. Length 20 is symbol 269 (base 19)
// plus 1 in 2 bits; distance 100 is code 13 (base 97) plus 3 in 5 bits. Length must be at least 3
// and distance at least 1, or the searches run off the front of the tables.
void match(BitWriter& w, int length, int distance) {
    int l = 28;
    while (LENGTH_BASE[l] > length) --l;
    symbol(w, 257 + l);
    w.bits(uint32_t(length - LENGTH_BASE[l]), LENGTH_EXTRA[l]);
    int d = 29;
    while (DIST_BASE[d] > distance) --d;
    w.code(uint32_t(d), 5);
    w.bits(uint32_t(distance - DIST_BASE[d]), DIST_EXTRA[d]);
}

// One fixed-code block; matches found through a hash chain of 3-byte keys.
void deflate(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
    constexpr int WINDOW = 32768, MAX_LEN = 258, CHAIN = 32;
    BitWriter w{out};
    w.bits(1, 1);  // the last block
    w.bits(1, 2);  // fixed codes
    // head holds the newest position for each key and prev links it to the next older one; -1 ends
    // a chain.
    std::vector<int> head(1 << 15, -1), prev(in.size(), -1);
    // Different triples can share a key, so the search compares the bytes themselves. It reads up
    // to i + 2, which its callers check first.
    auto key = [&](size_t i) { return ((in[i] << 10) ^ (in[i + 1] << 5) ^ in[i + 2]) & 0x7FFF; };
    auto insert = [&](size_t i) {
        if (i + 2 >= in.size()) return;
        const int k = key(i);
        prev[i] = head[k];
        head[k] = int(i);
    };
    size_t i = 0;
    while (i < in.size()) {
        int best = 0, best_dist = 0;
        if (i + 2 < in.size()) {
            int tries = CHAIN;
            // Chains run from new to old, so the first position outside the window ends the
            // search.
            for (int j = head[key(i)]; j >= 0 && int(i) - j <= WINDOW && tries-- > 0; j = prev[size_t(j)]) {
                int n = 0;
                // A match may run on past i into its own output: in a run of equal bytes, distance
                // 1 can give the full 258.
                const int limit = int(std::min<size_t>(MAX_LEN, in.size() - i));
                while (n < limit && in[size_t(j) + n] == in[i + n]) ++n;
                // On equal lengths the nearer match stays, as its distance never needs more extra
                // bits.
                if (n > best) {
                    best = n;
                    best_dist = int(i) - j;
                    if (n == limit) break;
                }
            }
        }
        if (best >= 3) {
            match(w, best, best_dist);
            // Positions inside the match are added too, so later matches can start there.
            for (int n = 0; n < best; ++n) insert(i + n);
            i += size_t(best);
        } else {
            symbol(w, in[i]);
            insert(i);
            ++i;
        }
    }
    symbol(w, 256);
    w.flush();
}

}  // namespace

bool write_png(const std::string& path, const std::vector<uint32_t>& argb, int size) {
    std::vector<unsigned char> raw;  // filter byte 0, then RGBA, per row
    for (int y = 0; y < size; ++y) {
        raw.push_back(0);
        for (int x = 0; x < size; ++x) {
            const uint32_t p = argb[size_t(y) * size + x];
            raw.push_back((p >> 16) & 0xFF);
            raw.push_back((p >> 8) & 0xFF);
            raw.push_back(p & 0xFF);
            raw.push_back(p >> 24);
        }
    }
    // The zlib header: deflate with a 32 KB window. The pair must be a multiple of 31, and 0x7801
    // is 31 * 991.
    std::vector<unsigned char> z = {0x78, 0x01};
    deflate(raw, z);
    // Adler-32 runs over the uncompressed bytes, filter bytes included; taking the remainder at
    // each step keeps both sums small.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, b << 16 | a);

    std::vector<unsigned char> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> ihdr;
    put32(ihdr, uint32_t(size));
    put32(ihdr, uint32_t(size));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", z);
    chunk(out, "IEND", {});
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}
