# SPDX-License-Identifier: Zlib
# Runtime tests (window, images, drawing, input, clock) and path translation.
sky_add_test(NAME test_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_paths.cpp LIBS sky_paths)
sky_add_test(NAME test_user_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_user_files.cpp LIBS sky_paths)
sky_add_test(NAME test_pixel_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pixel_rows.cpp LIBS sky_runtime)
sky_add_test(NAME test_drawing SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_drawing.cpp LIBS sky_runtime)
sky_add_test(NAME test_runtime_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_runtime_window.cpp LIBS sky_runtime)
sky_add_test(NAME test_sdl_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sdl_keys.cpp LIBS sky_runtime PkgConfig::SDL2)
sky_add_test(NAME test_circle_pixels SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_circle_pixels.cpp LIBS sky_runtime)
sky_add_test(NAME test_gamepad SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gamepad.cpp LIBS sky_uikit PkgConfig::SDL2)
sky_add_test(NAME test_render_driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_render_driver.cpp LIBS sky_runtime PkgConfig::SDL2)
sky_add_test(NAME test_bmp_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bmp_decode.cpp LIBS sky_runtime PkgConfig::SDL2)
sky_add_test(NAME test_gamepad_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_gamepad_map.cpp LIBS sky_runtime)
