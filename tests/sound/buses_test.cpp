// SPDX-License-Identifier: Zlib
// Buses against a plain mix: a tree of buses with volumes, pauses and mutes
// sounds (and counts as playing) as the same sounds on the master would,
// each at its volume times the volumes on its way and paused or muted when a
// bus on the way is; a bus fade as the sounds' own fades, its pause coming
// where it ends; a bus callback sees (and may change) its bus's own mix; the
// tree's rules (no cycles, at most 8 deep, 255 buses); a bus made in a slot
// a pass still works on is a new bus.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "fake_plugin.h"
#include "sound/snx_buses.h"

namespace {

constexpr int32_t kFrames = 256;
constexpr int32_t kWaveFrames = 5000;
using Buffer = std::vector<int16_t>;

struct BusSpec {
    int32_t parent;  // index into the row's buses, -1 = the master
    float volume;
    int32_t paused;
    int32_t muted;
};
struct SoundSpec {
    int32_t bus;  // index into the row's buses, -1 = the master
    float volume;
};
struct Row {
    const char* name;
    std::vector<BusSpec> buses;
    std::vector<SoundSpec> sounds;
};

class Buses : public fake::Engine {
protected:
    // Waves of distinct tones, one per sound.
    std::vector<int32_t> make_waves(size_t n) {
        std::vector<int32_t> waves;
        for (size_t k = 0; k < n; ++k) {
            int32_t wave = -1;
            int16_t* samples = nullptr;
            EXPECT_EQ(SNX_CREATE_WAVE(kWaveFrames, &wave, &samples), 1);
            for (int i = 0; i < kWaveFrames; ++i) {
                const double t = 2 * M_PI * (300.0 + 170.0 * static_cast<double>(k)) * i / 44100;
                samples[2 * i] = static_cast<int16_t>(9000 * std::sin(t));
                samples[2 * i + 1] = static_cast<int16_t>(7000 * std::cos(t));
            }
            waves.push_back(wave);
        }
        return waves;
    }
    std::vector<Buffer> passes(int n) {
        std::vector<Buffer> out;
        for (int k = 0; k < n; ++k) out.push_back(pump());
        return out;
    }
};

// What a bus on a row's tree does to a sound: the product of the volumes on
// its way (from the top down, as the mixer multiplies) and the flags.
struct Way {
    double gain = 1.0;
    bool paused = false;
    bool muted = false;
};
Way way_of(const Row& row, int32_t bus) {
    std::vector<int32_t> chain;
    for (int32_t at = bus; at >= 0; at = row.buses[static_cast<size_t>(at)].parent) chain.push_back(at);
    Way w;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const BusSpec& b = row.buses[static_cast<size_t>(*it)];
        w.gain *= b.volume;
        w.paused = w.paused || b.paused;
        w.muted = w.muted || b.muted;
    }
    return w;
}

