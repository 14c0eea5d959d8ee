// SPDX-License-Identifier: Zlib
#include "platform/midi_synth.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSampleRate = 44100;
constexpr int kNullBlockFrames = kSampleRate / 100;  // 10 ms per block
constexpr size_t kPeakHistory = 500;                  // 5 s of block peaks
constexpr auto kPollPeriod = std::chrono::milliseconds(50);

struct Action {
    enum Kind { play, stop } kind;
    uint32_t id;
    MidiData data;
    uint32_t tick;
    uint64_t generation;  // which play of the id this is
};

// A start position for a player. The player reads its file only on its first
// callback and ignores seeks until then, so the seek is made from there.
struct PendingSeek {
    fluid_player_t* player = nullptr;
    std::atomic<int> tick{-1};
};

int seek_on_first_tick(void* data, int /*tick*/) {
    auto* seek = static_cast<PendingSeek*>(data);
    const int to = seek->tick.exchange(-1);
    if (to >= 0) fluid_player_seek(seek->player, to);
    return FLUID_OK;
}

struct Player {
    fluid_player_t* player = nullptr;
    MidiData data;  // kept alive as long as the player may read it
    std::unique_ptr<PendingSeek> seek;
    uint64_t generation = 0;
};

void log_sink(int level, const char* message, void*) {
    static const bool debug = std::getenv("SKY_MIDI_DEBUG") != nullptr;
    if (debug) std::fprintf(stderr, "fluidsynth[%d]: %s\n", level, message);
}

}  // namespace

struct MidiSynth {
    MidiSynthConfig config;
    std::thread worker;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished_cv;
    std::deque<Action> queue;
    // id -> generation of the play still sounding. A play queued behind one
    // that has just ended has a newer generation, so the end of the old one
    // does not mark the new one finished.
    std::map<uint32_t, uint64_t> active;
    uint64_t last_generation = 0;
    std::deque<float> peaks;          // silent back end: one entry per block
    bool quit = false;
    bool finished = false;
    bool orphaned = false;  // given up on by midi_synth_destroy: the worker frees it
    std::atomic<MidiSynthStatus> status{MidiSynthStatus::starting};
    std::atomic<float> volume{1.0f};

    // Worker-only.
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_audio_driver_t* driver = nullptr;
    bool null_output = false;
    std::map<uint32_t, Player> players;
};

