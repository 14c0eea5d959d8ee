// SPDX-License-Identifier: Zlib
// The mixer: what one pass writes into the device buffer, and which sounds it
// advances, counts and frees.
#include <chrono>
#include <cmath>
#include <future>
#include <numeric>

#include "fake_plugin.h"
#include "sound/plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_mixer.h"
#include "sound/snx_sounds.h"

namespace {

using Samples = std::vector<int16_t>;

class Mixer : public fake::Engine {
protected:
    static constexpr int32_t frames = 64;  // per device buffer

    void open(int32_t channels = 2) { ASSERT_EQ(init_engine(44100, channels, frames), 1); }

    // A wave whose samples are `value(i)` for sample index i.
    template <typename F>
    int32_t make_wave(int32_t length, F value) {
        int32_t w = -1;
        int16_t* s = nullptr;
        EXPECT_EQ(SNX_CREATE_WAVE(length, &w, &s), 1);
        const int32_t n = length * SNX_GET_PLUGCHANNELS();
        for (int32_t i = 0; i < n; ++i) s[i] = static_cast<int16_t>(value(i));
        return w;
    }
    int32_t constant_wave(int16_t v, int32_t length = 1000) {
        return make_wave(length, [v](int32_t) { return v; });
    }
    int32_t ramp_wave(int32_t length = 1000) {
        return make_wave(length, [](int32_t i) { return i; });
    }
    int32_t play(int32_t w, float speed = 1.0f, float volume = 1.0f, float pan = 0.0f, int32_t loops = 1) {
        int32_t s = -1;
        EXPECT_EQ(SNX_PLAY_WAVE(w, loops, speed, volume, pan, &s), 1);
        return s;
    }
    int position_of(int32_t s) {
        uint8_t *start, *position;
        SNX_GET_SOUNDPOINTERS(s, &start, &position, nullptr, nullptr, nullptr);
        return static_cast<int>((position - start) / 2);
    }
};

TEST_F(Mixer, NoSoundsGiveSilence) {
    open();
    const Samples out = pump();
    EXPECT_EQ(out, Samples(2 * frames, 0));
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 0);
}

TEST_F(Mixer, OneSoundAtUnityIsAPlainCopy) {
    open();
    const int32_t s = play(ramp_wave());
    Samples want(2 * frames);
    std::iota(want.begin(), want.end(), 0);
    EXPECT_EQ(pump(), want);
    std::iota(want.begin(), want.end(), 2 * frames);
    EXPECT_EQ(pump(), want);
    EXPECT_EQ(position_of(s), 4 * frames);
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 1);
}

TEST_F(Mixer, SumsSaturateAlongTheChain) {
    open();
    struct Case {
        std::vector<int16_t> voices;
        int16_t expected;
    };
    const Case cases[] = {
        {{20000, 20000}, 32767},
        {{-20000, -20000}, -32768},
        {{20000, -5000}, 15000},
        // Clipped part-way, then the next voice is added to the clipped value.
        {{30000, 30000, -30000}, 2767},
        {{-30000, -30000, 30000}, -2768},
    };
    for (const Case& c : cases) {
        SetUp();
        open();
        for (int16_t v : c.voices) play(constant_wave(v));
        const Samples out = pump();
        EXPECT_EQ(out[0], c.expected);
        EXPECT_EQ(out[2 * frames - 1], c.expected);
    }
}

TEST_F(Mixer, VolumePanAndMasterVolume) {
    open();
    struct Case {
        float volume, pan, master;
        int16_t left, right;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 1.0f, 500, 500},  {1.0f, 0.5f, 1.0f, 500, 1000},  {1.0f, -0.25f, 1.0f, 1000, 750},
        {1.0f, 0.0f, 2.0f, 2000, 2000}, {0.5f, 0.5f, 0.5f, 125, 250},  {1.0f, 0.0f, 0.0005f, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        open();
        play(constant_wave(1000), 1.0f, c.volume, c.pan);
        SNX_SET_MASTERVOLUME(c.master);
        const Samples out = pump();
        EXPECT_EQ(out[0], c.left) << c.volume << " " << c.pan << " " << c.master;
        EXPECT_EQ(out[1], c.right) << c.volume << " " << c.pan << " " << c.master;
    }
}

TEST_F(Mixer, MonoDeviceSkipsPanning) {
    open(1);
    play(constant_wave(1000), 1.0f, 1.0f, 1.0f);
    const Samples out = pump();
    EXPECT_EQ(out, Samples(frames, 1000));
}

