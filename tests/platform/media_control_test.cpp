// SPDX-License-Identifier: Zlib
// The command layer end to end, on the silent "null" back end (the tests run
// with SDL_AUDIODRIVER=dummy): which files it opens, device naming, playback
// that really sounds and stops, and quiet failure without a SoundFont or an
// audio output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/media_control.h"
#include "support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The alias is the path itself, backslash included, so kPlay and kClose name the device by either.
// The path is relative: the tests must run where the data folder is.
const char* kOpen = R"(open "data\music.mid" type mpegvideo alias data\music.mid)";
const char* kPlay = R"(play "data\music.mid" from 0)";
const char* kClose = R"(close "data\music.mid")";

// Passes no reply buffer and no callback window, so the returned code is the whole answer.
uint32_t mci(const std::string& command) { return mciSendStringA(command.c_str(), nullptr, 0, nullptr); }

// Polls `done` for up to `limit`; a hang shows as a failed expectation.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // A steady clock keeps the limit right if the system time is changed. The condition is tried
    // before the clock is read, so it gets one more look after the sleep that crosses the limit.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The command layer keeps its devices and engine in state shared by the whole process, so each
// test shuts it down at both ends and begins with an empty table and an idle engine.
class MediaControl : public ::testing::Test {
protected:
    void SetUp() override {
        // A value inherited from the shell would otherwise pick the SoundFont or the driver for
        // tests that count on the defaults.
        unsetenv("SKY_SOUNDFONT");
        unsetenv("SKY_MIDI_DRIVER");
        mci_shutdown();
        // The process id keeps test programs running side by side out of each other's folder.
        dir_ = fs::temp_directory_path() / ("sky_mci_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Comes before the folder is removed, since the engine may have been given a SoundFont
        // from it.
        mci_shutdown();
        unsetenv("SKY_SOUNDFONT");
        unsetenv("SKY_MIDI_DRIVER");
        fs::remove_all(dir_);
    }
    std::string write_file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        support::write_file(p, bytes);
        return p.string();
    }
    fs::path dir_;
};

// Two refusals are told apart: a path that is no regular file is not found, while a regular file
// with unusable contents is bad. In cut.mid the header is whole, but the track announces 0x40 (64)
// bytes and only 2 follow; the explicit length 24 keeps its zero bytes in the string.
TEST_F(MediaControl, OpensOnlyRegularMidiFilesByTheirOwnName) {
    const std::string fifo = (dir_ / "pipe.mid").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        uint32_t error;
    } cases[] = {
        {"data\\no such piece.mid", MCI_ERR_FILE_NOT_FOUND},
        {"data\\music", MCI_ERR_FILE_NOT_FOUND},  // no extension is ever added
        {"data", MCI_ERR_FILE_NOT_FOUND},
        {"/dev/null", MCI_ERR_FILE_NOT_FOUND},
        {"/dev/zero", MCI_ERR_FILE_NOT_FOUND},
        {fifo, MCI_ERR_FILE_NOT_FOUND},  // and must not wait for a writer
        {write_file("empty.mid", ""), MCI_ERR_BAD_FILE},
        {write_file("text.mid", "MThd is not enough"), MCI_ERR_BAD_FILE},
        {write_file("cut.mid", std::string("MThd\0\0\0\6\0\1\0\1\1\xE0MTrk\0\0\0\x40\0\x90", 24)), MCI_ERR_BAD_FILE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mci("open \"" + c.path + "\" type mpegvideo alias x"), c.error);
        // A refused open must leave no entry behind, or the next case would get
        // MCI_ERR_ALIAS_IN_USE for x instead of its own error.
        EXPECT_EQ(mci_device_state("x"), MciDeviceState::not_open);
    }
    // Nothing was worth starting the synthesizer for.
    EXPECT_EQ(mci_engine_status(), MciEngineStatus::idle);
}

