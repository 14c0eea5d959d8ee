// SPDX-License-Identifier: Zlib
// The mixer: snx_fill_buffer, called by the running plug-in on its own thread
// once per device buffer. One call is one pass through the stages below, in
// order; each stage appends work buffers to the pass's list or works on the
// device buffer. A pass allocates nothing and never waits for a caller: it
// visits a slot holding the slot's lock, which the API holds only for a few
// stores, and leaves a slot whose lock a (preempted) caller holds for the
// next pass; it reads the settings without waiting (snx_read_settings),
// keeping its last copy while a caller is changing them.
//
// Voices normally take the fused path: each is read once from its wave,
// scaled, panned and added with saturation straight into the device buffer,
// which holds the stream's buffer (or silence) first, so the chain of
// saturating additions runs in the same order as the staged path's list.
// A voice whose gains move in this pass (a fade, or a smoothed change) is
// scaled frame by frame on the way. A voice with a callback is still
// rendered into its own buffer first. The staged path, every voice in its
// own buffer and the list chained by snx_mix_down, is kept as the reference
// the tests compare against. How one voice's gains move and the paths that
// render it are in snx_voice_render.cpp.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "plugin.h"
#include "primitives.h"
#include "snx.h"
#include "snx_atomic.h"
#include "snx_buses.h"
#include "snx_engine.h"
#include "snx_master.h"
#include "snx_mixer.h"
#include "snx_primitives_plain.h"
#include "snx_ramp.h"
#include "snx_resample.h"
#include "snx_routines.h"
#include "snx_sounds.h"
#include "snx_stream.h"
#include "snx_streams.h"
#include "snx_voice.h"
#include "snx_voice_render.h"

