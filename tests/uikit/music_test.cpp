// SPDX-License-Identifier: Zlib
// The music module: the exact command strings in their order, the state it
// keeps whatever the commands do, and the 165-second restart on a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/media_control.h"
#include "uikit/music.h"
#include "platform/runtime.h"

namespace {

using Commands = std::vector<std::string>;

const std::string kMusic = R"(data\music.mid)";
const std::string kOpenMusic = R"(open "data\music.mid" type mpegvideo alias data\music.mid)";
const std::string kPlayMusic = R"(play "data\music.mid" from 0)";
const std::string kCloseMusic = R"(close "data\music.mid")";

class Music : public ::testing::Test {
protected:
    void SetUp() override {
        set_test_clock(1000.0);
        music = MusicState{};
        set_music_command_sink([this](const std::string& c) {
            sent.push_back(c);
            // A restart can be made to take time: the piece's play command
            // advances the clock as a slow device would.
            if (c.rfind("play ", 0) == 0) advance_test_clock(play_takes);
        });
    }
    void TearDown() override {
        set_music_command_sink({});
        stop_music();
        music = MusicState{};
        clear_test_clock();
        mci_shutdown();
    }
    Commands sent;
    double play_takes = 0.0;
};

TEST_F(Music, StartsIdleWithTheClockAtZero) {
    EXPECT_EQ(music.music_playing, 0);
    EXPECT_EQ(music.music_start, 0.0);
    EXPECT_DOUBLE_EQ(music_elapsed(), 1000.0);
}

TEST_F(Music, PlaysClosesAndSwitchesPiecesWithTheExactCommands) {
    play_music(kMusic);
    EXPECT_EQ(sent, (Commands{kOpenMusic, kPlayMusic}));
    EXPECT_EQ(music.music_playing, 1);
    EXPECT_EQ(music.music_file, kMusic);
    EXPECT_DOUBLE_EQ(music.music_start, 1000.0);

    advance_test_clock(30.0);
    EXPECT_DOUBLE_EQ(music_elapsed(), 30.0);
    sent.clear();
    play_music(R"(data\won.mid)");
    EXPECT_EQ(sent, (Commands{kCloseMusic, R"(open "data\won.mid" type mpegvideo alias data\won.mid)",
                              R"(play "data\won.mid" from 0)"}));
    EXPECT_EQ(music.music_file, R"(data\won.mid)");
    EXPECT_DOUBLE_EQ(music.music_start, 1030.0);

    advance_test_clock(5.0);
    sent.clear();
    stop_music();
    EXPECT_EQ(sent, (Commands{R"(close "data\won.mid")"}));
    EXPECT_EQ(music.music_playing, 0);
    EXPECT_DOUBLE_EQ(music.music_start, 1035.0);
    EXPECT_EQ(music.music_file, R"(data\won.mid)") << "the last piece is remembered";
}

TEST_F(Music, StoppingWithNothingPlayingSendsNothing) {
    stop_music();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(music.music_start, 0.0);
    play_music(kMusic);
    stop_music();
    sent.clear();
    stop_music();
    EXPECT_TRUE(sent.empty());
}

TEST_F(Music, RestartsAfterThePeriodAndNotBefore) {
    play_music(kMusic);
    sent.clear();
    advance_test_clock(164.9);
    EXPECT_EQ(loop_music(165), 0);
    EXPECT_TRUE(sent.empty());

    advance_test_clock(0.1);
    EXPECT_EQ(loop_music(165), 0);
    EXPECT_EQ(sent, (Commands{kCloseMusic, kOpenMusic, kPlayMusic}));
    EXPECT_EQ(music.music_playing, 1);
    EXPECT_DOUBLE_EQ(music.music_start, 1165.0);
    EXPECT_DOUBLE_EQ(music_elapsed(), 0.0);
}

TEST_F(Music, ReturnsTheRestartTimeRoundedHalvesToEven) {
    const struct {
        double takes;
        int32_t seconds;
    } cases[] = {{0.0, 0}, {0.4, 0}, {0.5, 0}, {0.6, 1}, {1.4, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.takes);
        play_music(kMusic);
        advance_test_clock(165.0);
        play_takes = c.takes;
        EXPECT_EQ(loop_music(165), c.seconds);
        play_takes = 0.0;
    }
}

TEST_F(Music, AfterStoppingTheLoopReopensTheLastPiece) {
    // The game only loops while a piece plays, but the rule is plain: once the
    // period has passed since the stop, the last piece starts again.
    play_music(kMusic);
    stop_music();
    sent.clear();
    advance_test_clock(165.0);
    EXPECT_EQ(loop_music(165), 0);
    EXPECT_EQ(sent, (Commands{kOpenMusic, kPlayMusic}));
}

// Through the real layer (the silent back end in tests): the game's commands
// are understood, and a piece that cannot play changes the state all the same.
TEST_F(Music, DrivesTheMediaControlLayer) {
    set_music_command_sink({});
    play_music(kMusic);
    EXPECT_EQ(mci_device_state(kMusic), MciDeviceState::playing);
    advance_test_clock(165.0);
    loop_music(165);
    EXPECT_EQ(mci_device_state(kMusic), MciDeviceState::playing);
    stop_music();
    EXPECT_EQ(mci_device_state(kMusic), MciDeviceState::not_open);

    play_music(R"(data\no such piece.mid)");
    EXPECT_EQ(music.music_playing, 1);
    EXPECT_EQ(music.music_file, R"(data\no such piece.mid)");
    stop_music();
    EXPECT_EQ(music.music_playing, 0);
}

}  // namespace
