// SPDX-License-Identifier: Zlib
// midigen OUTDIR [NAME...]: writes NAME.mid for each piece named (the build
// names the game's list), or all four: open, music, won and lost.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "pieces.h"

namespace {

bool save(const std::string& dir, const char* name, const Song& song) {
    const std::vector<uint8_t> bytes = write_smf(song);
    const std::string path = dir + "/" + name;
    // The bytes reach the final name only through the rename, so a run that stops while writing
    // leaves the previous file as it was.
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "midigen: cannot write %s\n", tmp.c_str());
            return false;
        }
    }
    // The block above has ended the stream's life, so the file is closed before it is renamed.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "midigen: cannot rename %s\n", tmp.c_str());
        return false;
    }
    std::printf("midigen: %s %.1f s, %zu bytes\n", name, song_seconds(song), bytes.size());
    return true;
}

const struct {
    const char* name;
    Song (*compose)();
} PIECES[] = {{"open", compose_open}, {"music", compose_music}, {"won", compose_won}, {"lost", compose_lost}};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: midigen OUTDIR [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty())
        for (const auto& p : PIECES) names.push_back(p.name);
    std::vector<size_t> wanted;
    for (const std::string& name : names) {
        const auto* piece = std::find_if(std::begin(PIECES), std::end(PIECES), [&](const auto& p) { return name == p.name; });
        if (piece == std::end(PIECES)) {
            std::fprintf(stderr, "midigen: no piece called %s\n", name.c_str());
            return 2;
        }
        wanted.push_back(static_cast<size_t>(piece - std::begin(PIECES)));
    }
    // The pieces share one stream of humanizing jitter, so each is composed
    // in its place in the whole set, whichever are written.
    std::vector<Song> songs;
    for (const auto& p : PIECES) songs.push_back(p.compose());
    for (size_t i : wanted)
        if (!save(dir, (std::string(PIECES[i].name) + ".mid").c_str(), songs[i])) return 1;
    return 0;
}
