// SPDX-License-Identifier: Zlib
// SNX_LOAD_WAVMEMORY and SNX_LOAD_MP3MEMORY against the file loaders: the
// same bytes give the same wave or the same refusal, and the memory loaders'
// own arguments are refused with a text.
#include <cstring>
#include <string>
#include <vector>

#include "mp3_support.h"
#include "sound/snx.h"
#include "support/wav_file.h"

namespace {

using namespace mp3test;
using Bytes = std::vector<uint8_t>;

struct Device {
    int32_t rate, channels;
};
// The 22050 Hz mono WAV case below has the second device's rate and channels and differs from the
// other two in both.
const Device kDevices[] = {{44100, 2}, {22050, 1}, {48000, 2}};

// One load's outcome: the wave's samples, or the refusal's reason.
struct Outcome {
    bool loaded = false;
    std::vector<int16_t> samples;
    std::string why;
};

// Call this directly after the loader, as a refusal's reason is read from SNX_GET_LASTERROR and
// later calls replace it. The samples are copied out before the wave is destroyed, so no loaded
// wave is left behind.
Outcome take(int32_t ok, int32_t wave) {
    Outcome o;
    o.loaded = ok == 1;
    if (o.loaded) {
        EXPECT_GE(wave, 0);
        o.samples = wave_samples(wave);
        SNX_DESTROY_WAVE(&wave);
    } else {
        // A refusal has to store -1 in the caller's handle. The callers start it at 7, so one left
        // untouched fails here.
        EXPECT_EQ(wave, -1);
        o.why = SNX_GET_LASTERROR();
        EXPECT_FALSE(o.why.empty());
    }
    return o;
}

// The reason without what names the source ("<file>: " or "WAV in memory: ").
std::string reason(const std::string& text, const std::string& prefix) {
    // Text without the prefix comes back in parentheses, so a reason that fails to name its source
    // cannot equal one that does: "WAV in memory: x" gives "x", plain "x" gives "(x)". A loaded
    // wave's empty text becomes "()" for both loaders and still compares equal.
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : "(" + text + ")";
}

Bytes read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Outcome wav_from_file(const Bytes& bytes) {
    const std::string path = wav::write("memory_case", bytes);
    int32_t w = 7;
    const int32_t ok = SNX_LOAD_WAVFILE(path.c_str(), &w);
    Outcome o = take(ok, w);
    std::remove(path.c_str());
    o.why = reason(o.why, path + ": ");
    return o;
}

Outcome wav_from_memory(const Bytes& bytes) {
    int32_t w = 7;
    // For an empty vector data() may be null, so this call can reach the loader with NULL and size
    // 0.
    const int32_t ok = SNX_LOAD_WAVMEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &w);
    Outcome o = take(ok, w);
    o.why = reason(o.why, "WAV in memory: ");
    return o;
}

void expect_same(const Outcome& file, const Outcome& memory) {
    EXPECT_EQ(memory.loaded, file.loaded);
    EXPECT_EQ(memory.samples, file.samples);
    EXPECT_EQ(memory.why, file.why);
}

