// SPDX-License-Identifier: Zlib
#include "platform/media_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/mci_command.h"
#include "platform/midi_file.h"
#include "platform/midi_synth.h"
#include "platform/paths.h"

namespace {

constexpr off_t kMaxMidiBytes = 16 << 20;
constexpr int kExitWaitMs = 500;       // at process exit: never hold the exit up for long
constexpr int kShutdownWaitMs = 3000;  // an explicit shut-down waits for the SoundFont load

struct Device {
    uint32_t id = 0;
    std::string path;   // as written in the open command
    std::string alias;  // the path when no alias was given
    MidiData data;
    MidiInfo info;
};

struct Layer {
    std::mutex mutex;
    std::map<uint32_t, Device> devices;
    uint32_t next_id = 1;
    MidiSynth* synth = nullptr;
    float volume = 1.0f;

    ~Layer() {
        devices.clear();
        midi_synth_destroy(synth, kExitWaitMs);
    }
};

Layer& layer() {
    static Layer instance;
    return instance;
}

std::string env_or(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A SoundFont 2 file is a RIFF form of type "sfbk". Checked here so that a
// wrong file is refused at once, before any loader gets to complain about it.
bool looks_like_soundfont(const std::string& path) {
    if (!is_regular_file(path)) return false;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[12] = {};
    const bool ok = read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) &&
                    std::string_view(head, 4) == "RIFF" && std::string_view(head + 8, 4) == "sfbk";
    close(fd);
    return ok;
}

// Reads exactly the named file, refusing anything but a regular file; the
// descriptor is checked again after opening in case the path was swapped.
MciError read_midi(const std::string& path, std::vector<uint8_t>* out) {
    if (!is_regular_file(path)) return MCI_ERR_FILE_NOT_FOUND;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? MCI_ERR_FILE_NOT_FOUND : MCI_ERR_BAD_FILE;
    struct stat st;
    MciError result = MCI_OK;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) result = MCI_ERR_FILE_NOT_FOUND;
    else if (st.st_size > kMaxMidiBytes) result = MCI_ERR_BAD_FILE;
    if (result == MCI_OK) {
        out->resize(static_cast<size_t>(st.st_size));
        size_t done = 0;
        while (done < out->size()) {
            const ssize_t n = read(fd, out->data() + done, out->size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out->resize(done);  // a file that shrank underneath is judged as read
    }
    close(fd);
    return result;
}

std::vector<std::string> driver_setting() {
    std::vector<std::string> drivers;
    const std::string named = env_or("SKY_MIDI_DRIVER", "");
    if (!named.empty()) {
        size_t start = 0;
        while (start <= named.size()) {
            size_t comma = named.find(',', start);
            if (comma == std::string::npos) comma = named.size();
            if (comma > start) drivers.push_back(named.substr(start, comma - start));
            start = comma + 1;
        }
        return drivers;
    }
    if (env_or("SDL_AUDIODRIVER", "") == "dummy") return {"null"};
    // Without sound hardware the ALSA library prints its failure on stderr
    // itself, so it is only tried where there are devices to open.
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/snd", ec)) return {"pulseaudio", "alsa"};
    return {"pulseaudio"};
}

// The synthesizer is started by the first open that needs it.
MciError ensure_synth(Layer& l) {
    if (!l.synth) {
        MidiSynthConfig config;
        config.soundfont = default_soundfont();
        config.drivers = driver_setting();
        if (!looks_like_soundfont(config.soundfont)) {
            // Said once: every later open meets the same missing file.
            static bool said = false;
            if (!said)
                std::fprintf(stderr, "skydroppers: no music: %s is not a readable SoundFont (set SKY_SOUNDFONT)\n",
                             config.soundfont.c_str());
            said = true;
            return MCI_ERR_NO_SOUNDFONT;
        }
        config.on_failure = [](const std::string& why) {
            std::fprintf(stderr, "skydroppers: no music: %s\n", why.c_str());
        };
        l.synth = midi_synth_start(config);
        midi_synth_set_volume(l.synth, l.volume);
    }
    // The worker has said why, once, as it failed.
    if (midi_synth_status(l.synth) != MidiSynthStatus::failed) return MCI_OK;
    return MCI_ERR_NO_DEVICE;
}

Device* find_device(Layer& l, const std::string& name) { return mci_find_device(l.devices, name); }

MciError run_open(Layer& l, const MciCommand& cmd) {
    Device d;
    d.path = cmd.device;
    d.alias = cmd.alias.empty() ? cmd.device : cmd.alias;
    if (mci_name_taken(l.devices, d.path, d.alias)) return MCI_ERR_ALIAS_IN_USE;
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (MciError e = read_midi(native_path(d.path), bytes.get())) return e;
    if (!parse_midi(bytes->data(), bytes->size(), &d.info)) return MCI_ERR_BAD_FILE;
    if (MciError e = ensure_synth(l)) return e;
    d.data = std::move(bytes);
    d.id = l.next_id++;
    l.devices.emplace(d.id, std::move(d));
    return MCI_OK;
}

MciError run_play(Layer& l, const MciCommand& cmd) {
    Device* d = find_device(l, cmd.device);
    if (!d) return MCI_ERR_NOT_OPEN;
    if (MciError e = ensure_synth(l)) return e;
    uint32_t tick = 0;
    if (cmd.has_from) {
        const double seconds = cmd.from_ms / 1000.0;
        if (seconds > midi_length_seconds(d->info)) return MCI_ERR_OUT_OF_RANGE;
        tick = midi_seconds_to_tick(d->info, seconds);
    }
    midi_synth_play(l.synth, d->id, d->data, tick);
    return MCI_OK;
}

MciError run_close(Layer& l, const MciCommand& cmd) {
    Device* d = find_device(l, cmd.device);
    if (!d) return MCI_ERR_NOT_OPEN;
    if (l.synth) midi_synth_stop(l.synth, d->id);
    l.devices.erase(d->id);
    return MCI_OK;
}

}  // namespace

uint32_t mciSendStringA(const char* command, char* ret, uint32_t ret_len, void* /*callback*/) {
    MciCommand cmd;
    if (MciError e = parse_mci_request(command, ret, ret_len, &cmd)) return e;
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    switch (cmd.verb) {
        case MciVerb::open: return run_open(l, cmd);
        case MciVerb::play: return run_play(l, cmd);
        case MciVerb::close: return run_close(l, cmd);
    }
    return MCI_ERR_UNKNOWN_COMMAND;
}

void mci_set_volume(float volume) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    l.volume = std::clamp(volume, 0.0f, 1.0f);
    if (l.synth) midi_synth_set_volume(l.synth, l.volume);
}

MciEngineStatus mci_engine_status() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    if (!l.synth) return MciEngineStatus::idle;
    switch (midi_synth_status(l.synth)) {
        case MidiSynthStatus::starting: return MciEngineStatus::starting;
        case MidiSynthStatus::ready: return MciEngineStatus::ready;
        case MidiSynthStatus::failed: return MciEngineStatus::failed;
    }
    return MciEngineStatus::failed;
}

MciDeviceState mci_device_state(const std::string& name) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    const Device* d = find_device(l, name);
    if (!d) return MciDeviceState::not_open;
    return l.synth && midi_synth_is_playing(l.synth, d->id) ? MciDeviceState::playing : MciDeviceState::stopped;
}

float mci_null_output_peak(double seconds) {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    return l.synth ? midi_synth_null_peak(l.synth, seconds) : 0.0f;
}

void mci_shutdown() {
    Layer& l = layer();
    std::lock_guard lock(l.mutex);
    l.devices.clear();
    midi_synth_destroy(l.synth, kShutdownWaitMs);
    l.synth = nullptr;
}
