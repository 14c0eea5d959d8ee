# SPDX-License-Identifier: Zlib
# Lays out the page's folder (cmake -P, run after every build): the
# program's files under names carrying their content's hash, so a new build
# never mixes with an old cache; index.html naming them with their sizes;
# the service worker with the list it keeps offline; the manifest and its
# icons.
#   -DWWW=<page folder> -DSRC=<web/ sources> -DICONS=<icon generator's folder>
foreach(_v WWW SRC ICONS)
  if(NOT DEFINED ${_v})
    message(FATAL_ERROR "site.cmake needs -D${_v}=...")
  endif()
endforeach()

# Short hashes: ten hex digits are plenty to tell builds apart.
function(_hashed file out_name)
  file(SHA256 ${WWW}/${file} _h)
  string(SUBSTRING ${_h} 0 10 _h)
  string(REGEX REPLACE "^(.*)\\.([^.]+)$" "\\1.${_h}.\\2" _name ${file})
  set(${out_name} ${_name} PARENT_SCOPE)
endfunction()

# Hashed copies of earlier builds go.
file(GLOB _old ${WWW}/skydroppers.*.js ${WWW}/skydroppers.*.wasm ${WWW}/skydroppers.*.data ${WWW}/music/*.*.ogg)
foreach(_f IN LISTS _old)
  if(_f MATCHES "\\.[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]\\.[a-z]+$")
    file(REMOVE ${_f})
  endif()
endforeach()

set(_cached "./" "manifest.webmanifest" "icon-256.png" "icon.svg"
  "licenses/LICENSE-skydroppers.txt" "licenses/COPYING-libmad.txt" "licenses/COPYING-libogg.txt"
  "licenses/COPYING-libvorbis.txt")
set(_all_hashes "")
foreach(_k js wasm data)
  _hashed(skydroppers.${_k} _n)
  file(COPY_FILE ${WWW}/skydroppers.${_k} ${WWW}/${_n})
  file(SIZE ${WWW}/${_n} _size)
  set(_${_k} "[\"${_n}\", ${_size}]")
  list(APPEND _cached ${_n})
  string(APPEND _all_hashes ${_n})
endforeach()
file(GLOB _pieces RELATIVE ${WWW} ${WWW}/music/*.ogg)
set(_renamed "")
foreach(_p IN LISTS _pieces)
  _hashed(${_p} _n)
  file(COPY_FILE ${WWW}/${_p} ${WWW}/${_n})
  if(_p STREQUAL "music/open.ogg")
    file(SIZE ${WWW}/${_n} _size)
    set(_music "[\"${_n}\", ${_size}]")
  endif()
  if(_renamed)
    string(APPEND _renamed ", ")
  endif()
  string(APPEND _renamed "\"${_p}\": \"${_n}\"")
  list(APPEND _cached ${_n})
  string(APPEND _all_hashes ${_n})
endforeach()

file(READ ${SRC}/index.html _page)
string(REGEX REPLACE "<script id=\"files\" type=\"application/json\">[^<]*</script>"
  "<script id=\"files\" type=\"application/json\">{\"js\": ${_js}, \"wasm\": ${_wasm}, \"data\": ${_data}, \"music\": ${_music}, \"renamed\": {${_renamed}}}</script>"
  _page "${_page}")
file(WRITE ${WWW}/index.html "${_page}")
file(SHA256 ${WWW}/index.html _h)
string(APPEND _all_hashes ${_h})

file(COPY_FILE ${ICONS}/hicolor/256x256/apps/skydroppers.png ${WWW}/icon-256.png)
file(COPY_FILE ${ICONS}/hicolor/scalable/apps/skydroppers.svg ${WWW}/icon.svg)
file(COPY_FILE ${SRC}/manifest.webmanifest ${WWW}/manifest.webmanifest)

string(SHA256 _version "${_all_hashes}")
string(SUBSTRING ${_version} 0 10 _version)
list(TRANSFORM _cached PREPEND "\"")
list(TRANSFORM _cached APPEND "\"")
list(JOIN _cached ", " _list)
file(READ ${SRC}/sw.js _sw)
string(REPLACE "@VERSION@" "${_version}" _sw "${_sw}")
string(REPLACE "@FILES@" "${_list}" _sw "${_sw}")
file(WRITE ${WWW}/sw.js "${_sw}")
