// SPDX-License-Identifier: Zlib
// The four generated pieces: well-formed files of the right lengths, each
// with a melody, a bass and drums on channel 10.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/midi_file.h"
#include "support/build_folder.h"

namespace {

struct Piece {
    const char* file;
    double min_seconds;
    double max_seconds;
};

const Piece kPieces[] = {
    {"open.mid", 5.0, 15.0},
    {"music.mid", 164.999, 165.001},  // fills the game's 165-second restart period exactly
    {"won.mid", 5.0, 15.0},
    {"lost.mid", 5.0, 18.0},
};

TEST(MusicPieces, AreWellFormedAndLastAsLongAsTheyShould) {
    for (const Piece& p : kPieces) {
        SCOPED_TRACE(p.file);
        std::ifstream in(support::build_dir() + "/data/" + p.file, std::ios::binary);
        ASSERT_TRUE(in) << "not generated";
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        MidiInfo info;
        ASSERT_TRUE(parse_midi(bytes.data(), bytes.size(), &info));
        EXPECT_GE(midi_length_seconds(info), p.min_seconds);
        EXPECT_LE(midi_length_seconds(info), p.max_seconds);
        EXPECT_TRUE(info.note_channels & (1u << 9)) << "no drums on channel 10";
        EXPECT_GE(std::popcount(static_cast<unsigned>(info.note_channels & ~(1u << 9))), 3) << "melody and bass";
    }
}

}  // namespace
