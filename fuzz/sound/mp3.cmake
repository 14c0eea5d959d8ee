# SPDX-License-Identifier: Zlib
# Fuzzers for MP3 loading and for the stream's decoder, seeded with the first
# bytes of the MP3 test fixtures (the fuzzers read at most 4 KiB of an input);
# both run on the device-less test plug-in. Both come with the tests, so a
# fuzz build without BUILD_TESTING leaves these two out.
if(NOT TARGET mp3_test_plugin OR NOT TARGET mp3_fixtures)
  return()
endif()
set(MP3_FIXTURE_DIR ${PROJECT_BINARY_DIR}/mp3)
set(MP3_PLUGIN_DIR ${PROJECT_BINARY_DIR}/mp3_plugin)
set(MP3_FUZZ_CORPUS ${PROJECT_BINARY_DIR}/mp3_fuzz_corpus)
set(_seeds s44 m22 s48 m8 change empty truncated random wav_renamed)
set(_seed_files "")
foreach(_s IN LISTS _seeds)
  list(APPEND _seed_files ${MP3_FUZZ_CORPUS}/${_s})
  add_custom_command(OUTPUT ${MP3_FUZZ_CORPUS}/${_s}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MP3_FUZZ_CORPUS}
    COMMAND sh -c "head -c 4096 \"$1\" > \"$2\"" sh ${MP3_FIXTURE_DIR}/${_s}.mp3 ${MP3_FUZZ_CORPUS}/${_s}
    DEPENDS ${MP3_FIXTURE_DIR}/${_s}.mp3 VERBATIM)
endforeach()
add_custom_target(mp3_fuzz_corpus DEPENDS ${_seed_files})
add_dependencies(mp3_fuzz_corpus mp3_fixtures)
foreach(_f load stream)
  sky_add_fuzzer(NAME sound_mp3_${_f}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/mp3_${_f}_fuzz.cpp
    LIBS snx_static
    CORPUS ${MP3_FUZZ_CORPUS})
  target_compile_definitions(sound_mp3_${_f}_fuzz PRIVATE MP3_PLUGIN_DIR="${MP3_PLUGIN_DIR}")
  add_dependencies(sound_mp3_${_f}_fuzz mp3_test_plugin mp3_fixtures mp3_fuzz_corpus)
endforeach()
