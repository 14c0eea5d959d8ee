// SPDX-License-Identifier: Zlib
// Shared pieces of the MP3 and stream tests: the fixtures, the engine on the
// device-less test plug-in (mp3_engine.h), and an independent libmad
// reference decoder.
#pragma once

#include <gtest/gtest.h>
#include <mad.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/mp3_engine.h"
#include "mp3_reference.h"
#include "sound/snx_engine.h"
#include "sound/snx_mp3.h"
#include "sound/snx_waves.h"

namespace mp3test {

// Temporary WAV files left behind, in the current folder or in the engine's
// private folder.
inline std::vector<std::string> temp_files() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(enter_private_dir()))
        if (e.path().filename().string().rfind("tmpfile", 0) == 0) names.push_back(e.path().filename().string());
    const std::string folder = snx_temp_folder();
    if (!folder.empty())
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename() != "lock") names.push_back(e.path().string());  // the folder's own lock stays
    return names;
}

// The engine's private folder holds nothing but its lock file.
inline bool holds_only_its_lock(const std::string& folder) {
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "lock") return false;
    return true;
}

inline std::vector<int16_t> wave_samples(int32_t handle) {
    const Wave& w = snx_engine.waves.at(static_cast<size_t>(handle));
    return std::vector<int16_t>(w.data, w.data + w.size / 2);
}

}  // namespace mp3test
