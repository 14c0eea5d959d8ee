# SPDX-License-Identifier: Zlib
# Plug-in files: the check made before a library is handed to the loader.
sky_add_fuzzer(NAME sound_plugin_file_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_file_fuzz.cpp
  LIBS snx_static
  CORPUS ${CMAKE_CURRENT_LIST_DIR}/plugin_file_corpus)
