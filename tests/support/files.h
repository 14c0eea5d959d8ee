// SPDX-License-Identifier: Zlib
// Whole-file reads and writes for test fixtures, in binary mode.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// Replaces `file` with exactly `bytes`; false when it cannot be written.
bool write_file(const std::filesystem::path& file, std::string_view bytes);
bool write_bytes(const std::filesystem::path& file, const std::vector<char>& bytes);
// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& file);
std::vector<char> read_bytes(const std::filesystem::path& file);

}  // namespace support
