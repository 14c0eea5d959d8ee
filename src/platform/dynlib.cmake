# SPDX-License-Identifier: Zlib
# Dynamic-library loader (dlopen/dlsym), with a replaceable back end for tests;
# in a web page, a table of the libraries linked into the program.
if(EMSCRIPTEN)
  add_library(sky_dynlib STATIC ${CMAKE_CURRENT_LIST_DIR}/dynlib_web.cpp ${CMAKE_CURRENT_LIST_DIR}/dynlib_front.cpp)
else()
  add_library(sky_dynlib STATIC ${CMAKE_CURRENT_LIST_DIR}/dynlib.cpp ${CMAKE_CURRENT_LIST_DIR}/dynlib_front.cpp
    ${CMAKE_CURRENT_LIST_DIR}/elf_check.cpp)
endif()
target_include_directories(sky_dynlib PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(sky_dynlib PUBLIC ${CMAKE_DL_LIBS})
