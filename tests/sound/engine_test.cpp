// SPDX-License-Identifier: Zlib
// Engine lifecycle, settings, device queries and the plug-in host, on the
// fake plug-in behind a fake symbol table.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "fake_plugin.h"
#include "sound/plugin.h"
#include "sound/primitives.h"
#include "sound/snx.h"
#include "sound/snx_engine.h"
#include "sound/snx_mixer.h"
#include "sound/snx_plugin_host.h"
#include "sound/snx_routines.h"
#include "sound/snx_waves.h"

namespace {

using fake::device;
using Engine = fake::Engine;

// ------------------------------------------------------------ before SNX_INIT

TEST_F(Engine, SettingsAndQueriesBeforeInit) {
    int32_t n = 0;
    // Out-of-range counts are accepted and clamped: 0 becomes 1 and 1000 becomes 256.
    EXPECT_EQ(SNX_SET_MAXCHANNELS(0), 1);
    ASSERT_EQ(SNX_GET_MAXCHANNELS(&n), 1);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(SNX_SET_MAXCHANNELS(1000), 1);
    SNX_GET_MAXCHANNELS(&n);
    EXPECT_EQ(n, 256);
    EXPECT_EQ(SNX_GET_MAXCHANNELS(nullptr), 0);

    float v = -1.0f;
    // Unlike the channel limit, the master volume is refused until SNX_INIT, and the stored 1.0
    // stays.
    EXPECT_EQ(SNX_SET_MASTERVOLUME(0.5f), 0);
    EXPECT_EQ(SNX_GET_MASTERVOLUME(&v), 0);
    EXPECT_EQ(snx_engine.mastervolume.load(), 1.0f);

    // Stopping or exiting with nothing open counts as success; starting does not.
    EXPECT_EQ(SNX_STOP(), 1);
    EXPECT_EQ(SNX_START(), 0);
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_STREQ(SNX_GET_PLUGNAME(), "");
    EXPECT_STREQ(SNX_GET_PLUGDEVICE(), "");
    EXPECT_STREQ(SNX_GET_PLUGERROR(), "");
    EXPECT_EQ(SNX_GET_PLUGRATE(), 0);
    EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), 0);
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), 0);
    EXPECT_EQ(SNX_GET_PLAYEDSAMPLES(), 0);
    EXPECT_EQ(SNX_GET_PLAYTIME(), 0.0);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 0);
    EXPECT_EQ(fake::opened.size(), 0u);  // nothing is scanned before SNX_INIT
}

TEST_F(Engine, PlugpathIsCopiedUnchanged) {
    SNX_SET_PLUGPATH("data/");
    EXPECT_STREQ(SNX_GET_PLUGPATH(), "data/");
    SNX_SET_PLUGPATH("nodelimiter");
    EXPECT_STREQ(SNX_GET_PLUGPATH(), "nodelimiter");
    // Neither folder holds a library in the fake table, so both attempts are made and recorded in
    // order.
    EXPECT_EQ(init_engine(), 0);
    // plugpath as given, then the library's own plug-in folder.
    ASSERT_EQ(fake::opened.size(), 2u);
    // The path is a plain prefix. No slash is added, so a caller who leaves it out gets a joined
    // name like this one.
    EXPECT_EQ(fake::opened[0], "nodelimiterplug-mm.so");
    EXPECT_EQ(fake::opened[1], snx_library_plugdir() + "plug-mm.so");
    // Falling back to the library's folder does not replace the caller's path.
    EXPECT_STREQ(SNX_GET_PLUGPATH(), "nodelimiter");
}

TEST(DefaultPlugpath, IsTheExecutablesFolderWithASlash) {
    // This test has no fixture, so it clears any path set by an earlier test itself.
    snx_engine_reset();
    char exe[4096];
    // readlink does not terminate the text, so the string below is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    std::string dir(exe, static_cast<size_t>(n));
    // Cuts after the last slash and keeps it: "/a/b/test" becomes "/a/b/".
    dir = dir.substr(0, dir.rfind('/') + 1);
    EXPECT_EQ(std::string(SNX_GET_PLUGPATH()), dir);
}

// ------------------------------------------------------------ host

