# SPDX-License-Identifier: Zlib
# libsnx as a library: version, headers, the installed library.
sky_add_test(NAME sound_library_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/library_test.cpp
  LIBS snx_static)
# The project's version with a patch number, as the header spells it.
set(_sky_version_3 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0)
if(PROJECT_VERSION_PATCH)
  set(_sky_version_3 ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
endif()
target_compile_definitions(sound_library_test PRIVATE SKY_PROJECT_VERSION="${_sky_version_3}")
add_dependencies(sound_library_test snx)

add_test(NAME sound_header_standards
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/header_standards.sh
    ${CMAKE_C_COMPILER} ${CMAKE_CXX_COMPILER} ${PROJECT_SOURCE_DIR}/src/sound)
set_tests_properties(sound_header_standards PROPERTIES TIMEOUT 120)

# The installed library from a program's point of view. A sanitized library
# needs its runtime in the program, so this runs on plain builds only.
add_test(NAME sound_install_prefix
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/install/install_prefix.sh ${PROJECT_BINARY_DIR} ${CMAKE_C_COMPILER}
    "${CMAKE_TOOLCHAIN_FILE}" "${SKY_RUNNER}")
set_tests_properties(sound_install_prefix PROPERTIES LABELS "nosan" TIMEOUT 300)
