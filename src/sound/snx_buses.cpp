// SPDX-License-Identifier: Zlib
// The bus table, the bus API and what the mixer makes of the buses once per
// pass. The API (under its lock) writes each bus's wishes as single atomic
// words; the mixer alone moves a bus's volume along its ramps, so a fade
// goes on frame by frame whatever the callers do meanwhile.
#include "snx_buses.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "primitives.h"
#include "snx_atomic.h"
#include "snx_engine.h"
#include "snx_last_error.h"
#include "snx_mixer.h"
#include "snx_sounds.h"
#include "snx_stream.h"

SnxBusTable snx_buses;

namespace {

constexpr float kClickFreeSeconds = 0.005f;  // a volume set moves over 5 ms

std::atomic<void (*)(int32_t)> pass_hook{nullptr};

int32_t device_rate() {
    const Plugin* p = snx_selected_plugin();
    return p && p->rate > 0 ? p->rate : 0;
}

bool exists(int32_t bus) { return bus > 0 && bus < SNX_BUSES && snx_buses.bus[bus].used.load(snx_relaxed) == 1; }

// The API's check of a bus handle; it also starts the call's report afresh.
SnxBus* valid_bus(int32_t bus) {
    snx_error_clear();
    if (!exists(bus)) {
        snx_error(bus == 0 ? "bus 0 is the master: use SNX_SET_MASTERVOLUME" : "invalid bus handle %d", bus);
        return nullptr;
    }
    return &snx_buses.bus[bus];
}

// Levels below the master: 1 for a bus right under it.
int32_t depth_of(int32_t bus) {
    int32_t depth = 0;
    for (; bus > 0 && depth <= SNX_BUSES; ++depth) bus = snx_buses.bus[bus].parent.load(snx_relaxed);
    return depth;
}

// How many levels the buses under `bus` add below it (0 without children).
int32_t height_below(int32_t bus) {
    int32_t most = 0;
    const int32_t count = snx_buses.count.load(snx_relaxed);
    for (int32_t i = 1; i < count; ++i)
        if (exists(i) && snx_buses.bus[i].parent.load(snx_relaxed) == bus) most = std::max(most, 1 + height_below(i));
    return most;
}

// A float's bits and back (memcpy: not every libc++ has std::bit_cast).
uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
float float_of(uint32_t u) {
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// The volume SNX_GET_BUSVOLUME gives: a fade's progress while the fade is
// the latest request, else the volume last set.
float shown_volume(const SnxBus& b) {
    const uint64_t progress = b.progress.load(std::memory_order_acquire);
    if (static_cast<uint32_t>(progress >> 32) == b.request.load(snx_relaxed))
        return float_of(static_cast<uint32_t>(progress));
    return b.shown.load(snx_relaxed);
}

// A volume change for the mixer to follow: to `volume` over `frames`.
void request(SnxBus& b, float volume, int32_t frames, int32_t pause_at_end) {
    const bool unseen = b.seen_request.load(snx_relaxed) != b.request.load(snx_relaxed);
    b.has_from.store(unseen ? 1 : 0, snx_relaxed);
    b.from.store(b.last_target, snx_relaxed);
    b.last_target = volume;
    b.target.store(volume, snx_relaxed);
    b.frames.store(frames, snx_relaxed);
    b.pause_at_end.store(pause_at_end, snx_relaxed);
    b.request.fetch_add(1, std::memory_order_release);
}

// The buffer of a bus with a callback, of the device's size; null when the
// engine has no device yet or no memory.
void make_buffer(SnxBus& b) {
    const int32_t size = snx_engine.work_buffersize.load();
    if (size <= 0 || (b.buffer.load(snx_relaxed) && b.buffer_size >= size)) return;
    auto* fresh = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!fresh) return;
    uint8_t* old = b.buffer.exchange(fresh, std::memory_order_release);
    b.buffer_size = size;
    if (old) {
        snx_wait_for_mixer();
        snx_free_after_pass(old);
    }
}

void drop_buffer(SnxBus& b) {
    uint8_t* old = b.buffer.exchange(nullptr, std::memory_order_release);
    b.buffer_size = 0;
    if (!old) return;
    snx_wait_for_mixer();
    snx_free_after_pass(old);
}

}  // namespace

