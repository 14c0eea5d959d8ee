# SPDX-License-Identifier: Zlib
# One fuzzer per decoder library (Vorbis, Opus, FLAC) and one for the WAV
# codings and gapless MP3, each through SNX_LOAD_MEMORY on the device-less
# test plug-in, seeded with the first bytes of the format tests' fixtures.
# They come with the tests: a fuzz build without BUILD_TESTING leaves them out.
if(NOT TARGET mp3_test_plugin OR NOT TARGET format_fixtures)
  return()
endif()
set(_fixtures ${PROJECT_BINARY_DIR}/formats)
set(_formats vorbis opus flac codings)
set(_vorbis_seeds tiny.ogg m22.ogg)
set(_opus_seeds tiny.opus m22.opus)
set(_flac_seeds tiny.flac m22.oga m22_24.flac)
set(_codings_seeds tiny_ima.wav alaw.wav ulaw.wav pcm24.wav float64.wav ima_m22.wav tiny.mp3)
set(_vorbis_names "\"Ogg Vorbis\"")
set(_opus_names "\"Opus\"")
set(_flac_names "\"FLAC\"")
set(_codings_names "\"WAV\", \"MP3\"")
set(_vorbis_bytes 16384)
set(_opus_bytes 16384)
set(_flac_bytes 16384)
set(_codings_bytes 4096)
foreach(_f IN LISTS _formats)
  set(_corpus ${PROJECT_BINARY_DIR}/format_fuzz_corpus/${_f})
  set(_seed_files "")
  foreach(_s IN LISTS _${_f}_seeds)
    list(APPEND _seed_files ${_corpus}/${_s})
    add_custom_command(OUTPUT ${_corpus}/${_s}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_corpus}
      COMMAND sh -c "head -c ${_${_f}_bytes} \"$1\" > \"$2\"" sh ${_fixtures}/${_s} ${_corpus}/${_s}
      DEPENDS ${_fixtures}/${_s} VERBATIM)
  endforeach()
  add_custom_target(format_fuzz_corpus_${_f} DEPENDS ${_seed_files})
  add_dependencies(format_fuzz_corpus_${_f} format_fixtures)
  sky_add_fuzzer(NAME sound_load_${_f}_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_load_fuzz.cpp
    LIBS snx_static
    CORPUS ${_corpus})
  target_compile_definitions(sound_load_${_f}_fuzz PRIVATE MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin"
    "FUZZ_FORMATS=${_${_f}_names}" FUZZ_MAX_BYTES=${_${_f}_bytes})
  add_dependencies(sound_load_${_f}_fuzz mp3_test_plugin format_fuzz_corpus_${_f})
endforeach()

# One fuzzer for the streamed sounds of every format, told by content:
# SNX_OPEN_STREAMMEMORY, played at a speed other than 1 to its end.
set(_stream_corpus ${PROJECT_BINARY_DIR}/format_fuzz_corpus/stream)
set(_stream_seeds "")
foreach(_s tiny.ogg tiny.opus tiny.flac tiny_ima.wav tiny.mp3)
  list(APPEND _stream_seeds ${_stream_corpus}/${_s})
  add_custom_command(OUTPUT ${_stream_corpus}/${_s}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stream_corpus}
    COMMAND sh -c "head -c 8192 \"$1\" > \"$2\"" sh ${_fixtures}/${_s} ${_stream_corpus}/${_s}
    DEPENDS ${_fixtures}/${_s} VERBATIM)
endforeach()
# Inputs the fuzzer once found faults with, replayed by every build.
file(GLOB _stream_kept ${CMAKE_CURRENT_LIST_DIR}/stream_corpus/*)
foreach(_k IN LISTS _stream_kept)
  get_filename_component(_n ${_k} NAME)
  list(APPEND _stream_seeds ${_stream_corpus}/${_n})
  add_custom_command(OUTPUT ${_stream_corpus}/${_n}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_stream_corpus}
    COMMAND ${CMAKE_COMMAND} -E copy ${_k} ${_stream_corpus}/${_n}
    DEPENDS ${_k} VERBATIM)
endforeach()
add_custom_target(format_fuzz_corpus_stream DEPENDS ${_stream_seeds})
add_dependencies(format_fuzz_corpus_stream format_fixtures)
sky_add_fuzzer(NAME sound_stream_fuzz
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_load_fuzz.cpp
  LIBS snx_static
  CORPUS ${_stream_corpus})
target_compile_definitions(sound_stream_fuzz PRIVATE MP3_PLUGIN_DIR="${PROJECT_BINARY_DIR}/mp3_plugin" FUZZ_STREAM
  "FUZZ_FORMATS=\"Ogg Vorbis\", \"Opus\", \"FLAC\", \"WAV\", \"MP3\"" FUZZ_MAX_BYTES=8192)
add_dependencies(sound_stream_fuzz mp3_test_plugin format_fuzz_corpus_stream)
