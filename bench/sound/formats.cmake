# SPDX-License-Identifier: Zlib
# Loads of each format against the plain library's own decode.
sky_add_bench(NAME bench_sound_formats SOURCES ${CMAKE_CURRENT_LIST_DIR}/formats_bench.cpp
  LIBS snx_static PkgConfig::MAD)
target_compile_definitions(bench_sound_formats PRIVATE FORMAT_FIXTURE_DIR="${PROJECT_BINARY_DIR}/formats"
  MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin")
add_dependencies(bench_sound_formats mp3_test_plugin format_fixtures)