// WAV files of every layout the loader reads and of the ways it refuses,
// the file loader's result being what the memory loader must give.
TEST(MemoryLoad, WavMemoryGivesTheWaveOrRefusalOfTheFile) {
    std::vector<int16_t> tone(600);
    // The factor is odd, so the 600 values all differ and a shifted or swapped sample shows.
    // Sample 1 is 7919 - 32768 = -24849; the subtraction wraps in size_t, but the cast keeps the
    // low 16 bits.
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    auto make = [&](auto change) {
        wav::Header h;
        change(h);
        return wav::make(h, tone);
    };
    wav::Bytes no_riff = wav::make({}, tone);
    no_riff[0] = 'X';
    wav::Bytes cut_in_frame = wav::make({}, tone);
    // The 600 samples are 1200 bytes, or 300 stereo frames; without the last 3 bytes, 299 frames
    // and one stray byte remain.
    cut_in_frame.resize(cut_in_frame.size() - 3);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // No case says whether it should load, because the file loader decides that. The JUNK chunk
    // has one data byte and no padding byte, so after the 12-byte RIFF header the next chunk
    // starts at offset 12 + 9 = 21.
    const Case cases[] = {
        {"16-bit stereo", wav::make({}, tone)},
        {"8-bit mono at 22050 Hz", make([](wav::Header& h) { h.bits = 8, h.channels = 1, h.rate = 22050; })},
        {"16-bit mono at 96000 Hz", make([](wav::Header& h) { h.channels = 1, h.rate = 96000; })},
        {"8-bit stereo at 11025 Hz", make([](wav::Header& h) { h.bits = 8, h.rate = 11025; })},
        {"a gibibyte claimed", make([](wav::Header& h) { h.data_size = 0x40000000; })},
        {"cut inside a frame", cut_in_frame},
        {"format chunk after a chunk at an odd offset", make([](wav::Header& h) { h.before_fmt = {'J', 'U', 'N', 'K', 1, 0, 0, 0, 9}; })},
        {"empty", {}},
        {"no RIFF", no_riff},
        {"44 bytes", wav::make({}, {})},
        {"not PCM", make([](wav::Header& h) { h.format = 3; })},
        {"six channels", make([](wav::Header& h) { h.channels = 6; })},
        {"zero block_align", make([](wav::Header& h) { h.block_align = 0; })},
        {"converted size beyond 32 bits", make([](wav::Header& h) { h.rate = 1; })},
    };
    for (const Device d : kDevices) {
        Engine engine(d.rate, d.channels, 512);
        ASSERT_TRUE(engine.ok);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(d.rate) + "/" + std::to_string(d.channels));
            expect_same(wav_from_file(c.bytes), wav_from_memory(c.bytes));
        }
        // A buffer cut at every length: the header's fields, the tags and
        // the samples each end early somewhere.
        const Bytes whole = make([](wav::Header& h) { h.before_fmt = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 1, 2}; });
        // The LIST chunk adds 8 + 2 bytes to the 44-byte header, so samples start at byte 54.
        // Lengths up to 54 hold no sample; 120 holds 66 sample bytes, which is 16 stereo frames
        // and half of another.
        for (size_t n = 0; n <= 120; ++n) {
            SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
            const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
            expect_same(wav_from_file(cut), wav_from_memory(cut));
        }
    }
}

Outcome mp3_from_file(const std::string& path) {
    int32_t w = 7;
    const int32_t ok = SNX_LOAD_MP3FILE(path.c_str(), &w, nullptr);
    // Unlike in the WAV helpers, the reason keeps its source name: the MP3 test compares only the
    // result and the samples, while take still requires some reason.
    return take(ok, w);
}

Outcome mp3_from_memory(const Bytes& bytes) {
    int32_t w = 7;
    const int32_t ok = SNX_LOAD_MP3MEMORY(bytes.data(), static_cast<int32_t>(bytes.size()), &w);
    return take(ok, w);
}

