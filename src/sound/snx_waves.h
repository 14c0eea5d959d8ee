// SPDX-License-Identifier: Zlib
// The wave table: loaded sample blocks in the device format, addressed by
// the index of their slot.
#pragma once

#include <cstdint>

struct Wave {
    int16_t* data;  // null = free slot
    int32_t size;   // bytes
    // under the API lock only: a number unique to this wave's lifetime, and how many
    // sound slots were set up on it and not yet let go by the API (at least
    // those that still play it), so that destroying a wave nothing plays
    // skips the walk over the sound table.
    uint32_t serial = 0;
    int32_t sounds = 0;
};

bool snx_wave_valid(int32_t wave);
// A sound slot set up on wave `index`, or let go by the API (API thread).
struct Sound;
void snx_count_wave_sound(Sound* s, int32_t index);
void snx_uncount_wave_sound(Sound* s);
// snx_wave_valid for the API: clears the last error, or says what is wrong.
bool snx_wave_handle_ok(int32_t wave);
int32_t snx_add_wave(int16_t* data, int32_t size);  // -1 when the table cannot grow
// A loader's result into the table, under the API lock (loaders read and
// convert without it): *wave receives the new handle (1), or -1 (0) when
// `block` is null (the loader's refusal text stays), the engine was closed
// meanwhile or the table cannot grow (the block is freed).
int32_t snx_store_loaded_wave(int16_t* block, int32_t size, int32_t* wave);
// For loaders: the device's rate and channels; false when not initialised.
bool snx_device_format(int32_t* rate, int32_t* channels);

// Every wave converted from the format it is in to the device's new one
// (rate in Hz, channels 1 or 2), with the load converter's interpolation and
// at the same level, the sounds on it moved to the same place; only while
// no pass runs. A wave there is no memory for stays as it was.
void snx_convert_waves(int32_t from_rate, int32_t from_channels, int32_t to_rate, int32_t to_channels);
