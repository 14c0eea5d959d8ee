// SPDX-License-Identifier: Zlib
// The WAV decoder's one question for the loaders.
#pragma once

// Whether an open WAV decoder's file is 8- or 16-bit PCM in the plain
// layout, which SNX_LOAD_WAVFILE reads: SNX_LOAD_FILE then loads it the same
// way, sample for sample.
bool snx_wav_decoder_is_plain(const void* state);
