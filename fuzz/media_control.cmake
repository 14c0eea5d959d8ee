# SPDX-License-Identifier: Zlib
# The media-control layer's parsers: command strings and MIDI files.
sky_add_fuzzer(NAME media_control_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/media_control_fuzz.cpp
  LIBS sky_mci
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/platform/media_control_corpus)
# The layer itself: open, play, close and shut-down in any order.
sky_add_fuzzer(NAME media_sequence_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform/media_sequence_fuzz.cpp
  LIBS sky_mci
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/platform/media_sequence_corpus)
