// SPDX-License-Identifier: Zlib
// A device-less output plug-in for the MP3 and stream tests. It accepts any
// request as asked. With MP3_PLUGIN_THREAD=1 in the environment PLUG_START
// runs a thread that calls the fill routine back to back (with a short pause),
// as a real device would; otherwise the test drives the fill routine itself.
// A request without a rate, channels or frames is refused.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/plugin.h"

namespace {

Plugin* g_record = nullptr;
std::vector<uint8_t> g_buffer;
std::thread g_thread;
std::atomic<bool> g_running{false};

void run() {
    while (g_running.load()) {
        g_record->buffer = g_buffer.data();
        g_record->fill(g_record);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace

extern "C" {

PLUG_API int32_t PLUG_ISANY(Plugin*) { return 1; }

PLUG_API int32_t PLUG_INIT(Plugin* record) {
    if (record->rate < 1 || record->channels < 1 || record->frames < 1) return 0;  // as a device would
    g_record = record;
    std::strcpy(record->name, "mp3 test plug-in");
    std::strcpy(record->device, "none");
    record->framesize = 2 * record->channels;
    record->buffersize = record->frames * record->framesize;
    record->issigned = 1;
    g_buffer.assign(static_cast<size_t>(record->buffersize), 0);
    return 1;
}

PLUG_API int32_t PLUG_START(void) {
    const char* threaded = std::getenv("MP3_PLUGIN_THREAD");
    if (threaded && std::strcmp(threaded, "1") == 0 && !g_running.exchange(true)) g_thread = std::thread(run);
    return 1;
}

PLUG_API int32_t PLUG_STOP(void) {
    if (g_running.exchange(false)) g_thread.join();
    return 1;
}

PLUG_API int32_t PLUG_EXIT(void) { return 1; }

PLUG_API const char* PLUG_ERROR(void) { return ""; }

}  // extern "C"
