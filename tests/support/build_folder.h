// SPDX-License-Identifier: Zlib
// The folders a test runs against. CTest starts every test in the build
// folder and names it and the source folder in SKY_BUILD_DIR and
// SKY_SOURCE_DIR; run by hand, a test takes the current folder for both.
#pragma once

#include <string>

namespace support {

// The build folder, without a trailing slash.
std::string build_dir();
// The source checkout, without a trailing slash.
std::string source_dir();
// The folder of the test plug-in `kind` (loop, refuse, initfail, ...), with a
// trailing slash, as SNX_SET_PLUGPATH takes it.
std::string test_plugin_dir(const std::string& kind);

}  // namespace support
