// SPDX-License-Identifier: Zlib
// The GL implementations taken for software rasterisers, for which the
// window uses SDL's software renderer instead.
#include <gtest/gtest.h>

#include "platform/render_driver.h"

namespace {

TEST(RenderDriver, SoftwareGlIsToldByItsName) {
    struct Case {
        const char* gl_renderer;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 128 bits)", true},
        {"softpipe", true},
        {"Mesa X11 Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", false},
        {"V3D 4.2", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(names_software_gl(c.gl_renderer), c.software) << c.gl_renderer;
}

}  // namespace
