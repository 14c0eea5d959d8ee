# SPDX-License-Identifier: Zlib
# Streamed sounds under load, paced as a device plays them.
sky_add_bench(NAME bench_sound_streams SOURCES ${CMAKE_CURRENT_LIST_DIR}/streams_bench.cpp LIBS snx_static)
target_compile_definitions(bench_sound_streams PRIVATE FORMAT_FIXTURE_DIR="${PROJECT_BINARY_DIR}/formats"
  MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin")
add_dependencies(bench_sound_streams mp3_test_plugin format_fixtures)