// ---------------------------------------------------------------- the pass

void snx_buses_set_pass_hook(void (*hook)(int32_t bus)) { pass_hook.store(hook); }

void snx_buses_begin_pass(SnxBusFrame* f, int32_t frames) {
    const int32_t count = snx_buses.count.load(std::memory_order_acquire);
    f->count = count;
    f->any = false;
    f->submixing = false;
    f->bus[0] = SnxBusPass{1.0, 1.0, 0, false, false, 0, 0};
    if (count <= 1) return;
    // Each bus's own ramp, moved on by this pass.
    struct Own {
        double from, to;
        int32_t frames;
        bool held;  // paused by a fade's end
    };
    Own own[SNX_BUSES];
    void (*const hook)(int32_t) = pass_hook.load(snx_relaxed);
    bool done[SNX_BUSES] = {};
    done[0] = true;
    for (int32_t i = 1; i < count; ++i) {
        SnxBus& b = snx_buses.bus[i];
        if (b.used.load(std::memory_order_acquire) != 1) {
            done[i] = true;
            f->bus[i] = f->bus[0];
            continue;
        }
        f->any = true;
        // Read before the request: a count that includes a new bus's comes
        // with that bus's request.
        const uint32_t unpauses = b.unpauses.load(std::memory_order_acquire);
        if (b.fade_paused && b.fade_paused_at != unpauses) b.fade_paused = false;
        const uint32_t req = b.request.load(std::memory_order_acquire);
        if (req != b.seen) {
            b.seen = req;
            b.seen_request.store(req, snx_relaxed);
            if (b.has_from.load(snx_relaxed) != 0) b.level = b.from.load(snx_relaxed);
            b.ramp_target = b.target.load(snx_relaxed);
            b.ramp_left = b.frames.load(snx_relaxed);
            b.ramp_pause = b.pause_at_end.load(snx_relaxed);
            if (b.ramp_left <= 0) {
                b.ramp_left = 0;
                b.level = b.ramp_target;
                if (b.ramp_pause == 1) b.fade_paused = true, b.fade_paused_at = unpauses;
            }
        }
        if (hook) hook(i);
        Own& o = own[i];
        o.from = o.to = b.level;
        o.frames = 0;
        o.held = b.fade_paused;
        if (b.ramp_left > 0) {
            const int32_t n = std::min(b.ramp_left, frames);
            o.to = n == b.ramp_left ? b.ramp_target : b.level + (b.ramp_target - b.level) * n / b.ramp_left;
            o.frames = n;
            b.ramp_left -= n;
            b.level = static_cast<float>(o.to);
            // A fade shows its progress; at its end a pausing one pauses the
            // bus, from the next pass on: this one plays the fade's last frames.
            if (b.ramp_pause >= 0)
                b.progress.store(uint64_t{req} << 32 | bits_of(b.level), std::memory_order_release);
            if (b.ramp_left == 0 && b.ramp_pause == 1) b.fade_paused = true, b.fade_paused_at = unpauses;
        }
    }
    // The way to the master, parents first (at most SNX_BUS_DEPTH deep).
    for (int32_t i = 1; i < count; ++i) {
        int32_t chain[SNX_BUS_DEPTH + 2];
        int32_t n = 0;
        for (int32_t at = i; !done[at] && n < SNX_BUS_DEPTH + 1; at = snx_buses.bus[at].parent.load(snx_relaxed)) {
            chain[n++] = at;
            const int32_t up = snx_buses.bus[at].parent.load(snx_relaxed);
            if (up < 0 || up >= count) break;
        }
        while (n > 0) {
            const int32_t at = chain[--n];
            SnxBus& b = snx_buses.bus[at];
            int32_t up = b.parent.load(snx_relaxed);
            if (up < 0 || up >= count || !done[up]) up = 0;
            const SnxBusPass& p = f->bus[up];
            SnxBusPass& me = f->bus[at];
            me.gain_from = p.gain_from * own[at].from;
            me.gain_to = p.gain_to * own[at].to;
            me.frames = std::max(p.frames, own[at].frames);
            me.paused = p.paused || b.paused.load(snx_relaxed) != 0 || own[at].held;
            me.muted = p.muted || b.muted.load(snx_relaxed) != 0;
            me.depth = p.depth + 1;
            const bool own_buffer = b.callback.load(snx_relaxed) && b.buffer.load(std::memory_order_acquire);
            me.submix = own_buffer ? at : p.submix;
            f->submixing = f->submixing || own_buffer;
            done[at] = true;
        }
    }
}

