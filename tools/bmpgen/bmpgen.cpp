// SPDX-License-Identifier: Zlib
// Draws the game's pictures into the folder given on the command line.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "picture.h"

// Draws both pictures before it writes either, then stops at the first that cannot be written,
// leaving an earlier one in place. The folder must exist already, as nothing here makes it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bmpgen OUTPUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const struct {
        const char* name;
        Picture picture;
    } outputs[] = {{"font.bmp", draw_font_sheet()}, {"background.bmp", draw_background()}};
    for (const auto& o : outputs) {
        const std::string path = dir + "/" + o.name;
        if (!write_bmp(o.picture, path)) {
            std::fprintf(stderr, "bmpgen: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
    }
    return 0;
}