TEST_F(Buses, ATreeOfBusesSoundsAsThePlainMixOfItsProducts) {
    const std::vector<Row> rows = {
        {"one bus at half volume", {{-1, 0.5f, 0, 0}}, {{0, 1.0f}, {-1, 0.8f}}},
        {"a tree three deep",
         {{-1, 0.5f, 0, 0}, {0, 0.6f, 0, 0}, {1, 1.5f, 0, 0}},
         {{0, 1.0f}, {1, 0.9f}, {2, 1.2f}, {-1, 0.3f}}},
        {"sibling buses", {{-1, 0.25f, 0, 0}, {-1, 1.75f, 0, 0}}, {{0, 1.0f}, {1, 0.5f}, {1, 1.0f}}},
        {"a paused bus holds its sounds", {{-1, 1.0f, 1, 0}}, {{0, 1.0f}, {-1, 1.0f}}},
        {"a muted parent mutes its child", {{-1, 1.0f, 0, 1}, {0, 0.5f, 0, 0}}, {{1, 1.0f}, {-1, 0.7f}}},
        {"a paused grandparent", {{-1, 0.9f, 1, 0}, {0, 1.0f, 0, 0}, {1, 1.0f, 0, 0}}, {{2, 1.0f}, {0, 1.0f}}},
        {"silence at volume 0", {{-1, 0.0f, 0, 0}}, {{0, 1.0f}, {-1, 0.5f}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // With buses: set up before SNX_INIT, where a volume applies at once.
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        std::vector<int32_t> handles;
        for (const BusSpec& b : row.buses) {
            int32_t h = -1;
            ASSERT_EQ(SNX_CREATE_BUS(&h), 1);
            handles.push_back(h);
            if (b.parent >= 0) {
                ASSERT_EQ(SNX_SET_BUSPARENT(h, handles[static_cast<size_t>(b.parent)]), 1);
            }
            ASSERT_EQ(SNX_SET_BUSVOLUME(h, b.volume), 1);
            ASSERT_EQ(SNX_SET_BUSPAUSED(h, b.paused), 1);
            ASSERT_EQ(SNX_SET_BUSMUTED(h, b.muted), 1);
        }
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        std::vector<int32_t> waves = make_waves(row.sounds.size());
        for (size_t k = 0; k < row.sounds.size(); ++k) {
            int32_t s = -1;
            ASSERT_EQ(SNX_PLAY_WAVE(waves[k], 100, 1.0f, row.sounds[k].volume, 0.0f, &s), 1);
            const int32_t bus = row.sounds[k].bus;
            ASSERT_EQ(SNX_SET_SOUNDBUS(s, bus < 0 ? 0 : handles[static_cast<size_t>(bus)]), 1);
        }
        const std::vector<Buffer> with_buses = passes(3);
        const int32_t playing_on_buses = SNX_GET_PLAYINGSOUNDS();

        // The plain mix: every sound on the master at its product.
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        waves = make_waves(row.sounds.size());
        for (size_t k = 0; k < row.sounds.size(); ++k) {
            const Way w = row.sounds[k].bus < 0 ? Way{} : way_of(row, row.sounds[k].bus);
            int32_t s = -1;
            const auto volume = static_cast<float>(row.sounds[k].volume * w.gain);
            ASSERT_EQ(SNX_PLAY_WAVE(waves[k], 100, 1.0f, volume, 0.0f, &s), 1);
            ASSERT_EQ(SNX_SET_SOUNDPAUSED(s, w.paused ? 1 : 0), 1);
            ASSERT_EQ(SNX_SET_SOUNDMUTED(s, w.muted ? 1 : 0), 1);
        }
        const std::vector<Buffer> plain = passes(3);
        for (size_t k = 0; k < plain.size(); ++k) EXPECT_EQ(with_buses[k], plain[k]) << "pass " << k;
        EXPECT_EQ(playing_on_buses, SNX_GET_PLAYINGSOUNDS()) << "the sounds counted as playing";
    }
}

TEST_F(Buses, WithoutBusesAndOnTheMasterTheMixIsUnchanged) {
    ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
    const std::vector<int32_t> waves = make_waves(2);
    int32_t a = -1, b = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(waves[0], 5, 1.0f, 0.7f, -0.3f, &a), 1);
    ASSERT_EQ(SNX_PLAY_WAVE(waves[1], 5, 1.3f, 1.0f, 0.4f, &b), 1);
    const std::vector<Buffer> before = passes(2);
    int32_t bus = -1;
    ASSERT_EQ(SNX_CREATE_BUS(&bus), 1);  // a bus exists, nothing is on it
    ASSERT_EQ(SNX_SET_SOUNDBUS(a, 0), 1);
    const std::vector<Buffer> after = passes(2);

    snx_engine_reset();
    SNX_SET_PLUGPATH(plug_dir);
    ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
    const std::vector<int32_t> again = make_waves(2);
    ASSERT_EQ(SNX_PLAY_WAVE(again[0], 5, 1.0f, 0.7f, -0.3f, &a), 1);
    ASSERT_EQ(SNX_PLAY_WAVE(again[1], 5, 1.3f, 1.0f, 0.4f, &b), 1);
    const std::vector<Buffer> plain = passes(4);
    EXPECT_EQ(before[0], plain[0]);
    EXPECT_EQ(before[1], plain[1]);
    EXPECT_EQ(after[0], plain[2]);
    EXPECT_EQ(after[1], plain[3]);
}

// A bus fade and a volume change move the gain frame by frame; sounds on the
// bus fade as the same sounds faded on their own, within a unit of rounding.
TEST_F(Buses, AFadeMovesTheBusLikeTheSoundsOwnFade) {
    struct Case {
        const char* name;
        float from, to, milliseconds;
    };
    const Case cases[] = {{"down over 40 ms", 1.0f, 0.0f, 40.0f}, {"up over 12 ms", 0.2f, 1.6f, 12.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        int32_t bus = -1;
        ASSERT_EQ(SNX_CREATE_BUS(&bus), 1);
        ASSERT_EQ(SNX_SET_BUSVOLUME(bus, c.from), 1);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        std::vector<int32_t> waves = make_waves(1);
        int32_t s = -1;
        ASSERT_EQ(SNX_PLAY_WAVE(waves[0], 100, 1.0f, 1.0f, 0.0f, &s), 1);
        ASSERT_EQ(SNX_SET_SOUNDBUS(s, bus), 1);
        ASSERT_EQ(SNX_FADE_BUS(bus, c.to, c.milliseconds, 0), 1);
        const std::vector<Buffer> faded = passes(10);
        float shown = -1.0f;
        ASSERT_EQ(SNX_GET_BUSVOLUME(bus, &shown), 1);
        EXPECT_FLOAT_EQ(shown, c.to);

        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        waves = make_waves(1);
        ASSERT_EQ(SNX_PLAY_WAVE(waves[0], 100, 1.0f, c.from, 0.0f, &s), 1);
        ASSERT_EQ(SNX_FADE_SOUND(s, c.to, c.milliseconds, 0), 1);
        const std::vector<Buffer> plain = passes(10);
        int most = 0;
        for (size_t k = 0; k < plain.size(); ++k)
            for (size_t i = 0; i < plain[k].size(); ++i) most = std::max(most, std::abs(faded[k][i] - plain[k][i]));
        EXPECT_LE(most, 1);
    }
}

TEST_F(Buses, AFadeThatPausesAtItsEndHoldsTheSounds) {
    int32_t bus = -1;
    ASSERT_EQ(SNX_CREATE_BUS(&bus), 1);
    ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
    const std::vector<int32_t> waves = make_waves(1);
    int32_t s = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(waves[0], 100, 1.0f, 1.0f, 0.0f, &s), 1);
    ASSERT_EQ(SNX_SET_SOUNDBUS(s, bus), 1);
    ASSERT_EQ(SNX_FADE_BUS(bus, 0.0f, 10.0f, 1), 1);  // 441 frames: within the second pass
    passes(3);
    uint8_t* held = nullptr;
    ASSERT_EQ(SNX_GET_SOUNDPOINTERS(s, nullptr, &held, nullptr, nullptr, nullptr), 1);
    passes(2);
    uint8_t* still = nullptr;
    ASSERT_EQ(SNX_GET_SOUNDPOINTERS(s, nullptr, &still, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(held, still) << "a paused bus holds its sounds where they are";
    ASSERT_EQ(SNX_SET_BUSVOLUME(bus, 1.0f), 1);
    ASSERT_EQ(SNX_SET_BUSPAUSED(bus, 0), 1);
    const Buffer back = pump();
    EXPECT_NE(back[2 * kFrames - 2], 0) << "heard again once let go";
}

// The pause comes where the fade ends: the pass the fade ends in plays its
// last frames as the same fade without a pause does.
TEST_F(Buses, APausingFadePlaysToItsEnd) {
    std::vector<Buffer> mixed[2];
    for (int32_t pause = 0; pause < 2; ++pause) {
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        int32_t bus = -1;
        ASSERT_EQ(SNX_CREATE_BUS(&bus), 1);
        int32_t s = -1;
        ASSERT_EQ(SNX_PLAY_WAVE(make_waves(1)[0], 100, 1.0f, 1.0f, 0.0f, &s), 1);
        ASSERT_EQ(SNX_SET_SOUNDBUS(s, bus), 1);
        ASSERT_EQ(SNX_FADE_BUS(bus, 0.0f, 10.0f, pause), 1);  // 441 frames: within the second pass
        mixed[pause] = passes(2);
    }
    EXPECT_EQ(mixed[1], mixed[0]);
    EXPECT_NE(mixed[1][1][2 * 100], 0) << "the fade's last frames are heard";
}

// A 5 ms move: the first 220 frames (at 44.1 kHz) ramp, the rest of the
// buffer is at the new volume.
TEST_F(Buses, ASliderMovesOverFiveMilliseconds) {
    int32_t bus = -1;
    ASSERT_EQ(SNX_CREATE_BUS(&bus), 1);
    ASSERT_EQ(init_engine(44100, 2, 1024), 1);
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(4096, &wave, &samples), 1);
    for (int i = 0; i < 2 * 4096; ++i) samples[i] = 10000;
    int32_t s = -1;
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 100, 1.0f, 1.0f, 0.0f, &s), 1);
    ASSERT_EQ(SNX_SET_SOUNDBUS(s, bus), 1);
    pump();
    ASSERT_EQ(SNX_SET_BUSVOLUME(bus, 0.5f), 1);
    const Buffer moved = pump();
    EXPECT_LT(moved[0], 10000);
    EXPECT_GT(moved[0], 9900);
    for (int k = 1; k < 220; ++k) EXPECT_LE(moved[2 * k], moved[2 * k - 2]) << "frame " << k;
    for (int k = 221; k < 1024; ++k) ASSERT_EQ(moved[2 * k], 5000) << "frame " << k;
}

