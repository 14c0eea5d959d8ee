# SPDX-License-Identifier: Zlib
# Shared build helpers.
#
# Folders that several modules add to (src/platform, plugins, tools, tests,
# bench, fuzz) pull in every *.cmake fragment beside their CMakeLists.txt and
# every subfolder that has a CMakeLists.txt, so each module keeps its own file.
macro(sky_include_fragments)
  file(GLOB _sky_fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _sky_fragments)
  foreach(_f IN LISTS _sky_fragments)
    include(${_f})
  endforeach()
  file(GLOB _sky_children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _sky_children)
  foreach(_c IN LISTS _sky_children)
    if(IS_DIRECTORY ${_c} AND EXISTS ${_c}/CMakeLists.txt)
      add_subdirectory(${_c})
    endif()
  endforeach()
endmacro()

# The X server xvfb-run starts for a test. -noreset: by default Xvfb resets
# itself whenever its last client disconnects, and a window opened during the
# reset (a test's second window, the game started again by a script, an X
# tool) finds no display, more often the busier the machine.
set(SKY_XVFB_SERVER_ARGS "-screen 0 1280x1024x24 -noreset")

# sky_xvfb_server_number(var): a display number to start xvfb-run's search
# from, different for every test, so that tests started together do not race
# for the same free display (xvfb-run -a then fails to start one of them).
function(sky_xvfb_server_number var)
  get_property(_n GLOBAL PROPERTY SKY_XVFB_NEXT)
  if(NOT _n)
    set(_n 120)
  endif()
  math(EXPR _next "${_n} + 10")
  set_property(GLOBAL PROPERTY SKY_XVFB_NEXT ${_next})
  set(${var} ${_n} PARENT_SCOPE)
endfunction()

# SKY_RUNNER: what runs a program built here, empty for a native build; in a
# cross build the emulator (scripts get it as the environment variable
# SKY_RUNNER and put it before the programs they start).
set(SKY_RUNNER "")
if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(SKY_RUNNER ${CMAKE_CROSSCOMPILING_EMULATOR})
endif()

# sky_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest executable registered as one CTest test. Labels used by
# scripts/test.sh: "tsan" (also run under ThreadSanitizer), "xvfb" (needs a
# display; run under xvfb-run), "nosan" (skipped in sanitizer builds). Every
# test links tests/support.
function(sky_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} sky_test_support GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(SKY_SANITIZE)
    target_compile_definitions(${T_NAME} PRIVATE SKY_SANITIZED)  # see tests/sanitized.h
  endif()
  set(_cmd ${SKY_RUNNER} $<TARGET_FILE:${T_NAME}>)
  if("xvfb" IN_LIST T_LABELS)
    sky_xvfb_server_number(_server)
    set(_cmd xvfb-run -a -n ${_server} -s "${SKY_XVFB_SERVER_ARGS}" ${SKY_RUNNER} $<TARGET_FILE:${T_NAME}>)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${_cmd} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;SKY_SOURCE_DIR=${PROJECT_SOURCE_DIR};SKY_BUILD_DIR=${PROJECT_BINARY_DIR};${T_ENV}")
  if("tsan" IN_LIST T_LABELS)
    sky_tsan_needs(${T_NAME})
  endif()
endfunction()

# sky_tsan_needs(target ...): what the tests labelled "tsan" need built. The
# target tsan_tests builds exactly that, so the ThreadSanitizer stage of
# scripts/test.sh compiles nothing else. A test added with plain add_test
# names its programs here itself.
function(sky_tsan_needs)
  set_property(GLOBAL APPEND PROPERTY SKY_TSAN_TARGETS ${ARGN})
endfunction()

# The target tsan_tests itself, made once every module has added its tests.
function(sky_add_tsan_target)
  get_property(_targets GLOBAL PROPERTY SKY_TSAN_TARGETS)
  add_custom_target(tsan_tests)
  if(_targets)
    add_dependencies(tsan_tests ${_targets})
  endif()
endfunction()

# sky_add_bench(NAME name SOURCES ... [LIBS ...]): a Google Benchmark binary.
function(sky_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  target_include_directories(${B_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
endfunction()

# sky_add_fuzzer(NAME name SOURCES ... [LIBS ...] [CORPUS dir])
# The sources define LLVMFuzzerTestOneInput. With SKY_FUZZ (clang) this is a
# libFuzzer binary; otherwise a plain driver that replays the seed corpus,
# registered as a test so every build exercises the seeds.
function(sky_add_fuzzer)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBS" ${ARGN})
  if(SKY_FUZZ)
    # Everything is compiled with -fsanitize=fuzzer-no-link (see the top
    # CMakeLists.txt); the harness adds libFuzzer's main at link time.
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${F_NAME} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  endif()
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  target_include_directories(${F_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY SKY_FUZZERS "${F_NAME}|${F_CORPUS}")
  if(NOT SKY_FUZZ AND F_CORPUS)
    # Named relative to the working directory, as a fuzzer's corpus often is.
    file(RELATIVE_PATH _corpus ${PROJECT_BINARY_DIR} ${F_CORPUS})
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME} ${_corpus} WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "fuzz" TIMEOUT 300
      ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
  endif()
endfunction()

# sky_add_warnings(dir): our warning flags on every target built from `dir`
# and the folders below it (run once, deferred to the end of the top-level
# folder, so targets added by any module are covered).
function(sky_add_warnings dir)
  set(_flags -Wall -Wextra -Wpedantic -Wshadow -Wno-missing-field-initializers)
  if(SKY_WERROR)
    list(APPEND _flags -Werror)
  endif()
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_t IN LISTS _targets)
    get_target_property(_type ${_t} TYPE)
    if(_type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_compile_options(${_t} PRIVATE "$<$<COMPILE_LANGUAGE:C,CXX>:${_flags}>")
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_d IN LISTS _subdirs)
    sky_add_warnings(${_d})
  endforeach()
endfunction()
