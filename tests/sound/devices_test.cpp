// SPDX-License-Identifier: Zlib
// The device list a plug-in offers (or the one default device of a plug-in
// without a list) and the plug-in's notices in SNX_GET_LASTERROR.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fake_plugin.h"
#include "sanitized.h"
#include "support/held_memory.h"
#include "sound/snx.h"
#include "sound/snx_plugin_host.h"

namespace {

// Drives the device queries and the last-error text through a fake plug-in, whose entry points are
// pointers in the table fake::libraries. A test adds PLUG_DEVICE or PLUG_NOTICE to that table,
// calls the public functions, and compares the answers with `listed` or `pending`, which the two
// callbacks below read. Entries have to be in the table before the engine loads the library. The
// Reinit tests at the end open the engine again in other formats and check that a playing wave
// keeps its pitch, or its old data when memory is short.
std::vector<std::string> listed = {"Speakers", "Headphones with a rather long name"};
// Returns the count whatever the index, so a call with a null name serves as a pure count query.
// strncpy pads the rest of `size` with zeros, so the INT32_MAX case further down can pass only if
// the engine hands over a smaller size than its caller gave.
int32_t list_devices(int32_t index, char* name, int32_t size) {
    const auto n = static_cast<int32_t>(listed.size());
    if (name && size > 0 && index >= 0 && index < n) {
        std::strncpy(name, listed[static_cast<size_t>(index)].c_str(), static_cast<size_t>(size) - 1);
        // strncpy leaves no terminator when the name has size - 1 characters or more: size 4
        // copies "Spe" and this line ends it.
        name[size - 1] = '\0';
    }
    return n;
}

const char* pending = nullptr;
// Hands the text out once and clears it, so a second query gets null, which stands for no notice.
const char* take_notice() {
    const char* text = pending;
    pending = nullptr;
    return text;
}

class Devices : public fake::Engine {
protected:
    void with_list() {
        fake::libraries[std::string(plug_dir) + SNX_PLUGIN_FILE]["PLUG_DEVICE"] =
            reinterpret_cast<void*>(list_devices);
    }
};

TEST_F(Devices, APlugInWithoutAListOffersTheDefaultOnly) {
    // Starts at a value the call cannot return as a count, so the 1 below shows that it was
    // written.
    int32_t count = -1;
    ASSERT_EQ(SNX_GET_DEVICECOUNT(&count), 1) << "works before SNX_INIT";
    EXPECT_EQ(count, 1);
    char name[16];
    ASSERT_EQ(SNX_GET_DEVICENAME(0, name, sizeof name), 1);
    EXPECT_STREQ(name, "default");
    // With one device the valid range is 0 to 0, and the refusal has to name that range.
    EXPECT_EQ(SNX_GET_DEVICENAME(1, name, sizeof name), 0);
    EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("devices 0 ... 0"), std::string::npos) << SNX_GET_LASTERROR();
}

TEST_F(Devices, TheListIsThePlugInsBeforeAndAfterInit) {
    with_list();
    // The order matters: the first round must find the list with no device open, the second with
    // the same plug-in initialised.
    for (const bool initialised : {false, true}) {
        SCOPED_TRACE(initialised ? "after SNX_INIT" : "before SNX_INIT");
        if (initialised) {
            ASSERT_EQ(init_engine(), 1);
        }
        int32_t count = 0;
        ASSERT_EQ(SNX_GET_DEVICECOUNT(&count), 1);
        EXPECT_EQ(count, 2);
        char name[64];
        ASSERT_EQ(SNX_GET_DEVICENAME(1, name, sizeof name), 1);
        EXPECT_STREQ(name, "Headphones with a rather long name");
    }
}