const SnxBusPass& snx_bus_of(const SnxBusFrame& f, int32_t index) {
    return index > 0 && index < f.count ? f.bus[index] : f.bus[0];
}

uint8_t* snx_bus_target(const SnxBusFrame& f, int32_t index, uint8_t* out) {
    const int32_t submix = snx_bus_of(f, index).submix;
    if (submix == 0) return out;
    uint8_t* buffer = snx_buses.bus[submix].buffer.load(std::memory_order_acquire);
    return buffer ? buffer : out;
}

void snx_buses_clear_submixes(const SnxBusFrame& f, int32_t size) {
    if (!f.submixing) return;
    for (int32_t i = 1; i < f.count; ++i)
        if (f.bus[i].submix == i) ZERO(snx_buses.bus[i].buffer.load(snx_relaxed), size);
}

void snx_buses_finish_pass(const SnxBusFrame& f, uint8_t* out, int32_t size, int32_t channels,
                           int32_t callback_frames) {
    if (!f.submixing) return;
    int32_t order[SNX_BUSES];
    int32_t n = 0;
    for (int32_t i = 1; i < f.count; ++i)
        if (f.bus[i].submix == i) order[n++] = i;
    std::stable_sort(order, order + n, [&](int32_t a, int32_t b) { return f.bus[a].depth > f.bus[b].depth; });
    const SnxMixFn mix = snx_engine.routines.mix ? snx_engine.routines.mix : MIX16;
    for (int32_t k = 0; k < n; ++k) {
        SnxBus& b = snx_buses.bus[order[k]];
        uint8_t* buffer = b.buffer.load(snx_relaxed);
        const SNX_BusCallback callback = b.callback.load(snx_relaxed);
        if (callback) callback(reinterpret_cast<int16_t*>(buffer), channels, callback_frames, b.user.load(snx_relaxed));
        uint8_t* into = snx_bus_target(f, b.parent.load(snx_relaxed), out);
        mix(into, into, buffer, size);
    }
}

void snx_resize_bus_buffers(int32_t) {
    for (int32_t i = 1; i < snx_buses.count.load(); ++i)
        if (exists(i) && snx_buses.bus[i].buffer.load(snx_relaxed)) make_buffer(snx_buses.bus[i]);
}

void snx_buses_follow_rate(double ratio) {
    for (int32_t i = 0; i < snx_buses.count.load(); ++i) {
        SnxBus& b = snx_buses.bus[i];
        b.frames.store(snx_rescale_frames(b.frames.load(snx_relaxed), ratio), snx_relaxed);
        b.ramp_left = snx_rescale_frames(b.ramp_left, ratio);
    }
}

void snx_clear_buses() {
    for (int32_t i = 1; i < SNX_BUSES; ++i) {
        SnxBus& b = snx_buses.bus[i];
        std::free(b.buffer.exchange(nullptr));
        b.buffer_size = 0;
        b.used.store(0);
    }
    snx_buses.count.store(1);
    snx_buses.stream_bus.store(0);
}