namespace {

// Field by field: a braced list would clear the whole view first. The
// caller holds the slot's lock.
SnxSlotView view_of(Sound* s, uint32_t smoothing_epoch, int64_t first, int32_t frames) {
    SnxSlotView v;
    SnxSoundSettings fresh;
    if (snx_read_settings(s, &fresh)) s->settings = fresh;
    const SnxSoundSettings& c = s->settings;
    v.start = s->start.load(snx_relaxed);
    v.position = s->position.load(snx_relaxed);
    v.end = s->end.load(snx_relaxed);
    v.mixbuffer = s->mixbuffer.load(snx_relaxed);
    v.loops = s->loops.load(snx_relaxed);
    v.paused = c.paused;
    v.muted = c.muted;
    v.keep = s->keep.load(snx_relaxed);
    v.callbackon = c.callbackon;
    v.speed = c.speed;
    v.volume = c.volume;
    v.pan = c.pan;
    v.leftgain = c.leftgain;
    v.rightgain = c.rightgain;
    v.callback = c.callback;
    v.serial = s->serial.load(snx_relaxed);
    v.loops_serial = s->loops_serial.load(snx_relaxed);
    v.fraction = s->fraction_serial.load(snx_relaxed) == v.serial ? s->fraction.load(snx_relaxed) : 0;
    v.fade_frames = c.fade_frames;
    v.fade_target = 0.0f;
    v.fade_stop = 0;
    v.fade_curve = SNX_FADE_LINEAR;
    v.fade_total = c.fade_frames;
    v.fade_from = c.volume;
    v.fade_lag = 0;
    v.volume_serial = c.volume_serial;
    v.bus = c.bus;
    v.priority = c.priority;
    v.remembered = false;
    v.applied_silent = false;
    v.applied_volume = v.applied_left = v.applied_right = 0.0f;
    // A fade the passes have moved on: from where the last one left it.
    // One that has not moved yet catches up on the frames since its begin.
    if (v.fade_frames > 0 && s->fade_serial.load(snx_relaxed) == v.volume_serial) {
        v.fade_frames = s->fade_left.load(snx_relaxed);
        v.volume = s->fade_volume.load(snx_relaxed);
    } else if (v.fade_frames > 0 && c.fade_begin >= 0 && first > c.fade_begin) {
        v.fade_lag = static_cast<int32_t>(std::min<int64_t>(first - c.fade_begin, frames));
    }
    if (v.fade_frames > 0) {
        v.fade_target = c.fade_target;
        v.fade_stop = c.fade_stop;
        v.fade_curve = c.fade_curve;
    }
    if (smoothing_epoch != 0 && s->applied_epoch == smoothing_epoch) {
        v.remembered = true;
        v.applied_silent = s->applied_silent;
        v.applied_volume = s->applied_volume;
        v.applied_left = s->applied_left;
        v.applied_right = s->applied_right;
    }
    return v;
}

// Sounds playing at this pass, muted ones included; a sound on a paused bus
// is paused, as the stream on one is.
int32_t count_playing(const SnxBusFrame& buses) {
    const SoundEngine& e = snx_engine;
    if (e.wave_count.load() < 1 && snx_streams_open() < 1) return 0;
    const int32_t count = e.soundcount.load(std::memory_order_acquire);
    int32_t playing = 0;
    e.live_sounds.walk(count, [&](int32_t i) {
        Sound* s = snx_sound_slot(i);
        if (s && s->start.load(snx_relaxed) && s->mixbuffer.load(snx_relaxed) && s->loops.load(snx_relaxed) > 0 &&
            s->paused.load(snx_relaxed) == 0 && !snx_bus_of(buses, s->bus.load(snx_relaxed)).paused)
            ++playing;
        return true;
    });
    return playing;
}

// At the voice limit with priorities that differ: which voices this pass
// hears. They are ranked by priority, higher first; within a priority those
// already heard since they started come before new ones, the newest first
// (so the oldest gives way), and new ones in slot order. Those beyond the
// limit whose priority is below a heard one's end (a voice taken over, or a
// new one that cannot be heard); the others move on unheard. With equal
// priorities nothing is chosen here and the slot order decides, as without
// priorities. Returns false when nothing was chosen.
bool choose_voices(const SnxMixPass& pass, int32_t heard, uint32_t id) {
    struct Candidate {
        int32_t slot;
        int32_t priority;
        int32_t known;  // heard since it started
        uint64_t started;
    };
    static std::vector<Candidate> all;  // the output thread's own; grows once
    all.clear();
    const SoundEngine& e = snx_engine;
    bool differ = false;
    e.live_sounds.walk(e.soundcount.load(std::memory_order_acquire), [&](int32_t i) {
        Sound* s = snx_sound_slot(i);
        SnxSoundSettings c;
        if (!s || !s->start.load(snx_relaxed) || !s->mixbuffer.load(snx_relaxed) || s->loops.load(snx_relaxed) < 1 ||
            !snx_read_settings(s, &c))
            return true;
        const SnxBusPass& bus = snx_bus_of(*pass.buses, c.bus);
        if (c.paused != 0 || c.muted != 0 || bus.paused || bus.muted) return true;
        if (!all.empty() && all.front().priority != c.priority) differ = true;
        all.push_back({i, c.priority, s->heard.load(snx_relaxed), s->started.load(snx_relaxed)});
        return true;
    });
    if (static_cast<int32_t>(all.size()) <= heard || !differ) return false;
    std::sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        if (a.priority != b.priority) return a.priority > b.priority;
        if (a.known != b.known) return a.known > b.known;
        if (a.known) return a.started > b.started;
        return a.slot < b.slot;
    });
    const int32_t top = all.front().priority;
    for (size_t k = 0; k < all.size(); ++k) {
        Sound* s = snx_sound_slot(all[k].slot);
        const int32_t verdict = static_cast<int32_t>(k) < heard ? 1 : (all[k].priority < top ? -1 : 0);
        s->verdict.store(verdict, snx_relaxed);
        s->verdict_pass.store(id, snx_relaxed);
    }
    return true;
}

// The end report a pass makes for a slot: the routine to call once the
// slot's lock is let go.
struct EndReport {
    SNX_EndCallback callback;
    void* user;
};

