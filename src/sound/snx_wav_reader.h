// SPDX-License-Identifier: Zlib
// WAV files read and converted to the device format, from a file or from
// memory, and the size limit every load holds to.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "snx_load_convert.h"  // the converter and the size limit every load holds to

struct SnxWavHeader {
    char riff_id[4];
    int32_t riff_size;
    char wave_id[4];
    char fmt_id[4];
    int32_t fmt_size;
    int16_t format;
    int16_t channels;
    int32_t sample_rate;
    int32_t byte_rate;
    int16_t block_align;
    int16_t bits;
    char data_id[4];
    int32_t data_size;
};

// Parses an open file from its start; *data_pos receives the 1-based file
// position of the first data byte. Only reads; refuses what the loader
// cannot convert safely (see snx_wav_reader.cpp).
bool snx_read_wav_header_file(std::FILE* file, SnxWavHeader* header, int32_t* data_pos);
bool snx_read_wav_header(const char* filename, SnxWavHeader* header, int32_t* data_pos);
int16_t* snx_load_wav(const char* filename, int32_t rate, int32_t bits, int32_t channels, int32_t* size);
// True on a thread while SNX_LOAD_MP3FILE loads the temporary file it has
// just written: such a file, which nothing else changes meanwhile, is mapped
// instead of read. Any other file is read, so that one cut short while it
// loads cannot fault the process.
extern thread_local bool snx_wav_own_file;
// Loads that mapped their file so far (the tests check which ones do).
extern std::atomic<int32_t> snx_wav_mapped_loads;
// The conversion on an open file, for the fuzzer; the file is not closed.
int16_t* snx_load_wav_file(std::FILE* file, int32_t rate, int32_t bits, int32_t channels, int32_t* size);
// The same on `bytes` bytes in memory, read in place: a WAV file's contents
// give the wave the file gives.
int16_t* snx_load_wav_memory(const uint8_t* data, size_t bytes, int32_t rate, int32_t bits, int32_t channels,
                             int32_t* size);