TEST_F(Engine, InitOpensTheFakeDeviceForTheRequest) {
    ASSERT_EQ(init_engine(22050, 2, 1024), 1);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
    EXPECT_EQ(device.isany_calls, 1);
    EXPECT_EQ(device.init_calls, 1);
    EXPECT_EQ(device.start_calls, 1);
    const Plugin& seen = device.init_seen;
    EXPECT_EQ(seen.bits, 16);
    EXPECT_EQ(seen.rate, 22050);
    EXPECT_EQ(seen.channels, 2);
    EXPECT_EQ(seen.buffers, 3);
    EXPECT_EQ(seen.frames, 1024);
    EXPECT_EQ(seen.deviceindex, -1);
    // The plug-in gets its samples by calling this function, so it has to be in the record before
    // PLUG_INIT runs.
    EXPECT_EQ(seen.fill, snx_fill_buffer);
    EXPECT_STREQ(seen.name, "Fake output");  // written during PLUG_ISANY
    EXPECT_NE(seen.lib, nullptr);
    // The plug-in must work on the engine's own entry, not on a copy, because the queries below
    // read what it writes there.
    EXPECT_EQ(device.record, &snx_engine.plugins[0]);  // its own entry in the list

    EXPECT_STREQ(SNX_GET_PLUGNAME(), "Fake output");
    EXPECT_STREQ(SNX_GET_PLUGDEVICE(), "Fake device");
    EXPECT_STREQ(SNX_GET_PLUGERROR(), "fake error");
    EXPECT_EQ(SNX_GET_PLUGRATE(), 22050);
    EXPECT_EQ(SNX_GET_PLUGBITS(), 16);
    EXPECT_EQ(SNX_GET_PLUGCHANNELS(), 2);
    EXPECT_EQ(SNX_GET_PLUGFRAMES(), 1024);
    // 2 channels of 16 bits make 4 bytes a frame, and 1024 frames make the 4096 below.
    EXPECT_EQ(SNX_GET_PLUGFRAMESIZE(), 4);
    EXPECT_EQ(SNX_GET_PLUGBUFFERSIZE(), 4096);
    EXPECT_EQ(SNX_GET_PLUGBUFFERS(), 3);
    EXPECT_EQ(SNX_GET_PLUGSIGNED(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 1);
}

struct DecoratedCase {
    const char* entry;
    const char* suffix;
    bool accepted;
};

TEST_F(Engine, EntryPointsAreFoundPlainOrDecorated) {
    // The suffixes taken here are multiples of 4 up to 252. 256 is too large, 3 is no multiple of
    // 4 and x is no number.
    const DecoratedCase cases[] = {
        {"PLUG_ISANY", "@4", true},  {"PLUG_ISANY", "@0", true},   {"PLUG_INIT", "@252", true},
        {"PLUG_ERROR", "@0", true},  {"PLUG_INIT", "@256", false}, {"PLUG_START", "@3", false},
        {"PLUG_ISANY", "@x", false},
    };
    for (const DecoratedCase& c : cases) {
        // Run again for each case, because a plug-in already in the list would be reused without a
        // new scan and the case would test nothing.
        SetUp();
        fake::libraries["fake/plug-mm.so"] = fake::entry_points({{c.entry, c.suffix}});
        EXPECT_EQ(init_engine() == 1, c.accepted) << c.entry << c.suffix;
        EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), c.accepted ? 1 : 0) << c.entry << c.suffix;
        if (!c.accepted) {
            EXPECT_EQ(fake::open_libraries, 0) << "a rejected library is released";
        }
    }
}

TEST_F(Engine, DecoratedLookupTriesThePlainNameFirst) {
    fake::Symbols s = fake::entry_points();
    s["PLUG_ISANY@4"] = nullptr;  // present but never reached
    fake::libraries["fake/plug-mm.so"] = s;
    void* lib = dynlib_open("fake/plug-mm.so");
    EXPECT_EQ(snx_plugin_symbol(lib, "PLUG_ISANY"), reinterpret_cast<void*>(fake::isany));
    EXPECT_EQ(snx_plugin_symbol(lib, "PLUG_ISANY@8"), nullptr);  // a decorated name is not decorated again
    EXPECT_EQ(snx_plugin_symbol(lib, "MISSING"), nullptr);
    dynlib_close(lib);
}

TEST_F(Engine, MissingErrorEntryIsRejected) {
    fake::Symbols s = fake::entry_points();
    // Without this one entry the whole library is turned down, even though the others are present.
    s.erase("PLUG_ERROR");
    fake::libraries["fake/plug-mm.so"] = s;
    EXPECT_EQ(init_engine(), 0);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 0);
    EXPECT_EQ(fake::open_libraries, 0);
    EXPECT_EQ(snx_engine.initialised.load(), 0);
}

