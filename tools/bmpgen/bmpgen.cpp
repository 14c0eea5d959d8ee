// SPDX-License-Identifier: Zlib
// bmpgen OUTPUT_DIR [NAME...]: draws NAME.bmp for each picture named (the
// build names the game's list), or both: font and background.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "picture.h"

namespace {

// Adding a row here is enough to offer a new picture: main takes both the default names and the
// accepted ones from this table.
const struct {
    const char* name;
    Picture (*draw)();
} PICTURES[] = {{"font", draw_font_sheet}, {"background", draw_background}};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bmpgen OUTPUT_DIR [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty())
        for (const auto& p : PICTURES) names.push_back(p.name);
    // Every name is looked up before anything is drawn, so "out font sky" returns 2 without
    // writing font.bmp. Entries are added in step with names, so wanted[i] draws names[i].
    std::vector<Picture (*)()> wanted;
    for (const std::string& name : names) {
        const auto* picture =
            std::find_if(std::begin(PICTURES), std::end(PICTURES), [&](const auto& p) { return name == p.name; });
        if (picture == std::end(PICTURES)) {
            std::fprintf(stderr, "bmpgen: no picture called %s\n", name.c_str());
            return 2;
        }
        wanted.push_back(picture->draw);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = dir + "/" + names[i] + ".bmp";
        // The picture is drawn only now, one at a time. A failed write ends the run with 1,
        // leaving earlier files in place.
        if (!write_bmp(wanted[i](), path)) {
            std::fprintf(stderr, "bmpgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
