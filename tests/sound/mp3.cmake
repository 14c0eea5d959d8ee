# SPDX-License-Identifier: Zlib
# MP3 loading and streaming, master filters, pitch shifter, FFT, numbers.
set(_mp3_dir ${CMAKE_CURRENT_LIST_DIR})
set(MP3_FIXTURE_DIR ${PROJECT_BINARY_DIR}/mp3)
set(MP3_PLUGIN_DIR ${PROJECT_BINARY_DIR}/mp3_plugin)

# Fixtures: generated tones encoded with lame, made at build time.
set(_mp3_fixtures s44 m22 s48 m8 s44_10s free change empty truncated random wav_renamed)
list(TRANSFORM _mp3_fixtures PREPEND ${MP3_FIXTURE_DIR}/)
list(TRANSFORM _mp3_fixtures APPEND .mp3)
add_custom_command(OUTPUT ${_mp3_fixtures}
  COMMAND bash ${_mp3_dir}/make_mp3_fixtures.sh ${MP3_FIXTURE_DIR}
  DEPENDS ${_mp3_dir}/make_mp3_fixtures.sh ${_mp3_dir}/tones.sh
  COMMENT "Encoding the MP3 test fixtures")
add_custom_target(mp3_fixtures ALL DEPENDS ${_mp3_fixtures})

# A device-less plug-in, in a folder of its own: the engine looks for plug-mm.so.
add_library(mp3_test_plugin MODULE ${_mp3_dir}/mp3_plugin.cpp)
target_include_directories(mp3_test_plugin PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(mp3_test_plugin PRIVATE Threads::Threads)
set_target_properties(mp3_test_plugin PROPERTIES OUTPUT_NAME plug-mm PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${MP3_PLUGIN_DIR})

function(_mp3_test name)
  sky_add_test(NAME ${name} ${ARGN} LIBS snx_static PkgConfig::MAD)
  target_compile_definitions(${name} PRIVATE MP3_FIXTURE_DIR="${MP3_FIXTURE_DIR}" MP3_PLUGIN_DIR="${MP3_PLUGIN_DIR}")
  add_dependencies(${name} mp3_fixtures mp3_test_plugin)
endfunction()

sky_add_test(NAME sound_dsp_test
  SOURCES ${_mp3_dir}/dsp_fft_test.cpp ${_mp3_dir}/dsp_filter_test.cpp ${_mp3_dir}/dsp_pitch_test.cpp
          ${_mp3_dir}/dsp_numeric_test.cpp
  LIBS snx_static)
sky_add_test(NAME sound_keycode_test SOURCES ${_mp3_dir}/dsp_keycode_test.cpp LIBS snx)
target_link_options(sound_keycode_test PRIVATE "LINKER:--export-dynamic-symbol=sky_runtime_read_key")
_mp3_test(sound_mp3_load_test SOURCES ${_mp3_dir}/mp3_load_test.cpp)
_mp3_test(sound_mp3_tempname_test SOURCES ${_mp3_dir}/mp3_tempname_test.cpp)
_mp3_test(sound_mp3_stream_test SOURCES ${_mp3_dir}/mp3_stream_test.cpp)
_mp3_test(sound_mp3_stream_device_test SOURCES ${_mp3_dir}/mp3_stream_device_test.cpp)
_mp3_test(sound_master_filter_test SOURCES ${_mp3_dir}/dsp_master_filter_test.cpp)
_mp3_test(sound_mp3_stream_tsan_test SOURCES ${_mp3_dir}/mp3_stream_tsan_test.cpp LABELS tsan)

# End to end through the real plug-in on SDL's disk audio driver.
if(TARGET plug-mm)
  sky_add_test(NAME sound_mp3_disk_test SOURCES ${_mp3_dir}/mp3_disk_test.cpp LIBS snx PkgConfig::MAD
    LABELS nosan ENV SDL_AUDIODRIVER=disk)
  target_compile_definitions(sound_mp3_disk_test PRIVATE MP3_FIXTURE_DIR="${MP3_FIXTURE_DIR}"
    SKY_DATA_DIR="${SKY_DATA_DIR}")
  add_dependencies(sound_mp3_disk_test mp3_fixtures plug-mm)
endif()
_mp3_test(sound_file_kinds_test SOURCES ${_mp3_dir}/file_kinds_test.cpp)