TEST_F(MediaControl, NamesADeviceByAliasOrByItsPath) {
    EXPECT_EQ(mci(kOpen), MCI_OK);
    EXPECT_EQ(mci_device_state("data\\music.mid"), MciDeviceState::stopped);
    EXPECT_EQ(mci(kOpen), MCI_ERR_ALIAS_IN_USE);
    // A different file does not help: the alias alone is enough to clash.
    EXPECT_EQ(mci(R"(open "data\won.mid" alias data\music.mid)"), MCI_ERR_ALIAS_IN_USE);
    EXPECT_EQ(mci(kPlay), MCI_OK);
    EXPECT_EQ(mci_device_state("data\\music.mid"), MciDeviceState::playing);
    EXPECT_EQ(mci("play data\\music.mid"), MCI_OK);
    EXPECT_EQ(mci("play data\\music.mid from 159000"), MCI_OK);
    // Positions are in milliseconds. The piece lasts about 165 seconds, so 159000 lies inside it
    // and 200000 past its end.
    EXPECT_EQ(mci("play data\\music.mid from 200000"), MCI_ERR_OUT_OF_RANGE);
    EXPECT_EQ(mci(R"(play "data\won.mid")"), MCI_ERR_NOT_OPEN);
    EXPECT_EQ(mci(kClose), MCI_OK);
    EXPECT_EQ(mci_device_state("data\\music.mid"), MciDeviceState::not_open);
    EXPECT_EQ(mci(kClose), MCI_ERR_NOT_OPEN);
    EXPECT_EQ(mci(kPlay), MCI_ERR_NOT_OPEN);

    // An alias that differs from the path: both name the device.
    EXPECT_EQ(mci("open data/won.mid alias fanfare"), MCI_OK);
    EXPECT_EQ(mci("play fanfare"), MCI_OK);
    // The path of an open device is taken as a name too, even though that device was opened as
    // fanfare.
    EXPECT_EQ(mci("open data/lost.mid alias data/won.mid"), MCI_ERR_ALIAS_IN_USE);
    EXPECT_EQ(mci("close data/won.mid"), MCI_OK);
    // Closing by path removed the whole device, so its alias is gone with it.
    EXPECT_EQ(mci("close fanfare"), MCI_ERR_NOT_OPEN);
}

TEST_F(MediaControl, EveryCommandEmptiesTheReplyBuffer) {
    for (const char* command : {kOpen, "bogus", kClose}) {
        // The buffer starts filled so that a command which never touches it is caught, whether
        // that command succeeds or, like "bogus", fails.
        char reply[8] = "junk";
        mciSendStringA(command, reply, sizeof reply, nullptr);
        EXPECT_STREQ(reply, "") << command;
    }
    EXPECT_EQ(mciSendStringA(nullptr, nullptr, 0, nullptr), MCI_ERR_SYNTAX);
}

TEST_F(MediaControl, APlayedPieceSoundsAndAClosedOneFallsSilent) {
    ASSERT_EQ(mci(kOpen), MCI_OK);
    ASSERT_EQ(mci(kPlay), MCI_OK);
    // Open and play can be accepted while the synthesizer is still starting. Waiting here keeps a
    // slow start from being taken for a silent piece.
    ASSERT_TRUE(eventually([] { return mci_engine_status() == MciEngineStatus::ready; }));
    EXPECT_TRUE(eventually([] { return mci_null_output_peak(0.1) > 0.01f; }, 5s)) << "no sound from the piece";
    EXPECT_EQ(mci(kClose), MCI_OK);
    // Notes are cut at once; what remains is the reverb dying away.
    std::this_thread::sleep_for(2s);
    // This limit is a tenth of the 0.01 that counts as sound, so the check after reopening cannot
    // be met by what is left of the first playing.
    EXPECT_LT(mci_null_output_peak(0.3), 1e-3f);

    // Opened again, the piece starts from the top and sounds again.
    ASSERT_EQ(mci(kOpen), MCI_OK);
    ASSERT_EQ(mci(kPlay), MCI_OK);
    EXPECT_TRUE(eventually([] { return mci_null_output_peak(0.1) > 0.01f; }, 5s));
}

TEST_F(MediaControl, AShortPieceEndsByItself) {
    // Opened without an alias, the device goes by its path alone.
    ASSERT_EQ(mci("open data/music.mid"), MCI_OK);
    ASSERT_EQ(mci("play data/music.mid from 159500"), MCI_OK);  // the last half second
    // No stop or close is sent: the state has to change by itself, and to stopped, since a
    // finished piece stays open.
    EXPECT_TRUE(eventually([] { return mci_device_state("data/music.mid") == MciDeviceState::stopped; }));
}

