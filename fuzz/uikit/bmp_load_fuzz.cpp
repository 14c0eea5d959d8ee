// SPDX-License-Identifier: Zlib
// Any bytes as a BMP file: load_bmp either replaces the image's top-left part
// or leaves it alone, and never reads or writes outside it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/runtime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/sky_bmp_fuzz_" + std::to_string(::getpid()) + ".bmp";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Image* image = create_image(37, 23);
    load_bmp(path.c_str(), image);
    destroy_image(image);
    std::remove(path.c_str());
    return 0;
}
