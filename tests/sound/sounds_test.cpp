// SPDX-License-Identifier: Zlib
// Sounds: starting, the per-sound controls and their clamping, slots and
// handles, callbacks.
#include <cmath>

#include "fake_plugin.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_sounds.h"

namespace {

// Fixture for a fresh stereo engine at 44100 Hz with 256-frame passes and one wave of 1000 frames.
// Since nothing else has been created, the first sound a test starts gets handle 0, and a single
// play at normal speed ends within four passes. Several tests below rely on those two facts.
class Sounds : public fake::Engine {
protected:
    int32_t wave = -1;
    // Interleaved 16-bit stereo, so the wave's 1000 frames take 2000 samples, or 4000 bytes.
    int16_t* samples = nullptr;
    void SetUp() override {
        // A failed ASSERT here keeps the test body from running, so no test works on a wave that
        // was never made.
        fake::Engine::SetUp();
        ASSERT_EQ(init_engine(44100, 2, 256), 1);
        ASSERT_EQ(SNX_CREATE_WAVE(1000, &wave, &samples), 1);
    }
    // Passes a handle out, which makes the sound a kept one: its slot stays taken after the sound
    // ends. Tests that want the slot freed at the end pass nullptr to SNX_PLAY_WAVE instead.
    // EXPECT is used because ASSERT cannot return from a function with a result; a failed start
    // gives back -1.
    int32_t play(float speed = 1.0f, float volume = 1.0f, float pan = 0.0f, int32_t loops = 1) {
        int32_t s = -1;
        EXPECT_EQ(SNX_PLAY_WAVE(wave, loops, speed, volume, pan, &s), 1);
        return s;
    }
    float speed_of(int32_t s) {
        // NaN equals nothing, so a getter that leaves the value unwritten fails any comparison
        // made by the caller.
        float v = NAN;
        EXPECT_EQ(SNX_GET_SOUNDSPEED(s, &v), 1);
        return v;
    }
};

// Starting replaces arguments out of range rather than refusing them. Loops below 1 become 1,
// speed 0 becomes 1, and other speeds keep their sign while their size is held between 1.5258e-6
// and 16383: -20000 is stored as -16383.
TEST_F(Sounds, PlayWaveNormalisesItsArguments) {
    struct Case {
        int32_t loops;
        float speed, volume, pan;
        int32_t want_loops;
        float want_speed, want_volume, want_pan;
    };
    const Case cases[] = {
        {0, 1.0f, 1.0f, 0.0f, 1, 1.0f, 1.0f, 0.0f},
        {-5, 1.0f, 1.0f, 0.0f, 1, 1.0f, 1.0f, 0.0f},
        {3, 0.0f, 1.0f, 0.0f, 3, 1.0f, 1.0f, 0.0f},
        {1, 20000.0f, 1.0f, 0.0f, 1, 16383.0f, 1.0f, 0.0f},
        {1, -20000.0f, 1.0f, 0.0f, 1, -16383.0f, 1.0f, 0.0f},
        {1, 1e-9f, 1.0f, 0.0f, 1, 1.5258e-6f, 1.0f, 0.0f},
        {1, -1e-9f, 1.0f, 0.0f, 1, -1.5258e-6f, 1.0f, 0.0f},
        {1, 1.0f, 5.0f, 3.0f, 1, 1.0f, 5.0f, 1.0f},  // volume is taken unchanged here
        {1, 1.0f, -2.0f, 0.0f, 1, 1.0f, -2.0f, 0.0f},  // ... inverting the wave
        // ... as far as the gain stages take it: NaN is silence, and past
        // 65536 every sample saturates.
        {1, 1.0f, NAN, 0.0f, 1, 1.0f, 0.0f, 0.0f},
        {1, 1.0f, 1e30f, 0.0f, 1, 1.0f, 65536.0f, 0.0f},
        {1, 1.0f, -INFINITY, 0.0f, 1, 1.0f, -65536.0f, 0.0f},
        {1, 1.0f, 1.0f, -7.0f, 1, 1.0f, 1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // The helper takes loops last, unlike the table's column order.
        const int32_t s = play(c.speed, c.volume, c.pan, c.loops);
        int32_t loops = -1;
        float volume = NAN, pan = NAN;
        ASSERT_EQ(SNX_GET_SOUNDLOOPS(s, &loops), 1);
        SNX_GET_SOUNDVOLUME(s, &volume);
        SNX_GET_SOUNDPAN(s, &pan);
        EXPECT_EQ(loops, c.want_loops);
        EXPECT_EQ(speed_of(s), c.want_speed) << c.speed;
        EXPECT_EQ(volume, c.want_volume);
        EXPECT_EQ(pan, c.want_pan);
    }
}

// The setters have limits of their own, different from those at the start of a sound: volume is
// held to 0..2 here, so 5 becomes 2 and -1 becomes 0, where SNX_PLAY_WAVE keeps both 5 and -2.
TEST_F(Sounds, ControlsClampWhatTheyStore) {
    const int32_t s = play();
    // 0.00005 checks that a tiny positive volume is stored as exact silence.
    const std::pair<float, float> volumes[] = {{5.0f, 2.0f}, {0.00005f, 0.0f}, {0.5f, 0.5f}, {-1.0f, 0.0f}};
    for (const auto& [in, stored] : volumes) {
        ASSERT_EQ(SNX_SET_SOUNDVOLUME(s, in), 1);
        float v;
        SNX_GET_SOUNDVOLUME(s, &v);
        EXPECT_EQ(v, stored) << in;
    }
    const std::pair<float, float> speeds[] = {{0.0f, 1.0f}, {-3.0f, -3.0f}, {1e6f, 16383.0f}};
    for (const auto& [in, stored] : speeds) {
        ASSERT_EQ(SNX_SET_SOUNDSPEED(s, in), 1);
        EXPECT_EQ(speed_of(s), stored) << in;
    }
    // A loop count of 0 is kept by this setter, while starting a sound with 0 plays it once. Only
    // the negative count turns into 1.
    const std::pair<int32_t, int32_t> loops[] = {{-3, 1}, {0, 0}, {7, 7}};
    for (const auto& [in, stored] : loops) {
        ASSERT_EQ(SNX_SET_SOUNDLOOPS(s, in), 1);
        int32_t v;
        SNX_GET_SOUNDLOOPS(s, &v);
        EXPECT_EQ(v, stored) << in;
    }
    ASSERT_EQ(SNX_SET_SOUNDMUTED(s, 5), 1);
    ASSERT_EQ(SNX_SET_SOUNDPAUSED(s, -1), 1);
    int32_t muted, paused;
    SNX_GET_SOUNDMUTED(s, &muted);
    SNX_GET_SOUNDPAUSED(s, &paused);
    EXPECT_EQ(muted, 5);  // flags are stored unchanged
    EXPECT_EQ(paused, -1);
}

// Panning lowers the gain of the side moved away from and leaves the other at 1. At -0.25 the
// right gain is 1 - 0.25 = 0.75; 2.0 is first held to 1, which leaves the left at 0. Every
// expected gain is exact in binary, so plain equality works.
TEST_F(Sounds, PanDerivesTheGains) {
    struct Case {
        float pan, left, right;
    };
    const Case cases[] = {{-0.25f, 1.0f, 0.75f}, {0.5f, 0.5f, 1.0f}, {0.0f, 1.0f, 1.0f}, {2.0f, 0.0f, 1.0f},
                          {-1.0f, 1.0f, 0.0f}};
    const int32_t s = play();
    Sound* slot = snx_sound_slot(s);
    for (const Case& c : cases) {
        ASSERT_EQ(SNX_SET_SOUNDPAN(s, c.pan), 1);
        EXPECT_EQ(slot->leftgain.load(), c.left) << c.pan;
        EXPECT_EQ(slot->rightgain.load(), c.right) << c.pan;
    }
}

TEST_F(Sounds, InvalidHandlesAndNullOutsAreRefused) {
    const int32_t s = play();
    float f;
    int32_t i;
    // One handle below the range, the slot just after the only sound, and one far beyond the
    // table.
    for (int32_t bad : {-1, s + 1, 1000000}) {
        EXPECT_EQ(SNX_SET_SOUNDVOLUME(bad, 1.0f), 0);
        EXPECT_EQ(SNX_SET_SOUNDLOOPS(bad, 1), 0);
        EXPECT_EQ(SNX_PLAY_SOUND(bad, 1), 0);
        EXPECT_EQ(SNX_GET_SOUNDSPEED(bad, &f), 0);
        EXPECT_EQ(SNX_GET_SOUNDPOINTERS(bad, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(SNX_ENABLE_SOUNDCALLBACK(bad), 0);
    }
    EXPECT_EQ(SNX_GET_SOUNDSPEED(s, nullptr), 0);
    EXPECT_EQ(SNX_GET_SOUNDLOOPS(s, nullptr), 0);
    EXPECT_EQ(SNX_DESTROY_SOUND(nullptr), 0);
    EXPECT_EQ(SNX_CREATE_SOUND(wave, nullptr), 0);
    // A null handle out is accepted by SNX_PLAY_WAVE, so the refusal here comes from the wave
    // number alone.
    EXPECT_EQ(SNX_PLAY_WAVE(wave + 1, 1, 1.0f, 1.0f, 0.0f, nullptr), 0);
    EXPECT_EQ(SNX_PLAY_WAVE(-1, 1, 1.0f, 1.0f, 0.0f, &i), 0);
}

TEST_F(Sounds, LowestFreeSlotIsReused) {
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, nullptr), 1);
    EXPECT_EQ(snx_engine.soundcount.load(), 2);
    // 1000 frames at 256 per pass: both end in the fourth pass and free their slots.
    for (int i = 0; i < 4; ++i) pump();
    EXPECT_FALSE(snx_sound_valid(0));
    EXPECT_FALSE(snx_sound_valid(1));
    int32_t s = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, &s), 1);
    EXPECT_EQ(s, 0);
    // Still 2 with one live sound: the count covers the slots in use so far, freed ones included,
    // and reusing slot 0 does not raise it.
    EXPECT_EQ(snx_engine.soundcount.load(), 2);
}

