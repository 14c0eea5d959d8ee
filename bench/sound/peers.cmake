# SPDX-License-Identifier: Zlib
# The fade case against a peer mixer, OpenAL Soft, when its development
# package is installed; left out otherwise.
pkg_check_modules(OPENAL QUIET IMPORTED_TARGET openal)
if(OPENAL_FOUND)
  sky_add_bench(NAME bench_sound_peer_fades SOURCES ${CMAKE_CURRENT_LIST_DIR}/peer_fades_bench.cpp
    LIBS snx_static PkgConfig::OPENAL)
else()
  message(STATUS "OpenAL Soft not found: bench_sound_peer_fades is left out")
endif()
