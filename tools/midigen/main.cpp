// SPDX-License-Identifier: Zlib
// midigen OUTDIR: writes open.mid, music.mid, won.mid and lost.mid.
#include <cstdio>
#include <fstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: midigen OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    // The && chain fixes the order of composing, which matters because the pieces share the
    // running state in jitter(); a failed save skips the rest.
    const bool ok = save(dir, "open.mid", compose_open()) && save(dir, "music.mid", compose_music()) &&
                    save(dir, "won.mid", compose_won()) && save(dir, "lost.mid", compose_lost());
    return ok ? 0 : 1;
}