TEST_F(Engine, NoDeviceMeansNoPlugin) {
    // A plug-in that reports no device is released and stays out of the list, and its PLUG_INIT is
    // not called.
    device.isany = 0;
    EXPECT_EQ(init_engine(), 0);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 0);
    EXPECT_EQ(fake::open_libraries, 0);
    EXPECT_EQ(device.init_calls, 0);
    // The list is still empty, so the next SNX_INIT scans again.
    device.isany = 1;
    EXPECT_EQ(init_engine(), 1);
    EXPECT_EQ(device.isany_calls, 2);
}

TEST_F(Engine, RefusedInitKeepsThePluginForTheNextTry) {
    device.init = 0;
    EXPECT_EQ(init_engine(), 0);
    // Being listed and being initialised are separate states: a refused PLUG_INIT clears only the
    // second, so the retry goes straight to PLUG_INIT.
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
    EXPECT_EQ(snx_engine.initialised.load(), 0);
    device.init = 1;
    EXPECT_EQ(init_engine(), 1);
    EXPECT_EQ(device.isany_calls, 1);  // no second scan
    EXPECT_EQ(device.init_calls, 2);
}

// ------------------------------------------------------------ lifecycle

TEST_F(Engine, FailedStartLeavesItInitialisedButNotRunning) {
    // The device is open by the time PLUG_START fails, so SNX_INIT returns 0 while the engine
    // counts as initialised. A caller can then retry with SNX_START alone.
    device.start = 0;
    EXPECT_EQ(init_engine(), 0);
    EXPECT_EQ(snx_engine.initialised.load(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
    float v;
    // Refused before SNX_INIT, so success here shows that the engine is usable.
    EXPECT_EQ(SNX_GET_MASTERVOLUME(&v), 1);
    device.start = 1;
    EXPECT_EQ(SNX_START(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 1);
}

TEST_F(Engine, StopAndStart) {
    ASSERT_EQ(init_engine(), 1);
    // While the plug-in refuses to stop it may still be asking for samples, so the running flag
    // has to stay set.
    device.stop = 0;
    EXPECT_EQ(SNX_STOP(), 0);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 1);  // a failed stop changes nothing
    device.stop = 1;
    EXPECT_EQ(SNX_STOP(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
    EXPECT_EQ(SNX_STOP(), 1);
    // The refused stop and the successful one; the third SNX_STOP returned 1 without asking the
    // plug-in.
    EXPECT_EQ(device.stop_calls, 2);  // not called again once stopped
    EXPECT_EQ(SNX_START(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 1);
}

TEST_F(Engine, RepeatedInitClosesTheDeviceFirst) {
    ASSERT_EQ(init_engine(), 1);
    int32_t wave = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(100, &wave, &samples), 1);
    ASSERT_EQ(init_engine(48000, 1, 512), 1);
    // The old device is stopped and closed once each before the second PLUG_INIT.
    EXPECT_EQ(device.stop_calls, 1);
    EXPECT_EQ(device.exit_calls, 1);
    EXPECT_EQ(device.init_calls, 2);
    EXPECT_EQ(SNX_GET_PLUGRATE(), 48000);
    EXPECT_TRUE(snx_wave_valid(wave));  // waves survive
}

TEST_F(Engine, ExitReleasesEverythingButTheList) {
    ASSERT_EQ(init_engine(), 1);
    int32_t wave = -1, sound = -1;
    int16_t* samples = nullptr;
    ASSERT_EQ(SNX_CREATE_WAVE(100, &wave, &samples), 1);
    // The sound is still playing the wave when SNX_EXIT comes, so both have to be released
    // together.
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 3, 1.0f, 1.0f, 0.0f, &sound), 1);
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_EQ(device.stop_calls, 1);
    EXPECT_EQ(device.exit_calls, 1);
    EXPECT_EQ(fake::open_libraries, 0);
    EXPECT_EQ(snx_engine.initialised.load(), 0);
    EXPECT_EQ(snx_engine.wave_count.load(), 0);
    EXPECT_EQ(snx_engine.soundcount.load(), 1);  // the slot stays, free
    // A null start marks the slot as free, and its mix buffer is gone as well.
    EXPECT_EQ(snx_engine.sound_chunks[0].load()->slot[0].start.load(), nullptr);
    EXPECT_EQ(snx_engine.sound_chunks[0].load()->slot[0].mixbuffer.load(), nullptr);
    EXPECT_EQ(SNX_GET_NUMOFPLUGOUTS(), 1);
    EXPECT_EQ(SNX_EXIT(), 1);  // nothing selected any more

    // The released library is loaded again, not called while released.
    ASSERT_EQ(init_engine(), 1);
    EXPECT_EQ(fake::open_libraries, 1);
    // The list entry survived SNX_EXIT, so the library is loaded again without a second
    // PLUG_ISANY.
    EXPECT_EQ(device.isany_calls, 1);
}

TEST_F(Engine, PluginThatFailsToStopCannotReachFreedMemory) {
    ASSERT_EQ(init_engine(), 1);
    int32_t wave = -1;
    int16_t* samples = nullptr;
    // Long enough, at five plays, that the sound would still be going when the plug-in asks for
    // the next buffer.
    ASSERT_EQ(SNX_CREATE_WAVE(10000, &wave, &samples), 1);
    ASSERT_EQ(SNX_PLAY_WAVE(wave, 5, 1.0f, 1.0f, 0.0f, nullptr), 1);
    // SNX_EXIT cannot wait for a plug-in that refuses to stop. It still returns 1 and clears the
    // running flag, and later fill calls have to find nothing to play.
    device.stop = 0;
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
    // The plug-in keeps calling fill: nothing is written, nothing freed is read.
    const std::vector<int16_t> out = pump(1024);
    EXPECT_EQ(out[0], 0x5A5A);
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), 0);
}