TEST_F(Sounds, KeptSoundSurvivesItsEndAndRestarts) {
    const int32_t s = play();
    // The wave ends in the fourth pass; the fifth runs with the sound already over.
    for (int i = 0; i < 5; ++i) pump();
    ASSERT_TRUE(snx_sound_valid(s));
    int32_t loops = -1;
    SNX_GET_SOUNDLOOPS(s, &loops);
    EXPECT_EQ(loops, 0);
    // A restart with 0 loops plays once, as a start does.
    ASSERT_EQ(SNX_PLAY_SOUND(s, 0), 1);
    SNX_GET_SOUNDLOOPS(s, &loops);
    EXPECT_EQ(loops, 1);
    uint8_t *start = nullptr, *position = nullptr;
    ASSERT_EQ(SNX_GET_SOUNDPOINTERS(s, &start, &position, nullptr, nullptr, nullptr), 1);
    // No pass has run since the restart, so the position must still be at the first sample.
    EXPECT_EQ(position, start);
}

// A created sound holds 0 loops, which is what keeps the mixer from playing it until
// SNX_PLAY_SOUND gives it a count.
TEST_F(Sounds, CreatedSoundIsSilentUntilPlayed) {
    int32_t s = -1;
    ASSERT_EQ(SNX_CREATE_SOUND(wave, &s), 1);
    int32_t loops = -1;
    SNX_GET_SOUNDLOOPS(s, &loops);
    EXPECT_EQ(loops, 0);
    pump();
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 0);
    ASSERT_EQ(SNX_PLAY_SOUND(s, 2), 1);
    pump();
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 1);
}