namespace {

// Empty when started, else what failed.
std::string start_fluid(MidiSynth* s) {
    s->settings = new_fluid_settings();
    if (!s->settings) return "FluidSynth did not start";
    fluid_settings_setnum(s->settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setnum(s->settings, "synth.gain", s->config.gain * s->volume.load());
    fluid_settings_setint(s->settings, "synth.threadsafe-api", 1);
    s->synth = new_fluid_synth(s->settings);
    if (!s->synth) return "FluidSynth did not start";
    if (fluid_synth_sfload(s->synth, s->config.soundfont.c_str(), 1) == FLUID_FAILED)
        return s->config.soundfont + " does not load as a SoundFont (set SKY_SOUNDFONT)";
    std::string tried;
    for (const std::string& name : s->config.drivers) {
        if (name == "null") {
            s->null_output = true;
            return {};
        }
        tried += (tried.empty() ? "" : ", ") + name;
        if (fluid_settings_setstr(s->settings, "audio.driver", name.c_str()) != FLUID_OK) continue;
        s->driver = new_fluid_audio_driver(s->settings, s->synth);
        if (s->driver) return {};
    }
    return "no synthesizer audio driver would start (tried " + tried + "; set SKY_MIDI_DRIVER)";
}

void stop_fluid(MidiSynth* s) {
    // The driver goes first so that nothing renders while players are freed.
    if (s->driver) delete_fluid_audio_driver(s->driver);
    for (auto& [id, p] : s->players) delete_fluid_player(p.player);
    s->players.clear();
    if (s->synth) delete_fluid_synth(s->synth);
    if (s->settings) delete_fluid_settings(s->settings);
    s->driver = nullptr;
    s->synth = nullptr;
    s->settings = nullptr;
}

void silence(MidiSynth* s) {
    // With no other piece left, a full reset also clears programs and
    // controllers; otherwise only the notes are cut.
    if (s->players.empty()) fluid_synth_system_reset(s->synth);
    else fluid_synth_all_sounds_off(s->synth, -1);
}

void remove_player(MidiSynth* s, uint32_t id) {
    auto it = s->players.find(id);
    if (it == s->players.end()) return;
    delete_fluid_player(it->second.player);
    s->players.erase(it);
    silence(s);
}

bool start_player(MidiSynth* s, const Action& a) {
    remove_player(s, a.id);
    fluid_player_t* player = new_fluid_player(s->synth);
    if (!player) return false;
    auto seek = std::make_unique<PendingSeek>();
    seek->player = player;
    seek->tick = a.tick > 0 ? static_cast<int>(a.tick) : -1;
    fluid_player_set_tick_callback(player, seek_on_first_tick, seek.get());
    if (fluid_player_add_mem(player, a.data->data(), a.data->size()) != FLUID_OK ||
        fluid_player_play(player) != FLUID_OK) {
        delete_fluid_player(player);
        return false;
    }
    s->players[a.id] = Player{player, a.data, std::move(seek), a.generation};
    return true;
}

void mark_ended(MidiSynth* s, uint32_t id, uint64_t generation) {
    std::lock_guard lock(s->mutex);
    auto it = s->active.find(id);
    if (it != s->active.end() && it->second == generation) s->active.erase(it);
}

void run_action(MidiSynth* s, const Action& a) {
    if (a.kind == Action::stop) remove_player(s, a.id);
    else if (!start_player(s, a)) mark_ended(s, a.id, a.generation);
}

// Marks pieces whose player has reached the end.
void poll_players(MidiSynth* s) {
    for (auto& [id, p] : s->players) {
        // The player turns done only a while after its last event; the tick
        // tells the end sooner.
        const int total = fluid_player_get_total_ticks(p.player);
        const bool ended = fluid_player_get_status(p.player) == FLUID_PLAYER_DONE ||
                           (total > 0 && fluid_player_get_current_tick(p.player) >= total);
        if (ended) mark_ended(s, id, p.generation);
    }
}

void render_null_block(MidiSynth* s) {
    static thread_local float left[kNullBlockFrames], right[kNullBlockFrames];
    fluid_synth_write_float(s->synth, kNullBlockFrames, left, 0, 1, right, 0, 1);
    float peak = 0.0f;
    for (int i = 0; i < kNullBlockFrames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    std::lock_guard lock(s->mutex);
    s->peaks.push_back(peak);
    if (s->peaks.size() > kPeakHistory) s->peaks.pop_front();
}

void worker_main(MidiSynth* s) {
    const std::string failure = start_fluid(s);
    const bool ok = failure.empty();
    s->status = ok ? MidiSynthStatus::ready : MidiSynthStatus::failed;
    // Said as soon as it is known, while the first piece should be starting.
    if (!ok && s->config.on_failure) s->config.on_failure(failure);
    const auto block = std::chrono::microseconds(1000000 * kNullBlockFrames / kSampleRate);
    auto next_block = Clock::now();
    std::unique_lock lock(s->mutex);
    if (!ok) {
        s->queue.clear();
        s->active.clear();
    }
    while (ok && !s->quit) {
        while (!s->queue.empty()) {
            Action a = std::move(s->queue.front());
            s->queue.pop_front();
            lock.unlock();
            run_action(s, a);
            lock.lock();
        }
        if (s->quit) break;
        lock.unlock();
        const float gain = static_cast<float>(s->config.gain) * s->volume.load();
        if (fluid_synth_get_gain(s->synth) != gain) fluid_synth_set_gain(s->synth, gain);
        poll_players(s);
        if (s->null_output) {
            // Rendering keeps pace with the clock; after a stall it resumes
            // from now instead of racing through the backlog.
            const auto now = Clock::now();
            if (now - next_block > 20 * block) next_block = now;
            while (next_block <= now) {
                render_null_block(s);
                next_block += block;
            }
        }
        lock.lock();
        if (s->queue.empty() && !s->quit)
            s->wake.wait_until(lock, s->null_output ? next_block : Clock::now() + kPollPeriod);
    }
    lock.unlock();
    stop_fluid(s);
    lock.lock();
    s->finished = true;
    s->finished_cv.notify_all();
    const bool orphaned = s->orphaned;
    lock.unlock();
    if (orphaned) delete s;
}

}  // namespace

std::string choose_soundfont(const std::string& named, const std::vector<std::string>& candidates) {
    if (!named.empty()) return named;
    for (const std::string& path : candidates) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return candidates.empty() ? std::string() : candidates.back();
}

std::string default_soundfont() {
    const char* named = std::getenv("SKY_SOUNDFONT");
    return choose_soundfont(named ? named : "",
                            {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"});
}

void midi_synth_quiet_logging() {
    for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) fluid_set_log_function(level, log_sink, nullptr);
}

MidiSynth* midi_synth_start(const MidiSynthConfig& config) {
    midi_synth_quiet_logging();
    auto* s = new MidiSynth;
    s->config = config;
    s->worker = std::thread(worker_main, s);
    return s;
}

void midi_synth_destroy(MidiSynth* s, int wait_ms) {
    if (!s) return;
    std::unique_lock lock(s->mutex);
    s->quit = true;
    s->wake.notify_all();
    const bool done = s->finished_cv.wait_for(lock, std::chrono::milliseconds(wait_ms), [s] { return s->finished; });
    if (!done) {
        // Still loading or stuck inside a driver: the worker finishes on its
        // own and frees the state. Detached before it can see the flag.
        s->worker.detach();
        s->orphaned = true;
        return;
    }
    lock.unlock();
    s->worker.join();
    delete s;
}

MidiSynthStatus midi_synth_status(const MidiSynth* s) { return s->status.load(); }

void midi_synth_play(MidiSynth* s, uint32_t id, MidiData data, uint32_t tick) {
    std::lock_guard lock(s->mutex);
    if (s->status == MidiSynthStatus::failed) return;
    const uint64_t generation = ++s->last_generation;
    s->active[id] = generation;
    s->queue.push_back(Action{Action::play, id, std::move(data), tick, generation});
    s->wake.notify_all();
}

void midi_synth_stop(MidiSynth* s, uint32_t id) {
    std::lock_guard lock(s->mutex);
    s->active.erase(id);
    if (s->status == MidiSynthStatus::failed) return;
    s->queue.push_back(Action{Action::stop, id, nullptr, 0, 0});
    s->wake.notify_all();
}

void midi_synth_set_volume(MidiSynth* s, float volume) {
    std::lock_guard lock(s->mutex);
    s->volume = volume;
    s->wake.notify_all();
}

bool midi_synth_is_playing(const MidiSynth* s, uint32_t id) {
    std::lock_guard lock(s->mutex);
    return s->active.count(id) != 0;
}

float midi_synth_null_peak(const MidiSynth* s, double seconds) {
    std::lock_guard lock(s->mutex);
    const size_t n = std::min(s->peaks.size(), static_cast<size_t>(std::ceil(seconds * 100.0)));
    float peak = 0.0f;
    for (size_t i = s->peaks.size() - n; i < s->peaks.size(); ++i) peak = std::max(peak, s->peaks[i]);
    return peak;
}
