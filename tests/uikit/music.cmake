# SPDX-License-Identifier: Zlib
# The music module, on a manual clock and a recording command sink.
sky_add_test(NAME music_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/music_test.cpp LIBS sky_uikit)
