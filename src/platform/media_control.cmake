# SPDX-License-Identifier: Zlib
# Media-control command layer: MIDI playback by command strings. One front
# (commands, devices, file checks) over a music player: FluidSynth on the
# desktop, the page's audio in a browser.
if(EMSCRIPTEN)
  # In a web page: recordings of the pieces, streamed by the sound engine.
  add_library(sky_mci STATIC
    ${CMAKE_CURRENT_LIST_DIR}/media_control_front.cpp
    ${CMAKE_CURRENT_LIST_DIR}/media_control_web.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mci_command.cpp
    ${CMAKE_CURRENT_LIST_DIR}/midi_file.cpp)
  target_include_directories(sky_mci PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(sky_mci PRIVATE sky_paths snx)
  return()
endif()
add_library(sky_mci STATIC
  ${CMAKE_CURRENT_LIST_DIR}/media_control_front.cpp
  ${CMAKE_CURRENT_LIST_DIR}/media_control.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mci_command.cpp
  ${CMAKE_CURRENT_LIST_DIR}/midi_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/midi_synth.cpp
  ${CMAKE_CURRENT_LIST_DIR}/midi_render.cpp)
target_include_directories(sky_mci PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(sky_mci PRIVATE PkgConfig::FLUIDSYNTH sky_paths PUBLIC Threads::Threads)
