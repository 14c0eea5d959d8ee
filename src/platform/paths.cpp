// SPDX-License-Identifier: Zlib
#include "platform/paths.h"

#include <algorithm>

std::string native_path(std::string_view game_path) {
    std::string path(game_path);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::FILE* open_native(std::string_view game_path, const char* mode) {
    return std::fopen(native_path(game_path).c_str(), mode);
}
