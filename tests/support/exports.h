// SPDX-License-Identifier: Zlib
// The functions libsnx.so exports, as its one list (src/sound/libsnx.exports)
// names them.
#pragma once

#include <set>
#include <string>

namespace support {

// The first word of every line of the list that is not empty or a comment;
// empty when the list cannot be read.
std::set<std::string> library_exports();

}  // namespace support