TEST_F(Sounds, DestroyWritesMinusOneAndFreesTheSlot) {
    int32_t s = play();
    // Fetched before the destroy, which overwrites the handle with -1 and leaves no way to look
    // the slot up.
    Sound* slot = snx_sound_slot(s);
    ASSERT_EQ(SNX_DESTROY_SOUND(&s), 1);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(slot->start.load(), nullptr);
    EXPECT_EQ(slot->mixbuffer.load(), nullptr);
    EXPECT_EQ(slot->paused.load(), 1);
    EXPECT_EQ(SNX_DESTROY_SOUND(&s), 0);
}

TEST_F(Sounds, SoundPointersWriteOnlyWhatIsAsked) {
    const int32_t s = play();
    uint8_t* end = nullptr;
    ASSERT_EQ(SNX_GET_SOUNDPOINTERS(s, nullptr, nullptr, &end, nullptr, nullptr), 1);
    // 1000 frames of 2 channels at 2 bytes a sample give 4000 bytes.
    EXPECT_EQ(end, reinterpret_cast<uint8_t*>(samples) + 4000);
    int32_t channels = 0, frames = 0;
    ASSERT_EQ(SNX_GET_SOUNDPOINTERS(s, nullptr, nullptr, nullptr, &channels, &frames), 1);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(frames, 256);
}

