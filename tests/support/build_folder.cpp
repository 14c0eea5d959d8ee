// SPDX-License-Identifier: Zlib
#include "support/build_folder.h"

#include <cstdlib>

namespace support {
namespace {

// Looks the folders up in the environment on each call, counting an empty variable as unset, and
// builds the plug-in path on the build folder.
std::string env_or_here(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : ".";
}

}  // namespace

std::string build_dir() { return env_or_here("SKY_BUILD_DIR"); }
std::string source_dir() { return env_or_here("SKY_SOURCE_DIR"); }
std::string test_plugin_dir(const std::string& kind) { return build_dir() + "/tests/sound/plugins/" + kind + "/"; }

}  // namespace support
