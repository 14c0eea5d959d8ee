// SPDX-License-Identifier: Zlib
// The game piece rendered through FluidSynth and measured with sox: it must be
// audible, unclipped and long enough to fill the time before the restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "platform/midi_render.h"
#include "support/build_folder.h"

namespace {

// "Length (seconds):  160.1" and the like, from `sox FILE -n stat`.
std::map<std::string, double> sox_stat(const std::string& wav) {
    std::map<std::string, double> out;
    const std::string cmd = "sox '" + wav + "' -n stat 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        const size_t colon = s.find(':');
        if (colon == std::string::npos) continue;
        std::string key = s.substr(0, colon);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        std::istringstream value(s.substr(colon + 1));
        double v;
        if (value >> v) out[key] = v;
    }
    pclose(p);
    return out;
}

using support::build_dir;

// The game starts its piece again every 165 seconds, whatever its length: a
// shorter one leaves a silence before the restart, a longer one is cut.
constexpr double kLoopPeriodSeconds = 165.0;

TEST(MusicRender, TheGamePieceIsAudibleAndFillsTheLoopPeriodExactly) {
    const std::string wav = build_dir() + "/media_control_render_test.wav";
    // Without a tail: the length rendered is the piece's own.
    const MidiRenderResult r = render_midi_to_wav(build_dir() + "/data/music.mid", wav, "", 0.0);
    ASSERT_TRUE(r.ok) << r.error;
    const auto stat = sox_stat(wav);
    ASSERT_TRUE(stat.count("Length (seconds)")) << "sox could not read " << wav;
    EXPECT_NEAR(stat.at("Length (seconds)"), kLoopPeriodSeconds, 0.05) << "a gap or a cut at every restart";
    EXPECT_NEAR(stat.at("Length (seconds)"), r.seconds, 0.01);
    EXPECT_GT(stat.at("RMS     amplitude"), 0.05) << "too quiet";
    EXPECT_LT(stat.at("Maximum amplitude"), 0.99) << "clipped";
    std::filesystem::remove(wav);
}

TEST(MusicRender, RefusesWhatIsNotAMidiFile) {
    const std::string wav = build_dir() + "/media_control_render_refused.wav";
    EXPECT_FALSE(render_midi_to_wav(build_dir() + "/data/no-such.mid", wav).ok);
    EXPECT_FALSE(render_midi_to_wav(build_dir() + "/CMakeCache.txt", wav).ok);
    EXPECT_FALSE(std::filesystem::exists(wav));
}

}  // namespace