void record_call(int16_t*, int32_t, int32_t) {}

// A sound's callback cannot be switched on before it has a routine, but the master's can. Setting
// a routine leaves the switch off in both cases, even for the master callback that was enabled
// just before, so a caller must set first and enable afterwards.
TEST_F(Sounds, CallbackSwitches) {
    const int32_t s = play();
    EXPECT_EQ(SNX_ENABLE_SOUNDCALLBACK(s), 0);  // no routine yet
    EXPECT_EQ(SNX_DISABLE_SOUNDCALLBACK(s), 0);
    ASSERT_EQ(SNX_SET_SOUNDCALLBACK(s, record_call), 1);
    EXPECT_EQ(snx_sound_slot(s)->callbackon.load(), 0);
    EXPECT_EQ(SNX_ENABLE_SOUNDCALLBACK(s), 1);
    EXPECT_EQ(snx_sound_slot(s)->callbackon.load(), 1);
    EXPECT_EQ(SNX_DISABLE_SOUNDCALLBACK(s), 1);

    EXPECT_EQ(SNX_DISABLE_MASTERCALLBACK(), 0);  // no routine
    EXPECT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);   // enabling works without one
    EXPECT_EQ(SNX_SET_MASTERCALLBACK(record_call), 1);
    EXPECT_EQ(snx_engine.mastercallbackon.load(), 0);
    EXPECT_EQ(SNX_DISABLE_MASTERCALLBACK(), 1);
    SNX_EXIT();
    EXPECT_EQ(SNX_SET_MASTERCALLBACK(record_call), 0);
    EXPECT_EQ(SNX_ENABLE_MASTERCALLBACK(), 0);
}

TEST_F(Sounds, EverythingIsRefusedAfterExit) {
    int32_t s = play();
    SNX_EXIT();
    int32_t loops;
    EXPECT_EQ(SNX_GET_SOUNDLOOPS(s, &loops), 0);
    EXPECT_EQ(SNX_PLAY_WAVE(wave, 1, 1.0f, 1.0f, 0.0f, nullptr), 0);
    EXPECT_EQ(SNX_DESTROY_SOUND(&s), 0);
    int32_t w = 5;
    int16_t* p = nullptr;
    EXPECT_EQ(SNX_CREATE_WAVE(10, &w, &p), 0);
    // The refused call still overwrites the 5 with -1, so a caller never keeps a stale number.
    EXPECT_EQ(w, -1);
}

TEST_F(Sounds, TableGrowsAcrossChunks) {
    std::vector<int32_t> handles;
    // Fills three chunks and starts a fourth; the handles must run on without a gap, and the pass
    // must reach sounds in every chunk.
    for (int i = 0; i < 3 * SNX_SOUND_CHUNK + 5; ++i) handles.push_back(play());
    for (size_t i = 0; i < handles.size(); ++i) EXPECT_EQ(handles[i], static_cast<int32_t>(i));
    pump();
    EXPECT_EQ(SNX_GET_PLAYINGSOUNDS(), 3 * SNX_SOUND_CHUNK + 5);
}

// ------------------------------------------------------------ waves and sounds

