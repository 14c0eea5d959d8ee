# SPDX-License-Identifier: Zlib
# Runtime tests (window, images, drawing, input, clock) and path translation.
sky_add_test(NAME test_paths SOURCES ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp LIBS sky_paths)
sky_add_test(NAME test_user_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/user_files_test.cpp LIBS sky_paths)
sky_add_test(NAME test_pixel_rows SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_rows_test.cpp LIBS sky_runtime)
sky_add_test(NAME test_drawing SOURCES ${CMAKE_CURRENT_LIST_DIR}/drawing_test.cpp LIBS sky_runtime)
sky_add_test(NAME test_runtime_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/runtime_window_test.cpp LIBS sky_runtime)
sky_add_test(NAME test_sdl_keys SOURCES ${CMAKE_CURRENT_LIST_DIR}/sdl_keys_test.cpp LIBS sky_runtime PkgConfig::SDL2)
sky_add_test(NAME test_circle_pixels SOURCES ${CMAKE_CURRENT_LIST_DIR}/circle_pixels_test.cpp LIBS sky_runtime)
sky_add_test(NAME test_gamepad SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamepad_test.cpp LIBS sky_uikit PkgConfig::SDL2)
sky_add_test(NAME test_render_driver SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_driver_test.cpp LIBS sky_runtime PkgConfig::SDL2)
sky_add_test(NAME test_bmp_decode SOURCES ${CMAKE_CURRENT_LIST_DIR}/bmp_decode_test.cpp LIBS sky_runtime PkgConfig::SDL2)
sky_add_test(NAME test_gamepad_map SOURCES ${CMAKE_CURRENT_LIST_DIR}/gamepad_map_test.cpp LIBS sky_runtime)