TEST_F(MediaControl, WithoutASoundFontOpenFailsAtOnce) {
    setenv("SKY_SOUNDFONT", (dir_ / "missing.sf2").c_str(), 1);
    EXPECT_EQ(mci(kOpen), MCI_ERR_NO_SOUNDFONT);
    // The refused open made no device, so play and close report that nothing is open rather than
    // repeat the SoundFont error.
    EXPECT_EQ(mci(kPlay), MCI_ERR_NOT_OPEN);
    EXPECT_EQ(mci(kClose), MCI_ERR_NOT_OPEN);
    EXPECT_EQ(mci_engine_status(), MciEngineStatus::idle);
    for (const char* fake : {"RIFF\4\0\0\0WAVE", "not a SoundFont"}) {
        // setenv copies the value, so the temporary path string only has to last for this call.
        setenv("SKY_SOUNDFONT", write_file("fake.sf2", fake).c_str(), 1);
        EXPECT_EQ(mci(kOpen), MCI_ERR_NO_SOUNDFONT) << fake;
        EXPECT_EQ(mci_engine_status(), MciEngineStatus::idle);
    }
    // One that passes the first look but does not load fails on the worker.
    setenv("SKY_SOUNDFONT", write_file("broken.sf2", std::string("RIFF\4\0\0\0sfbk", 12)).c_str(), 1);
    // Either answer is right: it depends on whether the worker has already failed when the command
    // is handled.
    const uint32_t first = mci(kOpen);
    EXPECT_TRUE(first == MCI_OK || first == MCI_ERR_NO_DEVICE) << first;
    EXPECT_TRUE(eventually([] { return mci_engine_status() == MciEngineStatus::failed; }));
    // Opens another piece on purpose. If the first open was accepted, music.mid still holds its
    // alias, and opening it again could be refused for that reason instead.
    EXPECT_EQ(mci(R"(open "data\won.mid")"), MCI_ERR_NO_DEVICE);
}

TEST_F(MediaControl, WithoutAnAudioOutputCommandsFailQuietly) {
    setenv("SKY_MIDI_DRIVER", "no-such-driver", 1);
    const uint32_t first = mci(kOpen);  // may be accepted before the output is tried
    EXPECT_TRUE(first == MCI_OK || first == MCI_ERR_NO_DEVICE) << first;
    EXPECT_TRUE(eventually([] { return mci_engine_status() == MciEngineStatus::failed; }));
    // Only an accepted open left a device to check. It outlives the engine's failure: play is
    // refused, the state stays stopped, and close still works.
    if (first == MCI_OK) {
        EXPECT_EQ(mci(kPlay), MCI_ERR_NO_DEVICE);
        EXPECT_EQ(mci_device_state("data\\music.mid"), MciDeviceState::stopped);
        EXPECT_EQ(mci(kClose), MCI_OK);
    }
    EXPECT_EQ(mci(R"(open "data\won.mid")"), MCI_ERR_NO_DEVICE);
    // The setting is read again once the layer has been shut down.
    mci_shutdown();
    unsetenv("SKY_MIDI_DRIVER");
    // Success here shows that the failed state does not outlast mci_shutdown.
    EXPECT_EQ(mci(kOpen), MCI_OK);
}

// Each thread keeps to its own piece, so no command has a rightful reason to fail; an error in any
// of the 4 x 20 rounds means that one thread disturbed another's entry.
TEST_F(MediaControl, CommandsFromSeveralThreadsKeepTheTableConsistent) {
    std::vector<std::thread> threads;
    const char* pieces[] = {"data/open.mid", "data/music.mid", "data/won.mid", "data/lost.mid"};
    for (const char* piece : pieces)
        threads.emplace_back([piece] {
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(mci(std::string("open ") + piece), MCI_OK);
                EXPECT_EQ(mci(std::string("play ") + piece + " from 0"), MCI_OK);
                // The results of these two are ignored because they depend on timing. They are
                // here to read the shared state while other threads change it.
                mci_device_state(piece);
                mci_null_output_peak(0.1);
                EXPECT_EQ(mci(std::string("close ") + piece), MCI_OK);
            }
        });
    // All threads must have finished before the table is checked, or a piece might still be open
    // in the middle of a round.
    for (std::thread& t : threads) t.join();
    for (const char* piece : pieces) EXPECT_EQ(mci_device_state(piece), MciDeviceState::not_open);
}

}  // namespace