TEST_F(Engine, MasterVolumeIsClamped) {
    ASSERT_EQ(init_engine(), 1);
    // Values below 0.001 become 0, while 0.001 itself is kept; values above 2 become 2. NaN ends
    // as 0, so it cannot get into the mix.
    const std::pair<float, float> cases[] = {{0.0005f, 0.0f}, {3.0f, 2.0f}, {0.001f, 0.001f}, {-1.0f, 0.0f},
                                             {NAN, 0.0f},     {1.5f, 1.5f}};
    for (const auto& [in, stored] : cases) {
        EXPECT_EQ(SNX_SET_MASTERVOLUME(in), 1);
        float v = -1.0f;
        ASSERT_EQ(SNX_GET_MASTERVOLUME(&v), 1);
        EXPECT_EQ(v, stored) << in;
    }
    EXPECT_EQ(SNX_GET_MASTERVOLUME(nullptr), 0);
}

TEST_F(Engine, PlayedBytesSamplesAndTime) {
    ASSERT_EQ(init_engine(44100, 2, 2048), 1);
    EXPECT_EQ(SNX_GET_PLAYEDSAMPLES(), 0);
    EXPECT_EQ(SNX_GET_PLAYTIME(), 0.0);
    // 44100 frames of 4 bytes in passes of 2048, 2048, ... and a short last one.
    int32_t frames = 0;
    while (frames < 44100) {
        // 21 full passes make 43008 frames, which leaves 1092 for the last one.
        const int32_t n = std::min(2048, 44100 - frames);
        pump(n * 4);
        frames += n;
    }
    // The bytes delivered are counted, not whole buffers: 22 full buffers would be 180224 instead
    // of 176400.
    EXPECT_EQ(SNX_GET_PLAYEDBYTES(), 4 * 44100);
    EXPECT_EQ(SNX_GET_PLAYEDSAMPLES(), 44100);
    EXPECT_DOUBLE_EQ(SNX_GET_PLAYTIME(), 1.0);
}

// The counts start at 0 with each session (the first SNX_INIT, or the first
// after SNX_EXIT); a repeated SNX_INIT, or a refused one, keeps counting.
TEST_F(Engine, PlayedBytesCountFromTheSessionsInit) {
    struct Step {
        const char* what;
        int32_t (*call)();
        int32_t result;
        int32_t bytes;  // SNX_GET_PLAYEDBYTES afterwards, before the pass
    };
    // The steps build on each other. The first pass leaves 4096 bytes, which the repeated SNX_INIT
    // must keep; SNX_EXIT sets the count back to 0.
    const Step steps[] = {
        {"first SNX_INIT", [] { return SNX_INIT(44100, 2, 3, 1024, -1); }, 1, 0},
        {"repeated SNX_INIT", [] { return SNX_INIT(44100, 2, 3, 1024, -1); }, 1, 4096},
        {"SNX_EXIT", [] { return SNX_EXIT(); }, 1, 0},
        {"SNX_INIT after SNX_EXIT", [] { return SNX_INIT(44100, 2, 3, 1024, -1); }, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.call(), step.result);
        EXPECT_EQ(SNX_GET_PLAYEDBYTES(), step.bytes);
        // After SNX_EXIT there is no device to pump, so only the count is checked.
        if (snx_engine.initialised.load() != 1) continue;
        // 4096 bytes are 1024 frames, about 0.023 s.
        EXPECT_DOUBLE_EQ(SNX_GET_PLAYTIME(), step.bytes / 4 / 44100.0);
        pump();
        EXPECT_EQ(SNX_GET_PLAYEDBYTES(), step.bytes + 4096);
        EXPECT_EQ(SNX_GET_PLAYEDSAMPLES(), step.bytes / 4 + 1024);
    }
}

