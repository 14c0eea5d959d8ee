# SPDX-License-Identifier: Zlib
# The CPU cost of showing frames in a real window, per render driver and scale.
sky_add_bench(NAME window_render_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/window_render_bench.cpp LIBS sky_runtime)
