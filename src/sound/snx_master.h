// SPDX-License-Identifier: Zlib
// The master output: volume, equaliser bands and callback over every
// finished device buffer.
#pragma once

struct SnxMixPass;

// The mixer's last stage over the combined buffer: the master volume, then
// the equaliser bands, then the master callback.
void snx_master_stage(SnxMixPass& pass);
// Bands designed for another rate are designed again for `rate` (a repeated
// SNX_INIT on another device), with their frequency, gain and octave; their
// centre is held below the new half rate.
void snx_redesign_master_filters(float rate);