TEST_F(Sounds, DestroyingAWaveFreesItsSounds) {
    int32_t other = -1;
    int16_t* other_samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(50, &other, &other_samples), 1);
    int32_t a = play(), b = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(other, 1, 1.0f, 1.0f, 0.0f, &b), 1);
    // Copies are passed because a successful destroy writes -1 to its argument, and the original
    // number is needed for the checks below.
    int32_t w = wave;
    ASSERT_EQ(SNX_DESTROY_WAVE(&w), 1);
    EXPECT_EQ(w, -1);
    EXPECT_FALSE(snx_sound_valid(a));
    EXPECT_TRUE(snx_sound_valid(b));
    EXPECT_EQ(a, 0);  // the caller's handle variable is not touched
    EXPECT_EQ(SNX_DESTROY_WAVE(&w), 0);
    int32_t again = wave;
    EXPECT_EQ(SNX_DESTROY_WAVE(&again), 0);  // already freed
    // The freed slot is reused, the wave count stays.
    int32_t fresh = -1;
    ASSERT_EQ(SNX_CREATE_WAVE(10, &fresh, &samples), 1);
    EXPECT_EQ(fresh, wave);
    // Two waves were made before the destroy; the new one took the freed slot instead of a third.
    EXPECT_EQ(snx_engine.wave_count.load(), 2);
}

TEST_F(Sounds, CreateWaveRefusals) {
    int32_t w = 7;
    int16_t* p = nullptr;
    EXPECT_EQ(SNX_CREATE_WAVE(0, &w, &p), 0);
    EXPECT_EQ(w, -1);
    w = 7;
    // With no place for the samples, the handle is left alone, unlike the refusal for 0 frames
    // above.
    EXPECT_EQ(SNX_CREATE_WAVE(10, &w, nullptr), 0);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(SNX_CREATE_WAVE(10, nullptr, &p), 0);
    // At 4 bytes a frame this would be 8589934588 bytes.
    EXPECT_EQ(SNX_CREATE_WAVE(2147483647, &w, &p), 0);  // more bytes than 32 bits hold
    EXPECT_EQ(w, -1);
}

}  // namespace

namespace {

// The callbacks have no user argument, so they report through these globals; -1 means not called.
int32_t g_sound_frames = -1, g_master_frames = -1, g_callback_channels = -1;
void sound_frames(int16_t*, int32_t channels, int32_t frames) {
    g_sound_frames = frames;
    g_callback_channels = channels;
}
void master_frames(int16_t*, int32_t, int32_t frames) { g_master_frames = frames; }

// Callbacks and the pointer query give the buffer size shifted right by the
// device's channel count, whatever that count is.
using DeviceFrames = fake::Engine;

// For one or two channels the shift equals dividing by the 2 or 4 bytes of a frame. For four it
// divides by 16 although a frame has 8 bytes, so the expected count is worked out from the
// plug-in's buffer size and not taken from the 512 asked for.
TEST_F(DeviceFrames, AreTheBufferSizeShiftedByTheChannels) {
    for (const int32_t channels : {1, 2, 4}) {
        SetUp();
        fake::device.force_channels = channels;
        ASSERT_EQ(init_engine(44100, channels, 512), 1);
        const int32_t expected = snx_selected_plugin()->buffersize >> channels;
        int32_t wave = -1, sound = -1;
        int16_t* samples = nullptr;
        ASSERT_EQ(SNX_CREATE_WAVE(4000, &wave, &samples), 1);
        ASSERT_EQ(SNX_CREATE_SOUND(wave, &sound), 1);
        ASSERT_EQ(SNX_SET_SOUNDCALLBACK(sound, sound_frames), 1);
        ASSERT_EQ(SNX_ENABLE_SOUNDCALLBACK(sound), 1);
        ASSERT_EQ(SNX_SET_MASTERCALLBACK(master_frames), 1);
        ASSERT_EQ(SNX_ENABLE_MASTERCALLBACK(), 1);
        ASSERT_EQ(SNX_PLAY_SOUND(sound, 1), 1);
        // Cleared just before the pass, so values left by the previous channel count cannot
        // satisfy the checks.
        g_sound_frames = g_master_frames = g_callback_channels = -1;
        pump();
        EXPECT_EQ(g_sound_frames, expected) << channels;
        EXPECT_EQ(g_master_frames, expected) << channels;
        EXPECT_EQ(g_callback_channels, channels);
        int32_t ch = 0, frames = 0;
        ASSERT_EQ(SNX_GET_SOUNDPOINTERS(sound, nullptr, nullptr, nullptr, &ch, &frames), 1);
        EXPECT_EQ(ch, channels);
        EXPECT_EQ(frames, expected) << channels;
    }
}

}  // namespace