// Callbacks: one that silences its bus takes its sounds out of the mix; one
// that records sees the bus's own mix, the sounds below it included.
std::vector<Buffer> g_seen;
void record(int16_t* samples, int32_t channels, int32_t frames, void*) {
    g_seen.emplace_back(samples, samples + frames * channels);
}
void silence(int16_t* samples, int32_t channels, int32_t frames, void* user) {
    ++*static_cast<int*>(user);
    for (int32_t i = 0; i < frames * channels; ++i) samples[i] = 0;
}

TEST_F(Buses, ABusCallbackGetsTheBussOwnMix) {
    struct Case {
        const char* name;
        bool silences;
    };
    for (const Case c : {Case{"recording", false}, Case{"silencing", true}}) {
        SCOPED_TRACE(c.name);
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        int32_t music = -1, below = -1;
        ASSERT_EQ(SNX_CREATE_BUS(&music), 1);
        ASSERT_EQ(SNX_CREATE_BUS(&below), 1);
        ASSERT_EQ(SNX_SET_BUSPARENT(below, music), 1);
        int calls = 0;
        g_seen.clear();
        ASSERT_EQ(SNX_SET_BUSCALLBACK(music, c.silences ? silence : record, &calls), 1);
        std::vector<int32_t> waves = make_waves(3);
        int32_t s[3];
        for (int k = 0; k < 3; ++k) ASSERT_EQ(SNX_PLAY_WAVE(waves[static_cast<size_t>(k)], 100, 1.0f, 1.0f, 0.0f, &s[k]), 1);
        ASSERT_EQ(SNX_SET_SOUNDBUS(s[0], music), 1);
        ASSERT_EQ(SNX_SET_SOUNDBUS(s[1], below), 1);
        const std::vector<Buffer> mixed = passes(2);

        // The plain mixes: the bus's sounds alone, and the rest alone.
        auto plain = [&](std::vector<int> which) {
            snx_engine_reset();
            SNX_SET_PLUGPATH(plug_dir);
            EXPECT_EQ(init_engine(44100, 2, kFrames), 1);
            waves = make_waves(3);
            for (int k : which) EXPECT_EQ(SNX_PLAY_WAVE(waves[static_cast<size_t>(k)], 100, 1.0f, 1.0f, 0.0f, nullptr), 1);
            return passes(2);
        };
        if (c.silences) {
            EXPECT_EQ(calls, 2);
            EXPECT_EQ(mixed, plain({2}));
        } else {
            ASSERT_EQ(g_seen.size(), 2u);
            EXPECT_EQ(g_seen, plain({0, 1}));
        }
    }
}

