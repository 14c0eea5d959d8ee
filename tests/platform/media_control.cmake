# SPDX-License-Identifier: Zlib
# The media-control layer and the MIDI pieces.
sky_add_test(NAME media_control_parse_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_control_parse_test.cpp ${CMAKE_CURRENT_LIST_DIR}/media_control_midi_file_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/media_control_soundfont_test.cpp
  LIBS sky_mci)
sky_add_test(NAME media_control_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_control_test.cpp ${CMAKE_CURRENT_LIST_DIR}/media_control_tsan_test.cpp
  LIBS sky_mci LABELS tsan)
sky_add_test(NAME media_control_render_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_control_render_test.cpp
  LIBS sky_mci)
sky_add_test(NAME media_control_pieces_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/media_control_pieces_test.cpp
  LIBS sky_mci)
