// Shared pieces of the MP3 and stream tests: the fixtures, an engine on the
// device-less test plug-in, and an independent libmad reference decoder.
#pragma once

#include <gtest/gtest.h>
#include <mad.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mp3_reference.h"
#include "sound/snx_local.h"

namespace mp3test {

// Every test process works in a folder of its own, so that automatic
// temporary names of parallel test processes never meet.
inline std::filesystem::path enter_private_dir() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/snx_mp3_test_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        std::filesystem::current_path(made);
        static char to_remove[sizeof pattern];
        std::memcpy(to_remove, made, sizeof pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::current_path("/tmp", ec);
            std::filesystem::remove_all(to_remove, ec);
        });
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

inline std::vector<int16_t> wave_samples(int32_t handle) {
    const Wave& w = snx_engine.waves.at(static_cast<size_t>(handle));
    return std::vector<int16_t>(w.data, w.data + w.size / 2);
}

}  // namespace mp3test