TEST_F(Mixer, PausedNeitherAdvancesNorSoundsMutedAdvancesUnheard) {
    open();
    const int32_t w = ramp_wave();
    const int32_t paused = play(w), muted = play(w);
    SNX_SET_SOUNDPAUSED(paused, 1);
    SNX_SET_SOUNDMUTED(muted, 1);
    EXPECT_EQ(pump(), Samples(2 * frames, 0));
    EXPECT_EQ(position_of(paused), 0);
    EXPECT_EQ(position_of(muted), 2 * frames);
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 1);  // the muted one counts, the paused one does not
}

// Sounds beyond the limit are not heard but move on as muted ones do, so that
// they end and their slots are freed.
TEST_F(Mixer, MaxChannelsLimitsWhatIsHeard) {
    open();
    const int32_t w = constant_wave(100);
    std::vector<int32_t> s;
    for (int i = 0; i < 4; ++i) s.push_back(play(w));
    const int32_t short_wave = make_wave(frames / 2, [](int32_t) { return 5000; });
    ASSERT_EQ(SNX_PLAY_WAVE(short_wave, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);  // slot 4, not kept
    SNX_SET_MAXCHANNELS(2);
    const Samples out = pump();
    EXPECT_EQ(out, Samples(2 * frames, 200));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(position_of(s[static_cast<size_t>(i)]), 2 * frames) << i;
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 5);
    EXPECT_FALSE(snx_sound_valid(4));  // ended unheard, slot freed
    pump();
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 4);
}

// The walk visits only the sounds that play, in slot order, wherever they lie
// in a large table of stopped and free slots; new sounds take the lowest
// free slot.
TEST_F(Mixer, PlayingSoundsAreMixedInSlotOrderAmongManySlots) {
    for (const int32_t staged : {0, 1}) {
        SetUp();
        open();
        snx_engine.staged_mixing = staged;
        const int32_t w = constant_wave(1);
        std::vector<int32_t> kept(300);
        for (int32_t& k : kept) ASSERT_EQ(SNX_CREATE_SOUND(w, &k), 1);
        for (const int32_t gone : {260, 5, 70}) ASSERT_EQ(SNX_DESTROY_SOUND(&kept[static_cast<size_t>(gone)]), 1);
        // Clipped part-way only in slot order: 30000 + 30000 -> 32767, - 30000.
        EXPECT_EQ(play(constant_wave(30000)), 5);
        EXPECT_EQ(play(constant_wave(30000)), 70);
        EXPECT_EQ(play(constant_wave(-30000)), 260);
        EXPECT_EQ(play(w), 300);  // no free slot left: the table grows
        ASSERT_EQ(SNX_PLAY_SOUND(kept[299], 1), 1);
        const Samples out = pump();
        EXPECT_EQ(out[0], 2767 + 2) << "staged " << staged;
        EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 5);
        snx_engine.staged_mixing = 0;
    }
}

// A loop count set while a pass renders the sound (here from its own
// callback, which runs inside the pass) keeps that pass's advance: the next
// buffer continues where this one ended.
int32_t looping_sound = -1;
void set_loops_from_inside(int16_t*, int32_t, int32_t) { SNX_SET_SOUNDLOOPS(looping_sound, 7); }

TEST_F(Mixer, LoopsSetDuringAPassKeepItsAdvance) {
    open();
    looping_sound = play(ramp_wave(), 1.0f, 1.0f, 0.0f, 3);
    SNX_SET_SOUNDCALLBACK(looping_sound, set_loops_from_inside);
    SNX_ENABLE_SOUNDCALLBACK(looping_sound);
    const Samples first = pump();
    EXPECT_EQ(position_of(looping_sound), 2 * frames);
    const Samples second = pump();
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(second[0], 2 * frames);
    int32_t loops = 0;
    SNX_GET_SOUNDLOOPS(looping_sound, &loops);
    EXPECT_EQ(loops, 7);  // the API's count wins over the pass's
}

// SNX_SET_SOUNDLOOPS on a kept sound that has ended plays it again, forwards
// from its start, backwards from its end.
TEST_F(Mixer, LoopsSetOnAnEndedKeptSoundPlayItAgain) {
    struct Case {
        float speed;
        int16_t first, second;
    };
    for (const Case c : {Case{1.0f, 0, 1}, Case{-1.0f, 19, 18}, Case{2.0f, 0, 2}}) {
        SetUp();
        open(1);
        const int32_t s = play(make_wave(20, [](int32_t i) { return i; }), c.speed);
        if (c.speed < 0) SNX_SET_SOUNDLOOPS(s, 2);  // backwards the first pass wraps at once
        pump();
        EXPECT_EQ(pump(), Samples(frames, 0));
        int32_t loops = -1;
        SNX_GET_SOUNDLOOPS(s, &loops);
        ASSERT_EQ(loops, 0);
        ASSERT_EQ(SNX_SET_SOUNDLOOPS(s, 1), 1);
        const Samples again = pump();
        EXPECT_EQ(again[0], c.first) << c.speed;
        EXPECT_EQ(again[1], c.second) << c.speed;
        EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 1);
    }
}