TEST_F(Devices, NamesAreCutToTheBufferAndRefusalsWriteNothing) {
    with_list();
    struct Case {
        int32_t index;
        int32_t size;
        int32_t result;
        const char* written;  // what the buffer holds afterwards
    };
    // Size 4 leaves room for three characters and the terminator, size 1 for the terminator alone.
    // Index 2 equals the count, so it is the first one past the end.
    const Case cases[] = {
        {0, 64, 1, "Speakers"}, {0, 4, 1, "Spe"}, {0, 1, 1, ""},
        {-1, 64, 0, "untouched"}, {2, 64, 0, "untouched"}, {0, 0, 0, "untouched"},
        {0, INT32_MAX, 1, "Speakers"},  // a size far beyond the name costs nothing and writes only the name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("index " + std::to_string(c.index) + ", size " + std::to_string(c.size));
        // A fresh buffer for each case, so text from an earlier success cannot pass for the result
        // of a refusal.
        char name[64] = "untouched";
        EXPECT_EQ(SNX_GET_DEVICENAME(c.index, name, c.size), c.result);
        EXPECT_STREQ(name, c.written);
    }
    int32_t* no_count = nullptr;
    EXPECT_EQ(SNX_GET_DEVICECOUNT(no_count), 0);
    EXPECT_EQ(SNX_GET_DEVICENAME(0, nullptr, 8), 0);
}

TEST_F(Devices, NoPlugInNoList) {
    fake::libraries.clear();
    int32_t count = 7;
    EXPECT_EQ(SNX_GET_DEVICECOUNT(&count), 0);
    // The refused call leaves the caller's variable as it was.
    EXPECT_EQ(count, 7);
    EXPECT_NE(std::string(SNX_GET_LASTERROR()).find("no output plug-in found"), std::string::npos);
}

TEST_F(Devices, APlugInsNoticeIsShownOnceAfterTheThreadsReason) {
    fake::libraries[std::string(plug_dir) + SNX_PLUGIN_FILE]["PLUG_NOTICE"] = reinterpret_cast<void*>(take_notice);
    ASSERT_EQ(init_engine(), 1);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    pending = "plug-mm: the output device went away; the default device was opened again";
    int32_t wave = 99;
    // Wave 99 was not created here, so the call is refused and leaves a reason for the notice to
    // follow.
    EXPECT_EQ(SNX_DESTROY_WAVE(&wave), 0);  // a reason of this thread's own
    const std::string both = SNX_GET_LASTERROR();
    // The thread's reason comes first, then a line break, then the plug-in's text unchanged.
    const size_t line = both.find('\n');
    ASSERT_NE(line, std::string::npos) << both;
    EXPECT_NE(both.substr(0, line).find("invalid wave"), std::string::npos) << both;
    EXPECT_EQ(both.substr(line + 1), "plug-mm: the output device went away; the default device was opened again");
    EXPECT_EQ(std::string(SNX_GET_LASTERROR()).find("went away"), std::string::npos) << "once only";
}

// The notice entry belongs to the library loaded now: one loaded later at
// the same handle (as the loader may give) without the entry has no notice.
TEST_F(Devices, TheNoticeComesFromTheLibraryLoadedNow) {
    fake::Symbols& library = fake::libraries[std::string(plug_dir) + SNX_PLUGIN_FILE];
    library["PLUG_NOTICE"] = reinterpret_cast<void*>(take_notice);
    ASSERT_EQ(init_engine(), 1);
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    ASSERT_EQ(SNX_EXIT(), 1);
    // Removed between unload and reload, so the second load cannot find the entry. A pointer kept
    // from the first load would still reach take_notice and show the text set below.
    library.erase("PLUG_NOTICE");
    ASSERT_EQ(init_engine(), 1);
    pending = "from the library unloaded before";
    EXPECT_STREQ(SNX_GET_LASTERROR(), "");
    // Nobody took the text, and `pending` outlives the test, so it is cleared for those that
    // follow.
    pending = nullptr;
}

}  // namespace

