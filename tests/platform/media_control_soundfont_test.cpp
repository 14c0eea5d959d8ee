// SPDX-License-Identifier: Zlib
// Which SoundFont the music plays with: SKY_SOUNDFONT as given, else the
// first candidate that is there (Debian's default-GM.sf2 alternative, a
// link, before TimGM6mb), else the last one, for its refusal to name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/midi_synth.h"

namespace {

namespace fs = std::filesystem;

TEST(SoundFontChoice, NamedFirstThenTheFirstCandidateThatIsThere) {
    const fs::path dir = fs::temp_directory_path() / ("sky_sf2_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string tim = (dir / "TimGM6mb.sf2").string();
    const std::string chosen = (dir / "default-GM.sf2").string();
    std::ofstream(tim) << "RIFF";
    const std::vector<std::string> candidates = {chosen, tim};

    EXPECT_EQ(choose_soundfont("/my/own.sf2", candidates), "/my/own.sf2") << "named: used as given";
    EXPECT_EQ(choose_soundfont("", candidates), tim) << "no alternative installed";
    fs::create_symlink(dir / "missing.sf2", chosen);
    EXPECT_EQ(choose_soundfont("", candidates), tim) << "a dangling alternative";
    fs::remove(chosen);
    fs::create_symlink(tim, chosen);
    EXPECT_EQ(choose_soundfont("", candidates), chosen) << "the alternative, a link";
    fs::remove(chosen);
    fs::create_directory(chosen);
    EXPECT_EQ(choose_soundfont("", candidates), tim) << "a folder is no SoundFont";
    fs::remove_all(dir);
    EXPECT_EQ(choose_soundfont("", candidates), tim) << "none there: the last, for the refusal to name";
}

}  // namespace
