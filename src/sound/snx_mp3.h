// SPDX-License-Identifier: Zlib
// MP3 decoding shared by the loaders (SNX_LOAD_MP3FILE, SNX_LOAD_MP3MEMORY) and
// their tests and fuzzers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

constexpr int32_t SNX_WAV_HEADER_BYTES = 44;

// The canonical 44-byte RIFF/WAVE header of 16-bit PCM, little-endian.
void snx_wav_header(uint8_t out[SNX_WAV_HEADER_BYTES], int32_t channels, int32_t rate, uint32_t data_bytes);

// Decodes `size` bytes of MP3 (libmad's synchronous decoder) into `wav_file`
// as a 16-bit WAV with `channels` (1 or 2) channels at the first frame's
// rate, and rewrites the header with the final sizes at the end: the frames
// libmad gives for `data` followed by its guard's zero bytes. Returns 0, or -1 when decoding was broken off or a
// write failed (errno: the write's error; 0 for a broken-off decode). A file
// without a decodable frame leaves 44 zero bytes.
// With a `device_rate`, decoding stops as soon as the wave converted to it
// (and to `channels`) would pass snx_max_wave_bytes; without one, before the
// WAV's 32-bit sizes would wrap. That returns -2 with the error text set,
// and the WAV is incomplete.
int32_t snx_decode_mp3(const uint8_t* data, int32_t size, std::FILE* wav_file, int32_t channels,
                       int32_t device_rate = 0);
// The same into memory: *wav receives the WAV file's bytes (malloc'd, the
// caller frees them; null when nothing was written) and *wav_bytes their
// count.
int32_t snx_decode_mp3_memory(const uint8_t* data, int32_t size, int32_t channels, uint8_t** wav, size_t* wav_bytes,
                              int32_t device_rate = 0);

// The name the next automatic load uses would be "tmpfile<n>.wav"; the
// counter only grows, also over failed loads.
int32_t snx_temp_counter();

// The counter's next value, for an automatic name.
int32_t snx_next_temp_counter();
// The private folder, made now when there is none; "" when it cannot be made.
std::string snx_make_temp_folder();

// The refusal of every MP3 function in a build without MP3 (SNX_MP3=OFF).
constexpr const char* SNX_NO_MP3 = "this build of libsnx has no MP3 (it was built with SNX_MP3=OFF, without libmad)";

// The private folder (mkdtemp under $TMPDIR, default /tmp) that holds the
// automatic temporary WAV files; "" while there is none.
std::string snx_temp_folder();
// Removes that folder and anything left in it (SNX_EXIT, process exit).
void snx_remove_temp_folder();
// Around fork(): the folder's lock is held across it, and a child forgets
// the folder, which stays its parent's to remove.
void snx_temp_folder_before_fork();
void snx_temp_folder_after_fork(bool child);

// Makes the folder's "lock" file, already flock-ed: the descriptor to keep
// open while the folder is in use, -1 when it could not be made.
int snx_lock_temp_folder(const std::string& folder);
// Removes the folders of dead processes in `parent` (snx-XXXXXX, this
// user's, with a lock nobody holds), and of those only our files; `own` is
// left alone.
void snx_sweep_stale_temp_folders(const std::string& parent, const std::string& own);
