// Shared pieces of the MP3 and stream tests: the fixtures, an engine on the
// device-less test plug-in, and an independent libmad reference decoder.
#pragma once

#include <gtest/gtest.h>
#include <mad.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/snx_local.h"

namespace mp3test {

inline std::string fixture(const char* name) { return std::string(MP3_FIXTURE_DIR "/") + name; }

// Every test process works in a folder of its own, so that automatic
// temporary names of parallel test processes never meet.
inline std::filesystem::path enter_private_dir() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/snx_mp3_test_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        std::filesystem::current_path(made);
        return std::filesystem::path(made);
    }();
    return dir;
}

inline std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(enter_private_dir()))
        if (e.path().filename().string().rfind("tmpfile", 0) == 0) names.push_back(e.path().filename().string());
    return names;
}

// The engine on the test plug-in; the test calls the fill routine itself.
struct Engine {
    Engine(int32_t rate, int32_t channels, int32_t frames) {
        enter_private_dir();
        SNX_SET_PLUGPATH(MP3_PLUGIN_DIR "/");
        ok = SNX_INIT(rate, channels, 3, frames, -1) == 1;
        buffer.assign(static_cast<size_t>(frames) * channels, 0);
    }
    ~Engine() { snx_engine_reset(); }

    // One mixing pass into `buffer`.
    void pass() {
        Plugin* p = snx_selected_plugin();
        p->buffer = buffer.data();
        snx_fill_buffer(p);
    }

    bool ok = false;
    std::vector<int16_t> buffer;
};

// c(x) of the frame converters: clamp to 28 fraction bits, then 16 bits.
inline int16_t to16(mad_fixed_t x) {
    if (x < -(1 << 28)) x = -(1 << 28);
    if (x > (1 << 28) - 1) x = (1 << 28) - 1;
    return static_cast<int16_t>(x >> 13);
}

struct RefFrame {
    int32_t rate;
    std::vector<int16_t> pcm;  // in the device's channel count
};

// Every frame of an MP3 file as libmad's low-level decoder gives it, in the
// device's channel layout (stereo to mono: a quarter of the sum).
inline std::vector<RefFrame> decode_reference(const std::string& path, int32_t device_channels) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    data.resize(data.size() + MAD_BUFFER_GUARD, 0);
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_synth_init(&synth);
    mad_stream_buffer(&stream, data.data(), data.size());
    std::vector<RefFrame> frames;
    for (;;) {
        if (mad_frame_decode(&frame, &stream) != 0) {
            if (MAD_RECOVERABLE(stream.error)) continue;
            break;
        }
        mad_synth_frame(&synth, &frame);
        const mad_pcm& p = synth.pcm;
        RefFrame f{static_cast<int32_t>(p.samplerate), {}};
        for (int i = 0; i < p.length; ++i) {
            const int16_t l = to16(p.samples[0][i]);
            const int16_t r = p.channels >= 2 ? to16(p.samples[1][i]) : l;
            if (device_channels == 1) {
                f.pcm.push_back(p.channels >= 2 ? static_cast<int16_t>((l + r) >> 2) : l);
            } else {
                f.pcm.push_back(l);
                f.pcm.push_back(r);
            }
        }
        frames.push_back(std::move(f));
    }
    mad_synth_finish(&synth);
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return frames;
}

inline std::vector<int16_t> wave_samples(int32_t handle) {
    const Wave& w = snx_engine.waves.at(static_cast<size_t>(handle));
    return std::vector<int16_t>(w.data, w.data + w.size / 2);
}

// Writes a 16-bit PCM WAV file.
inline void write_wav(const std::string& path, int32_t rate, int32_t channels, const std::vector<int16_t>& pcm) {
    auto le = [](std::ofstream& o, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) o.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::ofstream o(path, std::ios::binary);
    const uint32_t data = static_cast<uint32_t>(pcm.size() * 2);
    o.write("RIFF", 4);
    le(o, 36 + data, 4);
    o.write("WAVEfmt ", 8);
    le(o, 16, 4);
    le(o, 1, 2);
    le(o, static_cast<uint32_t>(channels), 2);
    le(o, static_cast<uint32_t>(rate), 4);
    le(o, static_cast<uint32_t>(rate * channels * 2), 4);
    le(o, static_cast<uint32_t>(channels * 2), 2);
    le(o, 16, 2);
    o.write("data", 4);
    le(o, data, 4);
    o.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(data));
}

}  // namespace mp3test
