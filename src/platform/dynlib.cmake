# SPDX-License-Identifier: Zlib
# Dynamic-library loader (dlopen/dlsym), with a replaceable back end for tests.
add_library(sky_dynlib STATIC ${CMAKE_CURRENT_LIST_DIR}/dynlib.cpp ${CMAKE_CURRENT_LIST_DIR}/elf_check.cpp)
target_include_directories(sky_dynlib PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(sky_dynlib PUBLIC ${CMAKE_DL_LIBS})