// The form of every call on one bus: under the API lock, the handle
// checked, then `call` made on the bus; the call's result is returned.
template <typename Call>
int32_t with_bus(int32_t bus, Call call) {
    SnxApiLock lock;
    SnxBus* b = valid_bus(bus);
    return b ? call(*b) : 0;
}

// ----------------------------------------------------------------- the API

extern "C" {

SNX_API int32_t SNX_CREATE_BUS(int32_t* bus) {
    SnxApiLock lock;
    snx_error_clear();
    if (!bus) return snx_error_null("SNX_CREATE_BUS", "bus");
    int32_t i = 1;
    while (i < SNX_BUSES && snx_buses.bus[i].used.load(snx_relaxed) == 1) ++i;
    if (i == SNX_BUSES) {
        *bus = -1;
        return snx_error("no bus free: all %d are in use", SNX_BUSES - 1);
    }
    SnxBus& b = snx_buses.bus[i];
    b.parent.store(0, snx_relaxed);
    b.paused.store(0, snx_relaxed);
    b.muted.store(0, snx_relaxed);
    b.callback.store(nullptr, snx_relaxed);
    b.user.store(nullptr, snx_relaxed);
    b.shown.store(1.0f, snx_relaxed);
    // It starts at 1.0 with nothing to follow. A pass that began before the
    // slot was freed may still be using the mixer's fields, so the mixer
    // resets them itself, from this request; `unpauses` ends a pause that
    // pass may leave from the old bus's fade.
    b.last_target = 1.0f;
    b.has_from.store(1, snx_relaxed);
    b.from.store(1.0f, snx_relaxed);
    b.target.store(1.0f, snx_relaxed);
    b.frames.store(0, snx_relaxed);
    b.pause_at_end.store(-1, snx_relaxed);
    b.request.fetch_add(1, std::memory_order_release);
    b.unpauses.fetch_add(1, std::memory_order_release);
    b.used.store(1, std::memory_order_release);
    if (i >= snx_buses.count.load(snx_relaxed)) snx_buses.count.store(i + 1, std::memory_order_release);
    *bus = i;
    return 1;
}

SNX_API int32_t SNX_DESTROY_BUS(int32_t bus) {
    SnxApiLock lock;
    SnxBus* b = valid_bus(bus);
    if (!b) return 0;
    // What was on it goes to its parent.
    const int32_t parent = b->parent.load(snx_relaxed);
    const int32_t count = snx_buses.count.load(snx_relaxed);
    for (int32_t i = 1; i < count; ++i)
        if (exists(i) && snx_buses.bus[i].parent.load(snx_relaxed) == bus)
            snx_buses.bus[i].parent.store(parent, snx_relaxed);
    if (snx_buses.stream_bus.load(snx_relaxed) == bus) snx_buses.stream_bus.store(parent, snx_relaxed);
    const int32_t sounds = snx_engine.soundcount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < sounds; ++i) {
        Sound* s = snx_sound_slot(i);
        if (s && s->start.load(snx_relaxed) && s->bus.load(snx_relaxed) == bus) {
            snx_settings_begin(s);
            s->bus.store(parent, snx_relaxed);
            snx_settings_end(s);
        }
    }
    b->used.store(0, std::memory_order_release);
    b->callback.store(nullptr, snx_relaxed);
    drop_buffer(*b);
    // A pass that still looks at the bus ends before this returns.
    snx_wait_for_mixer();
    snx_error_clear();
    return 1;
}

SNX_API int32_t SNX_SET_SOUNDBUS(int32_t sound, int32_t bus) {
    SnxApiLock lock;
    snx_error_clear();
    if (bus != 0 && !exists(bus)) return snx_error("invalid bus handle %d", bus);
    if (sound == SNX_STREAM_SOUND) {
        snx_buses.stream_bus.store(bus, snx_relaxed);
        return 1;
    }
    return snx_set_sound_setting(sound, &Sound::bus, bus);
}

