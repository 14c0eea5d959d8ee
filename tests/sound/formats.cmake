# SPDX-License-Identifier: Zlib
# Loads of every format against the reference decoders, on the MP3 tests'
# device-less plug-in. The fixtures come from tones encoded at build time.
set(FORMAT_FIXTURE_DIR ${PROJECT_BINARY_DIR}/formats)
set(_format_fixtures s44.ogg m22.ogg tiny.ogg s44.opus m22.opus tiny.opus s44.flac m22.oga m22_24.flac tiny.flac
  pcm24.wav pcm32.wav float32.wav float64.wav alaw.wav ulaw.wav ima.wav ima_m22.wav tiny_ima.wav
  s44.mp3 m22.mp3 tiny.mp3 long.ogg long.opus long.flac long.mp3)
list(TRANSFORM _format_fixtures PREPEND ${FORMAT_FIXTURE_DIR}/)
add_custom_command(OUTPUT ${_format_fixtures}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_format_fixtures.sh ${FORMAT_FIXTURE_DIR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_format_fixtures.sh ${CMAKE_CURRENT_LIST_DIR}/tones.sh
  COMMENT "Encoding the sound format test fixtures")
add_custom_target(format_fixtures ALL DEPENDS ${_format_fixtures})

sky_add_test(NAME sound_formats_load_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/formats_load_test.cpp
  LIBS snx_static PkgConfig::MAD)
target_compile_definitions(sound_formats_load_test PRIVATE FORMAT_FIXTURE_DIR="${FORMAT_FIXTURE_DIR}"
  MP3_FIXTURE_DIR="${PROJECT_BINARY_DIR}/mp3" MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin")
add_dependencies(sound_formats_load_test format_fixtures mp3_test_plugin)
if(CMAKE_CROSSCOMPILING)
  # The reference decoders run on the build machine, the tests on the target.
  target_compile_definitions(sound_formats_load_test PRIVATE FORMAT_REFERENCE_OTHER_ARCH)
endif()