// Every MP3 fixture and cut-off starts of one: the wave SNX_LOAD_MP3FILE
// gives, made without a temporary file.
TEST(MemoryLoad, Mp3MemoryGivesTheWaveOfTheFile) {
    const char* const files[] = {"s44.mp3",   "m22.mp3",       "s48.mp3",   "m8.mp3",         "change.mp3",
                                 "empty.mp3", "truncated.mp3", "random.mp3", "wav_renamed.mp3"};
    const Bytes s44 = read_all(fixture("s44.mp3"));
    ASSERT_GT(s44.size(), 5000u);
    // Damaged inputs where the block in memory once parted from the file:
    // a free-format frame whose following header starts in the input's last
    // bytes (found only with the guard after the end).
    struct Damaged {
        const char* what;
        Bytes bytes;
    };
    Bytes free_format = {0xA8};
    free_format.insert(free_format.end(), 46, 0xFF);
    free_format.insert(free_format.end(), 58, 0x00);
    free_format.insert(free_format.end(), 22, 0xFF);
    const char kFrameScraps[] =
        "\xff\xff\xff\x0b\x91\xff\x5a\x9a\x1a\x24\xff\xe3\x28\xc4\x0e\x1a\xb8\x7e\x34\xf5\xdf\x00\x00\x00"
        "\x24\x64\x09\xd3\x02\x40\x08\x13\x03\xe0\x13\x13\x03\x20\x01\xf3\x00\xf0\x15\x53\x0b\x98\x3c\x73"
        "\x0e\x70\x4f\x53\x59\x41\x9c\xb3\x26\xbc\x0d\x63\x08\x30\x15\x73\x03\x2f\x70\x72\x6f\x63\x2f\x73"
        "\x65\x6c\x66\x2f\x66\x64\x2f\x34\x00\x04\x02\xa0\x80\x09\x99\x32\xfb\x3b\xfe\xfe\xb7\x6e\xd9\xfe"
        "\x9d\x3d\x17\x7f\xe8\x7f\xfe\x8b\xfa\x3f\xfd\xbf\xff\xfa\x7a\xf6\x79\xf8\xeb\x99\xfe\xab\x39\xa1"
        "\x5c\x3e\x40\x11\x68\x0f\xc8\xd0\x2f\x70\x0f\x6a\xc3\x01\x3c\x0c\x23\x00\x04\x1d\xb3\x03\x80\x6d"
        "\x43\x39\x37\x90\x63\x0e\x80\x42\x83\x02\xff\xe3\x28\xc4\x26\x13\xd8\x7e\x28\x00\xa7\xf6\x40\xdc"
        "\x17\xf3\x52\xc6\xff\xaa\xaa\xaa\x44\x32\x41\x60\x52\x18\xd0\xa3\x1f\x4f\xbb\xff\x4f\xfd\x9f\xef"
        "\xfd\xba\x7f\xff\x6f\xff\x67\x67\xfb\x3e\xff\xfa\x3f\xaf\x0e\xff\xff\xff\xfd\xeb\xff\xf5\x96\x36"
        "\xa1\xd4\x13\x03\x6a\x0e\x20\xe4\xfe\xff\xff\xff\xf8\x40\x6d\x95\x2e\xab\xc6\x57\x4d\xd0\x28\x5c"
        "\xd0\xdb\xac\xbd\xd2\x52\x24\x45\x53\x53\xee\x43\xdf\x3c\x3d\x96\x26\xfa\x14\xad\xc9\x11\xb5\x11"
        "\x00\x00\xeb\xb2\xce\x61\xea\xf1\x82\xbc\x44\x7b\x6b\x1f\x03\x00\x30\x61\x00\x00\xfe\xaa\xaa\xaa"
        "\xaa\xaa\xff\xff\xff\xff\xff\xaa\xaa\xaa";
    const Damaged damaged[] = {
        {"a free-format frame, the next header in the last bytes", free_format},
        {"frame scraps ending in sync bytes", Bytes(kFrameScraps, kFrameScraps + sizeof kFrameScraps - 1)},
    };
    for (const Device d : kDevices) {
        Engine engine(d.rate, d.channels, 512);
        ASSERT_TRUE(engine.ok);
        auto check = [&](const std::string& path, const Bytes& bytes) {
            const Outcome file = mp3_from_file(path);
            const int32_t counter = snx_temp_counter();
            const std::string folder = snx_temp_folder();
            const Outcome memory = mp3_from_memory(bytes);
            EXPECT_EQ(memory.loaded, file.loaded);
            EXPECT_EQ(memory.samples, file.samples);
            EXPECT_EQ(snx_temp_counter(), counter) << "no temporary name is taken";
            EXPECT_TRUE(folder.empty() || mp3test::holds_only_its_lock(folder));
        };
        for (const char* f : files) {
            SCOPED_TRACE(std::string(f) + " on " + std::to_string(d.rate) + "/" + std::to_string(d.channels));
            check(fixture(f), read_all(fixture(f)));
        }
        for (const size_t n : {size_t{1}, size_t{4}, size_t{200}, size_t{417}, size_t{418}, size_t{1000}, s44.size() - 1}) {
            SCOPED_TRACE("s44.mp3 cut to " + std::to_string(n) + " bytes");
            const Bytes cut(s44.begin(), s44.begin() + static_cast<long>(n));
            const std::string path = (enter_private_dir() / "cut.mp3").string();
            std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(cut.data()), static_cast<long>(n));
            check(path, cut);
            std::remove(path.c_str());
        }
        for (const Damaged& m : damaged) {
            SCOPED_TRACE(std::string(m.what) + " on " + std::to_string(d.rate) + "/" + std::to_string(d.channels));
            const std::string path = (enter_private_dir() / "damaged.mp3").string();
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(m.bytes.data()), static_cast<long>(m.bytes.size()));
            check(path, m.bytes);
            std::remove(path.c_str());
        }
    }
}

