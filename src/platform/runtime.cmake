# SPDX-License-Identifier: Zlib
# Path translation, the data folder and the per-user files (no SDL): every
# module that opens the game's files uses it.
add_library(sky_paths STATIC ${CMAKE_CURRENT_LIST_DIR}/paths.cpp ${CMAKE_CURRENT_LIST_DIR}/user_files.cpp)
target_include_directories(sky_paths PUBLIC ${PROJECT_SOURCE_DIR}/src)

# What every back end of the graphics and input runtime is built over.
set(SKY_RUNTIME_SHARED
  ${CMAKE_CURRENT_LIST_DIR}/runtime_front.cpp
  ${CMAKE_CURRENT_LIST_DIR}/runtime_hooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamepad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bmp_decode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quit_signals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/random.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_rows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pixel_rows_avx2.cpp)

if(EMSCRIPTEN)
  # The graphics and input runtime in a web page.
  add_library(sky_runtime STATIC ${CMAKE_CURRENT_LIST_DIR}/runtime_web.cpp ${SKY_RUNTIME_SHARED})
  target_include_directories(sky_runtime PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sky_runtime PUBLIC sky_paths)
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/pixel_rows.cpp APPEND PROPERTY COMPILE_OPTIONS -O3)
  return()
endif()

# The graphics and input runtime on SDL2.
add_library(sky_runtime STATIC
  ${CMAKE_CURRENT_LIST_DIR}/runtime_sdl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gamepad_sdl.cpp
  ${SKY_RUNTIME_SHARED})
target_include_directories(sky_runtime PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(sky_runtime PUBLIC sky_paths PRIVATE PkgConfig::SDL2)
# The window icon's pixels come from the icon generator (tools/icongen).
target_include_directories(sky_runtime PRIVATE ${PROJECT_BINARY_DIR}/generated)
add_dependencies(sky_runtime sky_icons)
# The row workers are on every frame's path: let the vectoriser loose on them,
# once for baseline x86-64 and once for AVX2 (picked at start-up by CPU check).
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/pixel_rows.cpp ${CMAKE_CURRENT_LIST_DIR}/pixel_rows_avx2.cpp
  APPEND PROPERTY COMPILE_OPTIONS -O3)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86")
  set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/pixel_rows_avx2.cpp APPEND PROPERTY COMPILE_OPTIONS -mavx2)
endif()