TEST_F(Buses, TheTreeHasNoCyclesAndIsAtMostEightDeep) {
    std::vector<int32_t> chain;
    for (int k = 0; k < 9; ++k) {
        int32_t b = -1;
        ASSERT_EQ(SNX_CREATE_BUS(&b), 1);
        chain.push_back(b);
    }
    for (size_t k = 1; k < 8; ++k) ASSERT_EQ(SNX_SET_BUSPARENT(chain[k], chain[k - 1]), 1) << k;
    EXPECT_EQ(SNX_SET_BUSPARENT(chain[8], chain[7]), 0) << "a ninth level";
    EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("at most 8 deep"), std::string::npos);
    EXPECT_EQ(SNX_SET_BUSPARENT(chain[0], chain[3]), 0) << "under its own grandchild";
    EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("its own ancestor"), std::string::npos);
    EXPECT_EQ(SNX_SET_BUSPARENT(chain[2], chain[2]), 0);
    // Moving a subtree counts its height: chain[0] has 7 levels below it.
    EXPECT_EQ(SNX_SET_BUSPARENT(chain[0], chain[8]), 0);
    ASSERT_EQ(SNX_DESTROY_BUS(chain[3]), 1);
    EXPECT_EQ(SNX_SET_BUSPARENT(chain[8], chain[7]), 1) << "one level fewer once a bus in between is gone";
    float volume = 0.0f;
    EXPECT_EQ(SNX_GET_BUSVOLUME(chain[3], &volume), 0);
}

