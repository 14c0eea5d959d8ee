// SPDX-License-Identifier: Zlib
// A fake output plug-in inside the test process, reached through the
// dynamic-library layer with a fake symbol table: the engine loads, accepts
// and drives it exactly as it would a real library, and the test pumps the
// mixer by hand. This is the null back end every engine test runs on.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dynlib.h"
#include "sound/plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_plugin_host.h"

namespace fake {

// How the fake device behaves; reset before each test.
struct Device {
    int32_t isany = 1;
    int32_t init = 1;
    int32_t start = 1;
    int32_t stop = 1;
    int32_t force_channels = 0;  // non-zero: the device opens with this many channels
    int32_t force_rate = 0;
    int32_t force_buffersize = 0;
    std::string error = "fake error";
    Plugin* record = nullptr;
    Plugin isany_seen{};
    Plugin init_seen{};
    int isany_calls = 0, init_calls = 0, start_calls = 0, stop_calls = 0, exit_calls = 0;
    bool running = false;
};

inline Device device;

inline int32_t isany(Plugin* scratch) {
    ++device.isany_calls;
    device.isany_seen = *scratch;
    std::strcpy(scratch->name, "Fake output");  // written during PLUG_ISANY, must survive
    return device.isany;
}

inline int32_t init(Plugin* r) {
    ++device.init_calls;
    device.init_seen = *r;
    device.record = r;
    if (device.init != 1) return device.init;
    if (device.force_channels) r->channels = device.force_channels;
    if (device.force_rate) r->rate = device.force_rate;
    r->framesize = 2 * r->channels;
    r->buffersize = device.force_buffersize ? device.force_buffersize : r->frames * r->framesize;
    r->issigned = 1;
    std::strcpy(r->device, "Fake device");
    return 1;
}

inline int32_t start() {
    ++device.start_calls;
    device.running = device.start == 1;
    return device.start;
}

inline int32_t stop() {
    ++device.stop_calls;
    if (device.stop == 1) device.running = false;
    return device.stop;
}

inline int32_t exit_() {
    ++device.exit_calls;
    return 1;
}

inline const char* error() { return device.error.c_str(); }

// ---- the fake symbol table behind the dynamic-library layer ----

using Symbols = std::map<std::string, void*>;
inline std::map<std::string, Symbols> libraries;  // by file name
inline std::vector<std::string> opened;           // every open attempt, in order
inline int open_libraries = 0;

inline void* lib_open(const char* path) {
    opened.emplace_back(path);
    auto it = libraries.find(path);
    if (it == libraries.end()) return nullptr;
    ++open_libraries;
    return &it->second;
}

inline void* lib_symbol(void* lib, const char* name) {
    auto* symbols = static_cast<Symbols*>(lib);
    auto it = symbols->find(name);
    return it == symbols->end() ? nullptr : it->second;
}

inline void lib_close(void*) { --open_libraries; }

inline const DynlibOps ops = {lib_open, lib_symbol, lib_close};

// The six entry points under their plain names; `decorate` appends "@n".
inline Symbols entry_points(const std::map<std::string, std::string>& decorate = {}) {
    Symbols s = {{"PLUG_ISANY", reinterpret_cast<void*>(isany)}, {"PLUG_INIT", reinterpret_cast<void*>(init)},
                 {"PLUG_START", reinterpret_cast<void*>(start)}, {"PLUG_STOP", reinterpret_cast<void*>(stop)},
                 {"PLUG_EXIT", reinterpret_cast<void*>(exit_)},  {"PLUG_ERROR", reinterpret_cast<void*>(error)}};
    for (const auto& [name, suffix] : decorate) {
        void* address = s[name];
        s.erase(name);
        s[name + suffix] = address;
    }
    return s;
}

// Engine fixture: a fresh engine and the fake plug-in at "fake/plug-mm.so".
class Engine : public ::testing::Test {
protected:
    static constexpr const char* plug_dir = "fake/";
    void SetUp() override {
        snx_engine_reset();
        device = Device{};
        libraries.clear();
        opened.clear();
        open_libraries = 0;
        libraries[std::string(plug_dir) + SNX_PLUGIN_FILE] = entry_points();
        const DynlibOps* previous = dynlib_set_ops(&ops);
        if (!saved_) previous_ = previous, saved_ = true;
        SNX_SET_PLUGPATH(plug_dir);
    }
    void TearDown() override {
        snx_engine_reset();
        dynlib_set_ops(previous_);
    }

    // SNX_INIT with the game's request unless told otherwise.
    int32_t init_engine(int32_t rate = 44100, int32_t channels = 2, int32_t frames = 2048) {
        return SNX_INIT(rate, channels, 3, frames, -1);
    }

    // One mixing pass into a fresh device buffer of the opened size.
    std::vector<int16_t> pump(int32_t bytes = -1) {
        Plugin* r = device.record;
        EXPECT_NE(r, nullptr);
        if (!r) return {};
        const int32_t size = bytes < 0 ? r->buffersize : bytes;
        std::vector<int16_t> out(static_cast<size_t>(size + 1) / 2, 0x5A5A);
        r->buffer = out.data();
        const int32_t saved = r->buffersize;
        r->buffersize = size;
        r->fill(r);
        r->buffersize = saved;
        return out;
    }

    // The left channel of `passes` stereo passes, one after another.
    std::vector<int16_t> left(int passes) {
        std::vector<int16_t> out;
        for (int k = 0; k < passes; ++k) {
            const std::vector<int16_t> b = pump();
            for (size_t i = 0; i < b.size(); i += 2) out.push_back(b[i]);
        }
        return out;
    }

private:
    const DynlibOps* previous_ = nullptr;
    bool saved_ = false;
};

}  // namespace fake
