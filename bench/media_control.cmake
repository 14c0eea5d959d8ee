# SPDX-License-Identifier: Zlib
# Latency of the media-control layer's commands.
sky_add_bench(NAME media_control_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/media_control_bench.cpp LIBS sky_mci)