// A repeated SNX_INIT at another rate or channel count converts the waves:
// a 1 kHz tone stays at 1 kHz, measured from the zero crossings of what the
// device plays, with every load converter.
double frequency(const std::vector<int16_t>& samples, int32_t channels, int32_t rate) {
    // A negative `first` means that no crossing has been seen yet.
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size() / static_cast<size_t>(channels); ++i) {
        const double a = samples[(i - 1) * static_cast<size_t>(channels)];
        const double b = samples[i * static_cast<size_t>(channels)];
        // Zero counts as positive. Past this line a and b differ in sign, so a - b below cannot be
        // 0.
        if ((a < 0) == (b < 0)) continue;
        // With a = -100 and b = 300 the line crosses a quarter of the way: -100 / -400 = 0.25.
        const double at = static_cast<double>(i - 1) + a / (a - b);  // where the line crosses 0
        if (first < 0) first = at;
        last = at;
        ++crossings;
    }
    // N crossings span N - 1 half periods. Three crossings spread over 44.1 frames at 44100 Hz are
    // one period in 1 ms, so 1000 Hz. Fewer than three give 0.
    return crossings < 3 ? 0.0 : (crossings - 1) / 2.0 / ((last - first) / rate);
}

class Reinit : public Devices {};

TEST_F(Reinit, WavesFollowTheDeviceAndKeepTheirPitch) {
    struct Target {
        int32_t rate, channels;
    };
    // Each step changes both the rate and the channel count, and the last returns to the format
    // the wave was made in.
    const Target targets[] = {{22050, 1}, {48000, 2}, {44100, 1}, {22050, 2}, {48000, 1}, {44100, 2}};
    for (const int32_t converter : {SNX_RESAMPLE_NEAREST, SNX_RESAMPLE_LINEAR, SNX_RESAMPLE_CUBIC}) {
        SetUp();
        ASSERT_EQ(SNX_SET_LOADCONVERTER(converter), 1);
        ASSERT_EQ(init_engine(44100, 2, 1024), 1);
        int32_t wave = -1, sound = -1;
        int16_t* samples = nullptr;
        ASSERT_EQ(SNX_CREATE_WAVE(44100, &wave, &samples), 1);
        // One second holds exactly 1000 periods, so the loop has no seam that would add or shift a
        // crossing.
        for (int i = 0; i < 44100; ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 1000.0 * i / 44100));
        ASSERT_EQ(SNX_PLAY_WAVE(wave, 1000, 1.0f, 1.0f, 0.0f, &sound), 1);
        for (const Target& t : targets) {
            SCOPED_TRACE("converter " + std::to_string(converter) + ", " + std::to_string(t.rate) + " Hz, " +
                         std::to_string(t.channels) + " channel(s)");
            ASSERT_EQ(SNX_INIT(t.rate, t.channels, 3, 1024, -1), 1);
            std::vector<int16_t> out;
            // About half a second of sound: 48000 / 1024 / 2 gives 23 passes.
            for (int pass = 0; pass < t.rate / 1024 / 2; ++pass) {
                const std::vector<int16_t> b = pump();
                out.insert(out.end(), b.begin(), b.end());
            }
            EXPECT_NEAR(frequency(out, t.channels, t.rate), 1000.0, 1.0);
            int32_t playing = 0;
            ASSERT_EQ(SNX_IS_SOUNDPLAYING(sound, &playing), 1);
            EXPECT_EQ(playing, 1);
        }
        TearDown();
    }
}

// A wave a repeated SNX_INIT finds no memory to convert stays as it was, and
// the engine opens on the new device (the wave: 16 M frames, zeros).
TEST_F(Reinit, AWaveWithNoRoomToConvertStaysAsItWas) {
    if (kSanitized) GTEST_SKIP() << "an address-space limit leaves the sanitizers no room";
    int32_t wave = -1;
    // The wave takes 64 MiB (16 Mi frames of 4 bytes) and at 48000 Hz would need about 70 MiB,
    // more than the 48 MiB passed last. `wave` lives outside the lambdas because the first sets it
    // and the second reads it.
    const auto outcome = support::run_with_memory_held(
        [&] {
            int16_t* samples = nullptr;
            return init_engine(44100, 2, 1024) == 1 && SNX_CREATE_WAVE(16 << 20, &wave, &samples) == 1;
        },
        [&] {
            return SNX_INIT(48000, 2, 3, 1024, -1) == 1 &&
                   snx_engine.waves[static_cast<size_t>(wave)].size == (16 << 20) * 4;
        },
        size_t{48} << 20);
    support::expect_passed_with_memory_held(outcome);
}