TEST_F(Mixer, MutedSoundsDoNotCountTowardsMaxChannels) {
    open();
    const int32_t w = constant_wave(100);
    const int32_t muted = play(w);
    SNX_SET_SOUNDMUTED(muted, 1);
    const int32_t a = play(w), b = play(w);
    SNX_SET_MAXCHANNELS(2);
    EXPECT_EQ(pump()[0], 200);
    EXPECT_EQ(position_of(a), 2 * frames);
    EXPECT_EQ(position_of(b), 2 * frames);
}

TEST_F(Mixer, UnkeptSoundFreesItsSlotInThePassItEnds) {
    open();
    const int32_t w = make_wave(frames + 10, [](int32_t) { return 7; });
    ASSERT_EQ(SNX_PLAY_WAVE(w, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
    pump();
    EXPECT_TRUE(snx_sound_valid(0));
    const Samples out = pump();
    EXPECT_FALSE(snx_sound_valid(0));
    EXPECT_EQ(out[2 * 10 - 1], 7);  // the last 10 frames of the wave
    EXPECT_EQ(out[2 * 10], 0);      // then silence in the same buffer
    EXPECT_EQ(snx_sound_slot(0)->mixbuffer.load() != nullptr, true);  // kept for reuse
}

TEST_F(Mixer, LoopsZeroEndsTheSoundAtTheNextPass) {
    open();
    const int32_t s = play(constant_wave(5), 1.0f, 1.0f, 0.0f, 10);
    pump();
    SNX_SET_SOUNDLOOPS(s, 0);
    EXPECT_EQ(pump(), Samples(2 * frames, 0));
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 0);
}

TEST_F(Mixer, SpeedsPlayThroughTheWave) {
    open(1);
    const int32_t w = ramp_wave();
    play(w, 2.0f);
    Samples out = pump();
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[frames - 1], 2 * (frames - 1));

    SetUp();
    open(1);
    play(ramp_wave(), -1.0f, 1.0f, 0.0f, 2);
    out = pump();
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 999);
    EXPECT_EQ(out[2], 998);
}

// SNX_PLAY_WAVE takes its volume as given (SNX_SET_SOUNDVOLUME limits it):
// above 1 louder, held to 16 bits; a negative factor inverts; NaN is silence.
TEST_F(Mixer, PlayWaveTakesItsVolumeFactorAsGiven) {
    struct Case {
        float volume;
        int16_t heard;
    };
    const Case cases[] = {{1.0f, 1000},  {0.5f, 500},     {5.0f, 5000}, {40.0f, 32767},
                          {-1.0f, -1000}, {-40.0f, -32768}, {NAN, 0},     {0.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        SetUp();
        open();
        play(constant_wave(1000), 1.0f, c.volume);
        const Samples out = pump();
        EXPECT_EQ(out[0], c.heard);
        EXPECT_EQ(out[1], c.heard);
    }
}

// Played backwards, a sound starts at the wave's first frame and wraps from
// there at once, which spends one of its loops: with loops 1 it plays that
// one frame, with loops 2 the frame and then the wave once backwards.
TEST_F(Mixer, BackwardsOneLoopIsOneFrameAndTwoLoopsPlayTheWaveOnce) {
    struct Case {
        int32_t loops;
        Samples heard;  // then silence
    };
    Samples once = {0};
    for (int16_t v = 19; v >= 0; --v) once.push_back(v);
    const Case cases[] = {{1, {0}}, {2, once}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        SetUp();
        open(1);
        play(ramp_wave(20), -1.0f, 1.0f, 0.0f, c.loops);
        Samples out = pump();
        Samples want = c.heard;
        want.resize(out.size(), 0);
        EXPECT_EQ(out, want);
        EXPECT_EQ(pump(), Samples(out.size(), 0));  // it has ended
    }
}

std::vector<Samples> callback_buffers;
int32_t callback_channels = 0, callback_frames = 0;
void remember(int16_t* s, int32_t channels, int32_t frames) {
    callback_buffers.emplace_back(s, s + channels * frames);
    callback_channels = channels;
    callback_frames = frames;
}
void halve(int16_t* s, int32_t channels, int32_t frames) {
    for (int32_t i = 0; i < channels * frames; ++i) s[i] = static_cast<int16_t>(s[i] / 2);
}

TEST_F(Mixer, CallbacksSeeTheirBuffersAndMayChangeThem) {
    open();
    const int32_t s = play(constant_wave(1000), 1.0f, 0.5f);
    callback_buffers.clear();
    SNX_SET_SOUNDCALLBACK(s, halve);
    SNX_ENABLE_SOUNDCALLBACK(s);
    SNX_SET_MASTERCALLBACK(remember);
    SNX_ENABLE_MASTERCALLBACK();
    const Samples out = pump();
    EXPECT_EQ(out[0], 250);  // volume, then the sound's callback, then the master callback
    ASSERT_EQ(callback_buffers.size(), 1u);
    EXPECT_EQ(callback_buffers[0], out);
    EXPECT_EQ(callback_channels, 2);
    EXPECT_EQ(callback_frames, frames);
}

TEST_F(Mixer, MutedSoundGetsNoCallback) {
    open();
    const int32_t s = play(constant_wave(1000));
    callback_buffers.clear();
    SNX_SET_SOUNDCALLBACK(s, remember);
    SNX_ENABLE_SOUNDCALLBACK(s);
    SNX_SET_SOUNDMUTED(s, 1);
    pump();
    EXPECT_TRUE(callback_buffers.empty());
}

TEST_F(Mixer, BadFillRequestsWriteNothing) {
    open();
    play(constant_wave(1000));
    const int32_t before = SNX_GET_PLAYEDBYTES();
    const Samples tiny = pump(2);
    EXPECT_EQ(tiny[0], 0x5A5A);
    // More than the plug-in announced at PLUG_INIT: the work buffers are smaller.
    const Samples big = pump(4 * frames * 2);
    EXPECT_EQ(big[0], 0x5A5A);
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), before);
    snx_fill_buffer(nullptr);
    Plugin* r = fake::device.record;
    r->buffer = nullptr;
    snx_fill_buffer(r);
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), before);
    // A shorter request is fine.
    const Samples half = pump(frames * 2);
    EXPECT_EQ(half[0], 1000);
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), before + frames * 2);
}