// A file is read a mebibyte at a time: a free-format frame (its length
// found from where the next header starts) whose next header lies just
// before or after such a refill loads as the block in memory loads it.
TEST(MemoryLoad, Mp3FileRefillsKeepAFreeFormatFrame) {
    Engine engine(44100, 2, 512);
    ASSERT_TRUE(engine.ok);
    const Bytes free_format = read_all(fixture("free.mp3"));
    ASSERT_GT(free_format.size(), 4u);
    ASSERT_EQ(free_format[2] & 0xF0, 0);  // no bit rate in its header
    size_t frame = 4;  // the first frame's length: up to the next header
    while (frame + 1 < free_format.size() && !(free_format[frame] == 0xFF && (free_format[frame + 1] & 0xE0) == 0xE0))
        ++frame;
    constexpr size_t kRefill = size_t{1} << 20;
    // Zeros before it put its next header from 12 bytes before the first
    // refill to 4 after it.
    for (size_t before = kRefill - frame - 12; before <= kRefill - frame + 4; ++before) {
        SCOPED_TRACE("next header at " + std::to_string(before + frame) + " bytes");
        Bytes bytes(before, 0);
        bytes.insert(bytes.end(), free_format.begin(), free_format.end());
        const std::string path = (enter_private_dir() / "free.mp3").string();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        const Outcome file = mp3_from_file(path), memory = mp3_from_memory(bytes);
        std::remove(path.c_str());
        ASSERT_EQ(file.loaded, 1);
        EXPECT_EQ(memory.loaded, 1);
        EXPECT_EQ(memory.samples.size(), file.samples.size());
        EXPECT_TRUE(memory.samples == file.samples);
    }
}

// The memory loaders' own arguments, each refused with a text that says so;
// a later good load works.
TEST(MemoryLoad, ArgumentsAreRefusedWithAText) {
    using Loader = int32_t (*)(const void*, int32_t, int32_t*);
    struct Entry {
        const char* name;
        Loader load;
        Bytes good;
    };
    Bytes wav_bytes = wav::make({}, std::vector<int16_t>(64, 1000));
    const Entry entries[] = {{"SNX_LOAD_WAVMEMORY", SNX_LOAD_WAVMEMORY, wav_bytes},
                             {"SNX_LOAD_MP3MEMORY", SNX_LOAD_MP3MEMORY, read_all(fixture("s44.mp3"))}};
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        {
            // Before SNX_INIT.
            int32_t w = 5;
            // Good bytes leave the missing SNX_INIT as the only ground for refusal. The engine
            // below lives for one turn of the loop, so the second loader must find the library
            // uninitialised too.
            EXPECT_EQ(e.load(e.good.data(), static_cast<int32_t>(e.good.size()), &w), 0);
            EXPECT_EQ(w, -1);
            EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("not initialised"), std::string::npos);
        }
        Engine engine(44100, 2, 512);
        ASSERT_TRUE(engine.ok);
        struct Case {
            const char* name;
            const void* data;
            int32_t size;
            const char* says;  // a part of the text
        };
        const uint8_t one = 0;
        // NULL is reported as such only when bytes are claimed; with size 0 it gets the "in
        // memory" kind of text that an empty buffer gets. INT32_MIN has no positive counterpart in
        // 32 bits, so negating it would not give a usable size.
        const Case cases[] = {
            {"negative size", e.good.data(), -1, "negative"},
            {"most negative size", e.good.data(), INT32_MIN, "negative"},
            {"NULL data with bytes", nullptr, 100, "NULL"},
            {"NULL data, no bytes", nullptr, 0, "in memory"},
            {"no bytes", &one, 0, "in memory"},
            {"one byte", &one, 1, "in memory"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            int32_t w = 5;
            EXPECT_EQ(e.load(c.data, c.size, &w), 0);
            EXPECT_EQ(w, -1);
            EXPECT_NE(std::string(SNX_GET_LASTERROR()).find(c.says), std::string::npos) << SNX_GET_LASTERROR();
        }
        // Even good bytes are refused when there is nowhere to store the handle.
        EXPECT_EQ(e.load(e.good.data(), static_cast<int32_t>(e.good.size()), nullptr), 0);
        EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("wave is NULL"), std::string::npos);
        int32_t w = -1;
        ASSERT_EQ(e.load(e.good.data(), static_cast<int32_t>(e.good.size()), &w), 1);
        // The last refusal left its "wave is NULL" text, so an empty one shows that the good load
        // cleared it.
        EXPECT_STREQ(SNX_GET_LASTERROR(), "");
        EXPECT_EQ(SNX_DESTROY_WAVE(&w), 1);
    }
}

}  // namespace
