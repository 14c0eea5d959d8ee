// SPDX-License-Identifier: Zlib
#include "platform/render_driver.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // glGetString's GL_RENDERER

using GlGetString = const unsigned char* (*)(unsigned name);

}  // namespace

bool names_software_gl(const std::string& gl_renderer) {
    std::string n = gl_renderer;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* mark : {"llvmpipe", "softpipe", "software rasterizer", "swrast", "swiftshader"})
        if (n.find(mark) != std::string::npos) return true;
    return false;
}

std::string renderer_gl_name(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return {};
    if (std::strncmp(info.name, "opengl", 6) != 0) return {};
    // The renderer's context is current once it has been made.
    auto get_string = reinterpret_cast<GlGetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!get_string || !SDL_GL_GetCurrentContext()) return {};
    const unsigned char* name = get_string(GL_RENDERER_NAME);
    return name ? std::string(reinterpret_cast<const char*>(name)) : std::string();
}

void prefer_direct_window_framebuffer() {
    // A normal-priority hint: SDL_FRAMEBUFFER_ACCELERATION in the
    // environment still has the last word.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}
