# SPDX-License-Identifier: Zlib
# Every exported function's refusals and their SNX_GET_LASTERROR texts.
sky_add_test(NAME sound_refusals_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/refusals_test.cpp
  LIBS snx_static)

# Device buffer sizes against the stream's ring, on the MP3 fixtures.
sky_add_test(NAME sound_stream_ring_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stream_ring_test.cpp
  LIBS snx_static)
target_compile_definitions(sound_stream_ring_test PRIVATE MP3_FIXTURE_DIR="${PROJECT_BINARY_DIR}/mp3")
add_dependencies(sound_stream_ring_test mp3_fixtures)
