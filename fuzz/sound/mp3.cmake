# SPDX-License-Identifier: Zlib
# Fuzzers for MP3 loading and for the stream's decoder, seeded with the MP3
# test fixtures; both run on the device-less test plug-in. Both come with the
# tests, so a fuzz build without BUILD_TESTING leaves these two out.
if(NOT TARGET mp3_test_plugin OR NOT TARGET mp3_fixtures)
  return()
endif()
set(MP3_FIXTURE_DIR ${PROJECT_BINARY_DIR}/mp3)
set(MP3_PLUGIN_DIR ${PROJECT_BINARY_DIR}/mp3_plugin)
foreach(_f load stream)
  sky_add_fuzzer(NAME sound_mp3_${_f}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mp3_${_f}_fuzz.cpp
    LIBS snx_static
    CORPUS ${MP3_FIXTURE_DIR})
  target_compile_definitions(sound_mp3_${_f}_fuzz PRIVATE MP3_PLUGIN_DIR="${MP3_PLUGIN_DIR}")
  add_dependencies(sound_mp3_${_f}_fuzz mp3_test_plugin mp3_fixtures)
endforeach()
