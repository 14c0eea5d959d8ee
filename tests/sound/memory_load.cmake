# SPDX-License-Identifier: Zlib
# The memory loaders against the file loaders, on the MP3 tests' device-less
# plug-in and fixtures (tests/sound/mp3.cmake).
sky_add_test(NAME sound_memory_load_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_load_test.cpp
  LIBS snx_static PkgConfig::MAD)
target_compile_definitions(sound_memory_load_test PRIVATE
  MP3_FIXTURE_DIR="${PROJECT_BINARY_DIR}/mp3" MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin")
add_dependencies(sound_memory_load_test mp3_fixtures mp3_test_plugin)
