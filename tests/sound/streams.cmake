# SPDX-License-Identifier: Zlib
# Streamed sounds against loaded waves, on the MP3 tests' device-less
# plug-in driven by hand, and with its own output thread.
set(STREAM_FIXTURE_DIR ${PROJECT_BINARY_DIR}/streams)
set(_stream_fixtures s48.wav s48.ogg odd.ogg long.mp3)
list(TRANSFORM _stream_fixtures PREPEND ${STREAM_FIXTURE_DIR}/)
add_custom_command(OUTPUT ${_stream_fixtures}
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/make_stream_fixtures.sh ${STREAM_FIXTURE_DIR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_stream_fixtures.sh
  COMMENT "Encoding the streamed-sound test fixtures")
add_custom_target(stream_fixtures ALL DEPENDS ${_stream_fixtures})

foreach(_name streams_test streams_threads_test)
  if(_name STREQUAL streams_threads_test)
    set(_labels LABELS tsan)
  else()
    set(_labels "")
  endif()
  sky_add_test(NAME sound_${_name} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_name}.cpp
    LIBS snx_static PkgConfig::MAD ${_labels})
  target_compile_definitions(sound_${_name} PRIVATE FORMAT_FIXTURE_DIR="${PROJECT_BINARY_DIR}/formats"
    STREAM_FIXTURE_DIR="${STREAM_FIXTURE_DIR}" MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin")
  add_dependencies(sound_${_name} format_fixtures stream_fixtures mp3_test_plugin)
endforeach()
