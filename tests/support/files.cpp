// SPDX-License-Identifier: Zlib
#include "support/files.h"

#include <fstream>
#include <iterator>

namespace support {

// Writes go through one function that flushes before it tests the stream, since a buffered write
// can fail as late as the flush. Reads report no error: a file that cannot be opened looks the
// same as an empty one.
bool write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

bool write_bytes(const std::filesystem::path& file, const std::vector<char>& bytes) {
    return write_file(file, std::string_view(bytes.data(), bytes.size()));
}

std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<char> read_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace support
