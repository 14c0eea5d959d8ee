# SPDX-License-Identifier: Zlib
# The browser build, configured with Debian's emcmake (see scripts/web.sh).
# Everything runs on the page's main thread: no threads, no dynamic loading,
# and libsnx is linked into the program. The media are made by a native
# build's generators (SKY_NATIVE_BUILD); libmad, libogg and libvorbis come
# from their upstream sources compiled for wasm (SKY_WEB_MAD, SKY_WEB_OGG,
# SKY_WEB_VORBIS).
set(SKY_NATIVE_BUILD "" CACHE PATH "A native build folder whose data/ and midirender make the page's media")
set(SKY_WEB_MAD "" CACHE PATH "libmad built for wasm: include/mad.h and lib/libmad.a")
set(SKY_WEB_OGG "" CACHE PATH "libogg built for wasm: include/ogg/ogg.h and lib/libogg.a")
set(SKY_WEB_VORBIS "" CACHE PATH "libvorbis built for wasm: include/vorbis/ and lib/libvorbis*.a")
foreach(_lib IN ITEMS "MAD;mad.h;libmad.a" "OGG;ogg/ogg.h;libogg.a" "VORBIS;vorbis/vorbisfile.h;libvorbisfile.a")
  list(GET _lib 0 _name)
  list(GET _lib 1 _header)
  list(GET _lib 2 _archive)
  if(NOT EXISTS "${SKY_WEB_${_name}}/include/${_header}" OR NOT EXISTS "${SKY_WEB_${_name}}/lib/${_archive}")
    message(FATAL_ERROR "SKY_WEB_${_name} must name ${_archive} built for wasm (scripts/web.sh makes it)")
  endif()
endforeach()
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
add_library(sky_web_ogg STATIC IMPORTED GLOBAL)
set_target_properties(sky_web_ogg PROPERTIES
  IMPORTED_LOCATION ${SKY_WEB_OGG}/lib/libogg.a
  INTERFACE_INCLUDE_DIRECTORIES ${SKY_WEB_OGG}/include)
add_library(sky_web_vorbis STATIC IMPORTED GLOBAL)
set_target_properties(sky_web_vorbis PROPERTIES
  IMPORTED_LOCATION ${SKY_WEB_VORBIS}/lib/libvorbis.a
  INTERFACE_INCLUDE_DIRECTORIES ${SKY_WEB_VORBIS}/include
  INTERFACE_LINK_LIBRARIES sky_web_ogg)
# The name the native build's pkg-config gives libvorbisfile.
add_library(PkgConfig::VORBISFILE STATIC IMPORTED GLOBAL)
set_target_properties(PkgConfig::VORBISFILE PROPERTIES
  IMPORTED_LOCATION ${SKY_WEB_VORBIS}/lib/libvorbisfile.a
  INTERFACE_LINK_LIBRARIES sky_web_vorbis)