TEST_F(Buses, TwoHundredFiftyFiveBusesAtOnce) {
    std::vector<int32_t> made;
    int32_t b = -1;
    while (SNX_CREATE_BUS(&b) == 1) made.push_back(b);
    EXPECT_EQ(made.size(), 255u);
    EXPECT_EQ(b, -1);
    ASSERT_EQ(SNX_DESTROY_BUS(made[40]), 1);
    ASSERT_EQ(SNX_CREATE_BUS(&b), 1);
    EXPECT_EQ(b, made[40]) << "the lowest free handle again";
    EXPECT_EQ(SNX_SET_BUSVOLUME(0, 1.0f), 0) << "the master is not a bus";
    EXPECT_EQ(SNX_SET_BUSVOLUME(256, 1.0f), 0);
}

// The pass on another thread is held inside its look at one bus while that
// bus is destroyed and a new one is made in its slot; once let go, the pass
// ends. The new bus has the volume it was made with and is not paused,
// whatever the held pass did with the old one: a fade running, or a
// pausing fade that ends in that pass.
std::atomic<int32_t> g_hold_bus{-1};
std::atomic<bool> g_held{false}, g_let_go{false};
void hold_pass(int32_t bus) {
    if (bus != g_hold_bus.load()) return;
    g_held.store(true);
    while (!g_let_go.load()) std::this_thread::yield();
}

TEST_F(Buses, ABusMadeWhileAPassStillWorksOnItsSlotIsNew) {
    struct Case {
        const char* name;
        float milliseconds;  // the old bus's fade to 0, pausing at its end
    };
    for (const Case c : {Case{"a fade running", 1000.0f}, Case{"a fade ending in the held pass", 1.0f}}) {
        SCOPED_TRACE(c.name);
        snx_engine_reset();
        SNX_SET_PLUGPATH(plug_dir);
        ASSERT_EQ(init_engine(44100, 2, kFrames), 1);
        int32_t old = -1;
        ASSERT_EQ(SNX_CREATE_BUS(&old), 1);
        pump();
        ASSERT_EQ(SNX_FADE_BUS(old, 0.0f, c.milliseconds, 1), 1);
        g_held = false;
        g_let_go = false;
        g_hold_bus = old;
        snx_buses_set_pass_hook(hold_pass);
        std::thread mixer([&] { pump(); });
        while (!g_held.load()) std::this_thread::yield();
        std::thread destroyer([&] { EXPECT_EQ(SNX_DESTROY_BUS(old), 1); });  // waits for the held pass
        float volume = 0.0f;
        while (SNX_GET_BUSVOLUME(old, &volume) == 1) std::this_thread::yield();
        int32_t fresh = -1;
        ASSERT_EQ(SNX_CREATE_BUS(&fresh), 1);
        EXPECT_EQ(fresh, old) << "the freed slot";
        g_hold_bus = -1;
        g_let_go = true;
        mixer.join();
        destroyer.join();
        snx_buses_set_pass_hook(nullptr);

        ASSERT_EQ(SNX_GET_BUSVOLUME(fresh, &volume), 1);
        EXPECT_EQ(volume, 1.0f);
        const std::vector<int32_t> waves = make_waves(1);
        int32_t s = -1;
        ASSERT_EQ(SNX_PLAY_WAVE(waves[0], 100, 1.0f, 1.0f, 0.0f, &s), 1);
        ASSERT_EQ(SNX_SET_SOUNDBUS(s, fresh), 1);
        pump();
        const Buffer heard = pump();
        EXPECT_NE(heard[2 * kFrames - 2], 0) << "a sound on the new bus is heard";
        ASSERT_EQ(SNX_GET_BUSVOLUME(fresh, &volume), 1);
        EXPECT_EQ(volume, 1.0f);
    }
}

}  // namespace