SNX_API int32_t SNX_SET_BUSPARENT(int32_t bus, int32_t parent) {
    return with_bus(bus, [&](SnxBus& b) {
        if (parent != 0 && !exists(parent)) return snx_error("invalid parent bus handle %d", parent);
        for (int32_t at = parent; at > 0; at = snx_buses.bus[at].parent.load(snx_relaxed))
            if (at == bus) return snx_error("bus %d lies under bus %d: a bus cannot be its own ancestor", parent, bus);
        if (depth_of(parent) + 1 + height_below(bus) > SNX_BUS_DEPTH)
            return snx_error("buses nest at most %d deep under the master", SNX_BUS_DEPTH);
        b.parent.store(parent, snx_relaxed);
        return 1;
    });
}

SNX_API int32_t SNX_SET_BUSVOLUME(int32_t bus, float volume) {
    return with_bus(bus, [&](SnxBus& b) {
        volume = snx_clamp_volume(volume);
        b.shown.store(volume, snx_relaxed);
        request(b, volume, static_cast<int32_t>(std::lround(device_rate() * kClickFreeSeconds)), -1);
        return 1;
    });
}

SNX_API int32_t SNX_GET_BUSVOLUME(int32_t bus, float* volume) {
    return with_bus(bus, [&](SnxBus& b) {
        if (!volume) return snx_error_null("SNX_GET_BUSVOLUME", "volume");
        *volume = shown_volume(b);
        return 1;
    });
}

SNX_API int32_t SNX_FADE_BUS(int32_t bus, float volume, float milliseconds, int32_t pause_at_end) {
    return with_bus(bus, [&](SnxBus& b) {
        if (!(milliseconds >= 0.0f && milliseconds <= 3600000.0f))  // also NaN
            return snx_error("fade of %g ms: the duration must be 0 ... 3600000 ms (one hour)",
                             static_cast<double>(milliseconds));
        const double frames = std::nearbyint(static_cast<double>(milliseconds) * device_rate() / 1000.0);
        volume = snx_clamp_volume(volume);
        b.shown.store(frames < 1.0 ? volume : shown_volume(b), snx_relaxed);
        request(b, volume, static_cast<int32_t>(std::min(frames, 2147483647.0)), pause_at_end != 0 ? 1 : 0);
        return 1;
    });
}

SNX_API int32_t SNX_SET_BUSPAUSED(int32_t bus, int32_t flag) {
    return with_bus(bus, [&](SnxBus& b) {
        b.paused.store(flag != 0 ? 1 : 0, snx_relaxed);
        if (flag == 0) b.unpauses.fetch_add(1, std::memory_order_release);
        return 1;
    });
}

SNX_API int32_t SNX_SET_BUSMUTED(int32_t bus, int32_t flag) {
    return with_bus(bus, [&](SnxBus& b) {
        b.muted.store(flag != 0 ? 1 : 0, snx_relaxed);
        return 1;
    });
}

SNX_API int32_t SNX_SET_BUSCALLBACK(int32_t bus, SNX_BusCallback callback, void* user) {
    return with_bus(bus, [&](SnxBus& b) {
        if (callback && snx_engine.initialised.load() != 1) return snx_error_uninitialised();
        if (callback) {
            make_buffer(b);
            if (!b.buffer.load(snx_relaxed)) return snx_error("out of memory for the bus's buffer");
        }
        const SNX_BusCallback before = b.callback.exchange(nullptr, std::memory_order_release);
        // The old routine is not running once this returns (but from a callback).
        if (before) snx_wait_for_mixer();
        b.user.store(user, snx_relaxed);
        b.callback.store(callback, std::memory_order_release);
        if (!callback) drop_buffer(b);
        return 1;
    });
}

}  // extern "C"
