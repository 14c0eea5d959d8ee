// SPDX-License-Identifier: Zlib
// Which of SDL's render drivers the window draws with. Where the only GL is
// a software rasteriser (Mesa's llvmpipe under Xvfb or in a virtual machine)
// a GL renderer costs several times the CPU of SDL's software renderer
// writing straight to the window, for the same pixels at a whole scale.
#pragma once

#include <SDL.h>

#include <string>

// The GL implementation's name (GL_RENDERER) marks a software rasteriser.
bool names_software_gl(const std::string& gl_renderer);

// The GL_RENDERER text of a GL-based renderer (opengl, opengles2); "" for
// the others or when it cannot be asked.
std::string renderer_gl_name(SDL_Renderer* renderer);

// Before SDL's software renderer is made for a window: its frames go to the
// window directly, not through a GL texture behind SDL's back.
void prefer_direct_window_framebuffer();
