# MP3 loading and streaming, master filters, pitch shifter, FFT, numbers.
set(_mp3_dir ${CMAKE_CURRENT_LIST_DIR})

sky_add_test(NAME sound_dsp_test
  SOURCES ${_mp3_dir}/dsp_fft_test.cpp ${_mp3_dir}/dsp_filter_test.cpp ${_mp3_dir}/dsp_pitch_test.cpp
  LIBS snx_static)
