# SPDX-License-Identifier: Zlib
# The browser build, configured with Debian's emcmake (see scripts/web.sh).
# Everything runs on the page's main thread: no threads, no dynamic loading,
# and libsnx is linked into the program. The media are made by a native
# build's generators (SKY_NATIVE_BUILD) and libmad comes from its upstream
# sources compiled for wasm (SKY_WEB_MAD).
set(SKY_NATIVE_BUILD "" CACHE PATH "A native build folder whose data/ and midirender make the page's media")
set(SKY_WEB_MAD "" CACHE PATH "libmad built for wasm: include/mad.h and lib/libmad.a")
if(NOT EXISTS "${SKY_WEB_MAD}/include/mad.h" OR NOT EXISTS "${SKY_WEB_MAD}/lib/libmad.a")
  message(FATAL_ERROR "SKY_WEB_MAD must name libmad built for wasm (scripts/web.sh makes it)")
endif()
if(NOT EXISTS "${SKY_NATIVE_BUILD}/data/font.bmp")
  message(FATAL_ERROR "SKY_NATIVE_BUILD must name a native build with its media made (scripts/web.sh makes it)")
endif()
set(BUILD_TESTING OFF CACHE BOOL "" FORCE)
set(SKY_BENCH OFF CACHE BOOL "" FORCE)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)

add_library(PkgConfig::MAD STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::MAD PROPERTIES
  IMPORTED_LOCATION ${SKY_WEB_MAD}/lib/libmad.a
  INTERFACE_INCLUDE_DIRECTORIES ${SKY_WEB_MAD}/include)