TEST_F(Mixer, ReinitForABiggerDeviceResizesSlotBuffers) {
    open();
    const int32_t s = play(constant_wave(1000, 10000), 1.0f, 1.0f, 0.0f, 5);
    ASSERT_EQ(init_engine(44100, 2, 1024), 1);
    const Samples out = pump();
    ASSERT_EQ(out.size(), 2048u);
    EXPECT_EQ(out[2047], 1000);
    EXPECT_GE(snx_sound_slot(s)->mixbuffer_size, 4096 + 512);
}

TEST_F(Mixer, PlayingCountsNeedAPlayingPlugin) {
    open();
    play(constant_wave(1000));
    pump();
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 1);
    SNX_STOP();
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 0);
    EXPECT_EQ(SNX_GET_PLAYINGSTREAMS(), 0);
}

TEST(MixDown, ChainsTheListInOrder) {
    Samples a{30000, 1}, b{30000, 2}, c{-30000, 3}, d(2);
    void* list[] = {a.data(), b.data(), c.data()};
    snx_mix_down(d.data(), list, 3, 4);
    EXPECT_EQ(d, (Samples{2767, 6}));
    Samples untouched{9, 9};
    snx_mix_down(untouched.data(), list, 1, 4);
    EXPECT_EQ(untouched, (Samples{9, 9}));
}

// A caller preempted inside its few stores holds a sound's lock, or has its
// settings half written: the pass goes on without waiting. The held sound
// comes one pass later, the half-written one plays its last whole settings.
TEST_F(Mixer, APassNeverWaitsForACaller) {
    open();
    const int32_t held = play(constant_wave(100));
    const int32_t other = play(constant_wave(1000));
    Sound* h = snx_sound_slot(held);
    Sound* o = snx_sound_slot(other);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(o, nullptr);

    snx_slot_lock(h);
    auto pass = std::async(std::launch::async, [this] { return pump(); });
    const bool done = pass.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    snx_slot_unlock(h);  // lets a waiting pass finish, so the test can report
    EXPECT_TRUE(done) << "the pass waited for the caller holding a sound's lock";
    const Samples first = pass.get();
    EXPECT_EQ(first[0], 1000);
    EXPECT_EQ(position_of(held), 0);
    EXPECT_EQ(pump()[0], 1100);
    EXPECT_EQ(position_of(held), 2 * frames);

    snx_settings_begin(o);
    auto copy = std::async(std::launch::async, [this] { return pump(); });
    const bool copied = copy.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    snx_settings_end(o);
    EXPECT_TRUE(copied) << "the pass waited for the caller changing a sound's settings";
    EXPECT_EQ(copy.get()[0], 1100);
}

}  // namespace
