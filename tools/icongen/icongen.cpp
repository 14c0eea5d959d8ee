// SPDX-License-Identifier: Zlib
// icongen OUTDIR HEADER: the desktop icons (OUTDIR/hicolor/NxN/apps/skydroppers.png
// for the usual sizes, OUTDIR/hicolor/scalable/apps/skydroppers.svg) and
// HEADER, the window icon's pixels as a C++ array for the runtime.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "icon.h"

namespace {

// Renders the design afresh for each size instead of scaling one picture, and writes the PNG files
// first, then the SVG, then the header. The first failed write ends the run with 1 and leaves the
// files already made; a wrong argument count gives 2. Folders under OUTDIR are made as needed, but
// the one for HEADER must exist.
constexpr int WINDOW_ICON_SIZE = 64;

bool write_header(const std::string& path) {
    const std::vector<uint32_t> pixels = render_icon(WINDOW_ICON_SIZE);
    std::ofstream out(path);
    out << "// Made by tools/icongen: the window icon, " << WINDOW_ICON_SIZE << " x " << WINDOW_ICON_SIZE
        << " pixels 0xAARRGGBB, top row first.\n#pragma once\n#include <cstdint>\n"
        << "constexpr int WINDOW_ICON_SIZE = " << WINDOW_ICON_SIZE << ";\n"
        << "constexpr uint32_t WINDOW_ICON_PIXELS[] = {\n";
    char buf[16];
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The fixed eight digits keep the leading zeros of transparent pixels; with "0x", the
        // comma and the closing zero they take 12 of the 16 bytes.
        std::snprintf(buf, sizeof buf, "0x%08X,", pixels[i]);
        out << buf << ((i + 1) % 8 == 0 ? "\n" : "");
    }
    out << "};\n";
    // A failed open leaves the stream in its failed state, so it shows here too.
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: icongen OUTDIR HEADER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root = fs::path(argv[1]) / "hicolor";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const fs::path dir = root / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        // Folders left from an earlier run are accepted; one that cannot be made throws.
        fs::create_directories(dir);
        if (!write_png((dir / "skydroppers.png").string(), render_icon(size), size)) {
            std::fprintf(stderr, "icongen: cannot write %s\n", (dir / "skydroppers.png").c_str());
            return 1;
        }
    }
    fs::create_directories(root / "scalable" / "apps");
    std::ofstream svg(root / "scalable" / "apps" / "skydroppers.svg");
    svg << icon_svg();
    if (!svg || !write_header(argv[2])) {
        std::fprintf(stderr, "icongen: cannot write the SVG or the header\n");
        return 1;
    }
    return 0;
}