TEST_F(Engine, PlayedBytesWrapToNegativeAndReportZeroButTheTimeGoesOn) {
    // 513 passes of 4 MiB: 2^31 + 4 MiB bytes, 3.4 hours at 44.1 kHz stereo.
    ASSERT_EQ(init_engine(44100, 2, 1 << 20), 1);
    // 512 passes reach 2^31, where a 32-bit count turns negative; one more pass leaves it at
    // -2143289344.
    for (int i = 0; i < 513; ++i) pump();
    EXPECT_LT(SNX_GET_PLAYEDBYTES(), 0);
    EXPECT_EQ(SNX_GET_PLAYEDSAMPLES(), 0);
    // About 12198 s. The time therefore cannot come from the wrapped 32-bit count, which gives 0
    // samples on the line above.
    EXPECT_DOUBLE_EQ(SNX_GET_PLAYTIME(), 513.0 * (1 << 20) / 44100);
}

TEST_F(Engine, ExitStopsAPluginWhateverItsStartReturned) {
    // Any non-zero result counts as started. It is passed on unchanged and kept as the running
    // flag, so SNX_EXIT must test for non-zero and not for 1.
    device.start = 2;
    EXPECT_EQ(init_engine(), 2);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 2);
    EXPECT_EQ(SNX_EXIT(), 1);
    EXPECT_EQ(device.stop_calls, 1);
    EXPECT_EQ(device.exit_calls, 1);
    EXPECT_EQ(SNX_GET_PLUGRUNNING(), 0);
}

TEST_F(Engine, DeviceChannelsChooseTheRoutines) {
    struct Case {
        int32_t requested, opened;
        bool mono;
    };
    // The channel count the device opened with decides, not the one requested: 2 opened as 1 gets
    // the mono routines, and 1 opened as 6 gets the stereo ones.
    const Case cases[] = {{2, 1, true}, {1, 1, true}, {1, 2, false}, {2, 2, false}, {1, 6, false}};
    for (const Case& c : cases) {
        SetUp();
        device.force_channels = c.opened;
        ASSERT_EQ(init_engine(44100, c.requested, 256), 1);
        const SnxRoutines& r = snx_engine.routines;
        EXPECT_EQ(r.copy_right, c.mono ? COPYRIGHT16 : COPYRIGHT32) << c.requested << "->" << c.opened;
        EXPECT_EQ(r.copy_slice_left, c.mono ? COPYSLICELEFT16 : COPYSLICELEFT32);
        EXPECT_EQ(r.move_slice_right, c.mono ? MOVESLICERIGHT16 : MOVESLICERIGHT32);
        // A mono device has no pan routine, so code that uses this pointer must allow for null.
        EXPECT_EQ(r.pan, c.mono ? nullptr : PAN16);
        EXPECT_EQ(r.scale_mp3_stereo, c.mono ? SCALEMP3FRAME_21_16 : SCALEMP3FRAME_22_16);
        EXPECT_EQ(r.scale_mp3_mono, c.mono ? SCALEMP3FRAME_11_16 : SCALEMP3FRAME_12_16);
        EXPECT_EQ(r.mix, MIX16);
    }
}

TEST_F(Engine, UnterminatedPeerTextsAreReadWithinTheirFields) {
    ASSERT_EQ(init_engine(), 1);
    // This is the live record the queries read, so writing to it has the same effect as a plug-in
    // filling its fields badly.
    Plugin* p = snx_selected_plugin();
    std::memset(p->name, 'N', sizeof p->name);      // no terminator in the field
    std::memset(p->device, 'D', sizeof p->device);
    // A read that ran past the field would return more than 64 characters or other text.
    EXPECT_EQ(std::string(SNX_GET_PLUGNAME()), std::string(64, 'N'));
    EXPECT_EQ(std::string(SNX_GET_PLUGDEVICE()), std::string(64, 'D'));
}

TEST_F(Engine, ZeroFramesizeOrRateFromAPeerDoesNotDivide) {
    ASSERT_EQ(init_engine(), 1);
    // Makes the played count non-zero first, so the zeros below come from the guards and not from
    // an empty count.
    pump();
    Plugin* p = snx_selected_plugin();
    p->framesize = 0;
    EXPECT_EQ(SNX_GET_PLAYEDSAMPLES(), 0);
    // Put back so that the zero rate is tested alone.
    p->framesize = 4;
    p->rate = 0;
    EXPECT_EQ(SNX_GET_PLAYTIME(), 0.0);
}

}  // namespace
