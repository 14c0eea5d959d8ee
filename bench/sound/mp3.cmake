# SPDX-License-Identifier: Zlib
# MP3 loading and streaming, master filter band and pitch shifter.
sky_add_bench(NAME bench_sound_mp3 SOURCES ${CMAKE_CURRENT_LIST_DIR}/mp3_bench.cpp LIBS snx_static PkgConfig::MAD)
target_compile_definitions(bench_sound_mp3 PRIVATE
  MP3_FIXTURE_DIR="${PROJECT_BINARY_DIR}/mp3" MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin")
add_dependencies(bench_sound_mp3 mp3_test_plugin mp3_fixtures)