// Writes the pass's movement back, unless the API moved the sound meanwhile,
// and frees an ended sound that is not kept. A loop count the API set during
// the pass wins over the pass's count; the position still moves on. The
// fade's progress is dropped when the API set the volume meanwhile. A sound
// that ended in this pass, or that the API ended since the last one, is
// reported, unless the slot was freed or given to a new sound meanwhile.
// The caller holds the slot's lock.
EndReport write_back(int32_t index, Sound* s, const SnxSlotView& v, bool played, int32_t frame, const SnxGainPlan& g,
                     uint32_t smoothing_epoch) {
    EndReport report{nullptr, nullptr};
    bool ended = false;
    // The API changes these only under the lock held here.
    const bool in_use = s->start.load(snx_relaxed) != nullptr;
    const bool unmoved = in_use && s->serial.load(snx_relaxed) == v.serial;
    if (unmoved) {
        if (played) {
            s->position.store(v.position, snx_relaxed);
            s->fraction.store(v.fraction, snx_relaxed);
            s->fraction_serial.store(v.serial, snx_relaxed);
            const bool loops_kept = s->loops_serial.load(snx_relaxed) == v.loops_serial;
            if (loops_kept)
                s->loops.store(v.loops, snx_relaxed);
            else if (s->loops.load(snx_relaxed) > 0)
                s->position.store(snx_wrap_position(v.start, v.position, v.end, frame), snx_relaxed);
            bool fade_stopped = false;
            if (v.fade_frames > 0) {
                // Kept under the fade's serial: a volume or fade the API set
                // meanwhile starts afresh.
                s->fade_volume.store(g.stored_end, snx_relaxed);
                s->fade_left.store(g.fade_left, snx_relaxed);
                s->fade_serial.store(v.volume_serial, std::memory_order_release);
                if (g.fade_ended && v.fade_stop != 0 && s->loops.load(snx_relaxed) > 0 &&
                    s->volume_serial.load(snx_relaxed) == v.volume_serial) {
                    s->loops.store(0, snx_relaxed);
                    fade_stopped = true;
                }
            }
            ended = s->loops.load(snx_relaxed) < 1 && (loops_kept || fade_stopped);
        }
        if (smoothing_epoch != 0) {
            s->applied_volume = g.own_end;
            s->applied_left = g.left_end;
            s->applied_right = g.right_end;
            s->applied_epoch = smoothing_epoch;
        }
    }
    if (in_use) {
        if (s->end_pending.load(snx_relaxed) != 0) {
            s->end_pending.store(0, snx_relaxed);
            ended = true;
        }
        if (ended) report = EndReport{s->end_callback.load(snx_relaxed), s->end_user.load(snx_relaxed)};
    }
    if (unmoved) {
        if (s->loops.load(snx_relaxed) < 1 && s->keep.load(snx_relaxed) == 0)
            snx_mark_free(index, s);  // the buffer stays with the slot for reuse
        else
            snx_update_live(index, s);
    } else {
        snx_update_live(index, s);
    }
    return report;
}

// Sounds started within the running pass (the output thread's own): those
// an end callback or SNX_QUEUE_SOUND starts on the frame after a sound that
// ended, and those scheduled for one of its frames, mixed after the walk.
struct ChainContext {
    bool active = false;  // during the sound stage
    int64_t first = 0;    // the pass's first frame on the played-frames clock
    int64_t limit = 0;    // one past its last
    int64_t at = 0;       // where a start made by the running callback begins
    int32_t list[64];
    int32_t count = 0;
};
ChainContext chain;

void chain_register(int32_t index, int64_t at) {
    if (chain.active && at >= chain.first && at < chain.limit && chain.count < 64) chain.list[chain.count++] = index;
}

