// SPDX-License-Identifier: Zlib
#include "support/exports.h"

#include <filesystem>
#include <fstream>

#include "support/build_folder.h"

namespace support {

// Cuts each line of the list at its first space, tab or #, so a comment or indented line yields an
// empty name and is dropped.
std::set<std::string> library_exports() {
    std::set<std::string> names;
    std::ifstream in(std::filesystem::path(source_dir()) / "src" / "sound" / "libsnx.exports");
    for (std::string line; std::getline(in, line);) {
        const std::string name = line.substr(0, line.find_first_of(" \t#"));
        if (!name.empty()) names.insert(name);
    }
    return names;
}

}  // namespace support