// Output frames of `bytes` after which the sound in `before` has ended (its
// last loop ran out), by its own copy routine into a scratch buffer.
int32_t frames_until_end(const SnxSlotView& before, const SnxMixPass& pass, int32_t bytes, const SnxRoutines& r) {
    static std::vector<uint8_t> scratch;  // the output thread's own; grows once
    if (scratch.size() < static_cast<size_t>(bytes) + 512) scratch.resize(static_cast<size_t>(bytes) + 512);
    SnxMixPass trial;
    trial.frame = pass.frame;
    trial.resampler = pass.resampler;
    int32_t lo = 1, hi = bytes / pass.frame;
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        SnxSlotView t = before;
        t.mixbuffer = scratch.data();
        trial.size = mid * pass.frame;
        snx_render_copy(t, trial, r);
        if (t.loops < 1)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Starts the sound queued after one that ended at `at` (under its lock,
// when the API is not changing it this instant).
void start_queued(int32_t next, int64_t at) {
    Sound* n = snx_sound_slot(next);
    if (!n || !snx_slot_try_lock(n)) return;
    if (n->start.load(snx_relaxed) && n->mixbuffer.load(snx_relaxed)) {
        snx_restart_sound(next, n, 1, at);
        chain_register(next, at);
    }
    snx_slot_unlock(n);
}

// Walks the sounds to visit in ascending slot order, then those started
// within the pass. Playing sounds are heard until `maxchannels` entries are
// taken (the first one always, even when the stream's buffer has met a
// limit of 1); muted ones, and those beyond the limit, only move on, so that
// they still end. A sound scheduled for a later frame of the pass plays from
// there, one scheduled beyond it waits.
void sound_stage(SnxMixPass& pass, bool fused) {
    SoundEngine& e = snx_engine;
    const SnxRoutines& r = e.routines;
    const int32_t limit = e.maxchannels.load(snx_relaxed);
    const int32_t count = e.soundcount.load(std::memory_order_acquire);
    const bool constant_power = e.panlaw.load(snx_relaxed) == SNX_PAN_CONSTANT_POWER && snx_stereo_out(r);
    // 0 while smoothing is off: no gains are remembered.
    const uint32_t epoch = e.smoothing.load(snx_relaxed) != 0 ? e.smoothing_epoch.load(snx_relaxed) : 0;
    const int32_t frames = pass.size / pass.frame;
    const SnxBusFrame& buses = *pass.buses;
    int32_t taken = pass.entries;  // buffers heard so far, the stream's included
    bool full = false;
    chain.active = true;
    chain.first = pass.first;
    chain.limit = chain.at = pass.first + frames;
    chain.count = 0;
    auto visit = [&](int32_t i) {
        Sound* s = snx_sound_slot(i);
        if (!s) return true;
        // A caller preempted inside its few stores holds the lock: the
        // sound waits for the next pass rather than the pass for the caller.
        if (!snx_slot_try_lock(s)) return true;
        if (s->mixed_pass.load(snx_relaxed) == pass.id) {  // started in this pass and mixed already
            snx_slot_unlock(s);
            return true;
        }
        SnxSlotView v = view_of(s, epoch, pass.first, frames);
        const int32_t verdict =
            pass.choosing && s->verdict_pass.load(snx_relaxed) == pass.id ? s->verdict.load(snx_relaxed) : 2;
        const SnxBusPass& bus = snx_bus_of(buses, v.bus);
        if (bus.paused) v.paused = 1;
        // A start on a later frame: from there in this pass, or not yet.
        int32_t offset = 0;
        bool waiting = false;
        const int64_t start_at = s->start_at.load(snx_relaxed);
        if (v.playing() && start_at > pass.first) {
            if (start_at >= pass.first + frames)
                v.paused = waiting = true;
            else
                offset = static_cast<int32_t>(start_at - pass.first);
        }
        // A smoothed pause or stop: the sound plays on for 5 ms, fading out.
        const bool audible_before = epoch != 0 && v.remembered && !v.applied_silent;
        const bool stop_tail = audible_before && v.start && v.mixbuffer && v.loops < 1 &&
                               s->end_pending.load(snx_relaxed) != 0;
        const bool pause_tail = audible_before && !waiting && v.start && v.mixbuffer && v.loops > 0 && v.paused != 0;
        if (bus.muted) v.muted = 1;
        uint8_t* own = nullptr;  // the voice's own buffer, for its callback
        uint8_t* target = pass.out;  // where the voice is added: the device buffer or its bus's
        const bool tail = stop_tail || pause_tail;
        if (tail) {
            v.paused = 0;
            if (stop_tail) v.loops = 1;
        }
        const bool played = v.playing();
        // A streamed sound is played from its ring; one that ends in this
        // pass takes its own buffer, so the frames after its end are cut.
        SnxSoundStream* stream = played ? s->stream.load(snx_relaxed) : nullptr;
        SnxStreamVisit sv;
        if (stream)
            snx_stream_visit_begin(stream, pass.frame, frames - offset, pass.resampler, v.fraction, &v.start,
                                   &v.position, &v.end, &v.loops, &v.speed, &sv);
        const bool silent = stream && !sv.render;
        const bool cut = stream && sv.render && sv.end_frames >= 0;
        const int32_t skip = offset * pass.frame;
        const SnxSlotView before = v;
        const float stored = v.volume;
        const double law = constant_power ? snx_apply_constant_power(v, s) : 1.0;
        // Only a fade or smoothing needs a plan; every other voice keeps its gains.
        SnxGainPlan g = played && (v.fade_frames > 0 || epoch != 0) ? snx_plan_gains(v, frames - offset, stored, law)
                                                                     : snx_steady_gains;
        const int32_t smooth = std::min(frames - offset, pass.smooth_frames);
        const bool mute_tail = audible_before && v.muted != 0 && verdict != -1;
        if (tail || mute_tail) {
            g = snx_short_ramp(v, stored, v.applied_volume, 0.0, smooth);
        } else if (epoch != 0 && v.remembered && v.applied_silent && v.muted == 0 && v.fade_frames <= 0) {
            g = snx_short_ramp(v, stored, 0.0, v.volume, smooth);  // back from a pause or a mute
        }
        // A tail plays only its few frames (a pause holds the sound there).
        const int32_t tail_bytes = tail ? smooth * pass.frame : 0;
        int32_t ended_at = 0;  // where in the pass the sound ended, for what follows it
        bool played_out = false;
        if (played) {
            s->mixed_pass.store(pass.id, snx_relaxed);
            if (verdict == -1) {
                v.loops = 0;  // given way to a voice of higher priority: it ends here
                ended_at = offset;
            } else if (silent) {
                // A stream waiting for its decoder or a seek: nothing this pass.
            } else if ((v.muted != 0 && !mute_tail) || verdict == 0 || (verdict != 1 && full)) {
                snx_advance_silent(v, r, pass.size - skip);
            } else {
                s->heard.store(1, snx_relaxed);
                if (!bus.plain()) snx_fold_bus_gain(v, g, bus);
                target = snx_bus_target(buses, v.bus, pass.out);
                const bool own_buffer = !fused || cut || (v.callback && v.callbackon == 1);
                uint8_t* const out = pass.out;
                uint8_t* const buffer = v.mixbuffer;
                const int32_t size = pass.size;
                pass.out = target + skip;
                pass.size = tail ? tail_bytes : size - skip;
                v.mixbuffer += skip;
                if (!own_buffer && g.active) {
                    snx_render_fused_ramped(v, pass, r, g);
                } else if (own_buffer) {
                    if (g.active)
                        snx_render_ramped(v, pass, r, g);
                    else
                        snx_render_staged(v, pass, r);
                } else {
                    snx_render_fused(v, pass, r);
                }
                pass.out = out;
                pass.size = size;
                v.mixbuffer = buffer;
                if (own_buffer) {
                    if (skip > 0) std::memset(buffer, 0, static_cast<size_t>(skip));
                    if (tail) std::memset(buffer + tail_bytes, 0, static_cast<size_t>(size - tail_bytes));
                    if (cut) {
                        const int32_t kept = skip + static_cast<int32_t>(sv.end_frames) * pass.frame;
                        if (kept < size) std::memset(buffer + kept, 0, static_cast<size_t>(size - kept));
                    }
                    own = buffer;
                    if (!fused && target == out) pass.list[pass.entries++] = buffer;
                }
                if (fused && !own_buffer) ++pass.entries;
                ++taken;
                if (taken >= limit || taken >= SNX_MIX_LIST) full = true;
            }
            if (stream) snx_stream_visit_end(stream, sv, v.position, v.loops, &v.loops);
            played_out = before.loops > 0 && v.loops < 1 && verdict != -1;
            if (g.fade_ended && v.fade_stop != 0 && v.loops > 0) ended_at = offset + g.volume_frames;
        }
        const bool follows = played_out && (s->end_callback.load(snx_relaxed) || s->queued.load(snx_relaxed) > 0);
        const int32_t queued = played_out || (g.fade_ended && v.fade_stop != 0) ? s->queued.exchange(0, snx_relaxed) : 0;
        const EndReport report = write_back(i, s, v, played && !stop_tail, pass.frame, g, played ? epoch : 0);
        if (epoch != 0 && (played || tail)) {
            s->applied_silent = tail || v.muted != 0;
            if (tail) {
                s->applied_volume = 0.0f;
                s->applied_epoch = epoch;
            }
        }
        snx_slot_unlock(s);
        if (follows)
            ended_at = offset + (stream ? static_cast<int32_t>(std::max<int64_t>(sv.end_frames, 0))
                                        : frames_until_end(before, pass, pass.size - skip, r));
        // The buffer stays until this pass is over, whatever the API does now.
        if (own) {
            snx_call_sound_callback(v, pass);
            if (fused || target != pass.out) {
                r.mix(target, target, own, pass.size);
                if (fused) ++pass.entries;
            }
        }
        if (queued > 0) start_queued(queued - 1, pass.first + ended_at);
        if (report.callback) {
            chain.at = pass.first + ended_at;
            report.callback(i, report.user);
            chain.at = chain.limit;
        }
        return true;
    };
    e.live_sounds.walk(count, visit);
    for (int32_t k = 0; k < chain.count; ++k) visit(chain.list[k]);
    chain.active = false;
}

// The list combined into the device buffer.
void combine_stage(SnxMixPass& pass) {
    if (pass.entries == 0)
        ZERO(pass.out, pass.size);
    else if (pass.entries == 1)
        COPY(pass.out, pass.list[0], pass.size);
    else
        snx_mix_down(pass.out, pass.list, pass.entries, pass.size);
}

// A buffer's frames scaled by a gain moving from `from` to `to` over the
// first `frames` frames and held after them, with SCALE16's rounding.
void scale_ramped(uint8_t* p, int32_t size, int32_t frame, double from, double to, int32_t frames) {
    SnxFactorRamp ramp(from, to, frames);
    const int64_t held = snx_scale_factor(static_cast<float>(to));
    const int32_t n = size / frame;
    for (int32_t k = 0; k < n; ++k, p += frame) {
        const int64_t f = k < frames ? ramp.next() : held;
        for (int32_t c = 0; c < frame; c += 2) snx_store16(p + c, snx_scale_sample(snx_load16(p + c), f));
    }
}

// The stream's buffer, through the bus it is on: held by a paused bus (the
// stream is not read), dropped by a muted one, scaled by the buses' gain,
// and into the bus's own buffer when it has one.
void stream_stage(SnxMixPass& pass) {
    const int32_t index = snx_buses.stream_bus.load(snx_relaxed);
    const SnxBusPass& bus = snx_bus_of(*pass.buses, index);
    if (bus.paused) {
        pass.streams = 0;
        return;
    }
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // No decoder thread in a page: the streamed sounds decode here, ahead
    // of the pass that plays them.
    while (snx_streams_pump()) {
    }
#endif
    pass.streams = snx_mix_stream(pass.size, pass.channels, pass.list, &pass.entries);
    if (pass.entries == 0 || bus.plain()) return;
    auto* buffer = static_cast<uint8_t*>(pass.list[0]);
    if (bus.muted) {
        pass.entries = 0;
        return;
    }
    if (bus.moves())
        scale_ramped(buffer, pass.size, pass.frame, bus.gain_from, bus.gain_to, bus.frames);
    else if (bus.gain_to != 1.0)
        snx_engine.routines.scale(buffer, buffer, static_cast<float>(bus.gain_to), pass.size);
    uint8_t* target = snx_bus_target(*pass.buses, index, nullptr);
    if (target) {
        snx_engine.routines.mix(target, target, buffer, pass.size);
        pass.entries = 0;
    }
}

thread_local bool in_pass = false;
// Blocks calls from this pass's callbacks let go of; freed at its end.
std::vector<void*> freed_after_pass;

// Marks the pass running on this thread for its whole life.
struct PassScope {
    PassScope() { in_pass = true; }
    ~PassScope() {
        for (void* block : freed_after_pass) std::free(block);
        freed_after_pass.clear();
        in_pass = false;
    }
};

}  // namespace

bool snx_in_pass() { return in_pass; }

int64_t snx_start_frame(int32_t index, int64_t requested) {
    if (!in_pass || !chain.active) return requested;
    const int64_t at = requested > 0 ? requested : chain.at;
    chain_register(index, at);
    return at;
}

void snx_free_after_pass(void* block) {
    if (in_pass)
        freed_after_pass.push_back(block);
    else
        std::free(block);
}

void snx_mix_down(void* destination, void* const* list, int32_t n, int32_t size) {
    if (n < 2) return;
    const SnxMixFn mix = snx_engine.routines.mix ? snx_engine.routines.mix : MIX16;
    mix(destination, list[0], list[1], size);
    for (int32_t k = 2; k < n; ++k) mix(destination, destination, list[k], size);
}

void snx_fill_buffer(Plugin* plugin) {
    if (!plugin || !plugin->buffer || plugin->buffersize < 4) return;
    SoundEngine& e = snx_engine;
    // The pass is marked running before it looks at anything, so the API,
    // having closed the mixer (work_buffersize 0), can wait it out.
    e.pass_serial.fetch_add(1, std::memory_order_seq_cst);
    // The work buffers were made for the size the plug-in announced at
    // PLUG_INIT; a larger request is not served.
    if (plugin->buffersize > e.work_buffersize.load(std::memory_order_seq_cst) || !e.routines.copy_right) {
        e.pass_serial.fetch_add(1, std::memory_order_release);
        return;
    }

    const PassScope scope;
    SnxMixPass pass;
    pass.out = static_cast<uint8_t*>(plugin->buffer);
    pass.size = plugin->buffersize;
    pass.channels = plugin->channels;
    pass.frames = snx_frames_per_buffer(pass.size, pass.channels);
    pass.entries = 0;
    pass.streams = 0;
    pass.frame = e.routines.pan ? 4 : 2;
    pass.resampler = e.resampler.load(snx_relaxed);
    pass.smooth_frames = std::max(1, static_cast<int32_t>(std::lround(plugin->rate * 0.005)));

    // The buses' part in this pass (the output thread's own, as the pass is).
    static SnxBusFrame buses;
    snx_buses_begin_pass(&buses, pass.size / pass.frame);
    pass.buses = &buses;
    snx_buses_clear_submixes(buses, pass.size);

    pass.first = e.playedbytes_total.fetch_add(pass.size, snx_relaxed) / pass.frame;
    // The stream stage comes first: its buffer heads the list.
    stream_stage(pass);
    const int32_t playing = count_playing(buses);
    e.playingsounds.store(playing, snx_relaxed);
    pass.id = e.pass_serial.load(snx_relaxed);
    const int32_t heard = std::max(1, std::min(e.maxchannels.load(snx_relaxed), SNX_MIX_LIST) - pass.entries);
    pass.choosing = playing > heard && choose_voices(pass, heard, pass.id);
    e.playingstreams.store(pass.streams, snx_relaxed);
    // The fused path adds every voice straight into the device buffer, which
    // starts as the stream's buffer or silence; it needs whole frames.
    const bool fused = e.staged_mixing.load(snx_relaxed) == 0 && pass.size % pass.frame == 0;
    if (fused) combine_stage(pass);
    // Also with nothing playing: a sound the API stopped is reported (and
    // freed when not kept) in the next pass.
    if (playing > 0 || e.live_sounds.lowest(e.soundcount.load(std::memory_order_acquire)) >= 0)
        sound_stage(pass, fused);
    if (!fused) combine_stage(pass);
    snx_buses_finish_pass(buses, pass.out, pass.size, pass.channels, pass.frames);
    snx_master_stage(pass);

    e.pass_serial.fetch_add(1, std::memory_order_release);
}
