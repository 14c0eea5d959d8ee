/* SPDX-License-Identifier: Zlib */
/* Processor queries and the sample primitives the mixer is built from.
 *
 * Samples are signed 16-bit little-endian PCM; a stereo frame is 4 bytes
 * (left, right). Every byte count `n` is in bytes, not samples. To saturate
 * is to clamp to -32768 ... 32767. Rounding is to nearest, ties to even.
 *
 * The primitives touch only their arguments and may be called from any
 * thread. A call whose guard fails returns without touching anything;
 * pointers that pass a guard must be valid for the whole byte count.
 *
 * Position state of the sound primitives: `*position` is the address of the
 * next sample (…16) or frame (…32) to play inside [start, end), `*loops` the
 * passes through the wave still to play. Both are written back.
 */
#ifndef SNX_PRIMITIVES_H
#define SNX_PRIMITIVES_H

#include <stdint.h>

#include "snx_export.h"

SNX_BEGIN_DECLS

/* ---- processor queries ---- */

/* ISFPU ... IS3DNOW2: whether the processor has the feature, detected once
 * when the library loads.
 * Returns: 1 when present, 0 when not. Thread: any. */
SNX_API int32_t ISFPU(void);    /* 1: floating-point unit (always 1) */
SNX_API int32_t ISTSC(void);    /* 1: time-stamp counter */
SNX_API int32_t ISCMOV(void);   /* 1: conditional moves */
SNX_API int32_t ISMMX(void);    /* 1: MMX */
SNX_API int32_t ISMMX2(void);   /* 1: AMD extended MMX */
SNX_API int32_t ISSSE(void);    /* 1: SSE */
SNX_API int32_t ISSSE2(void);   /* 1: SSE2 */
SNX_API int32_t IS3DNOW(void);  /* 1: 3DNow! */
SNX_API int32_t IS3DNOW2(void); /* 1: extended 3DNow! */

/* MHZ: the measured clock rate in MHz. The one-second measurement runs on
 * the first call (not at load), so a program that never asks pays nothing
 * for it; that first call blocks for about a second.
 * Returns: MHz, > 0. Thread: any. */
SNX_API int32_t MHZ(void);

/* CPUCOUNTER: the processor's cycle counter (time-stamp counter), or a
 * pseudo counter of MHZ() * seconds * 1e6 where there is none.
 * Returns: cycles; never fails. Thread: any. */
SNX_API int64_t CPUCOUNTER(void);

/* ---- buffer primitives ---- */

/* ZERO: n zero bytes at dst. Guard: n > 1, dst set. Thread: any. */
SNX_API void ZERO(void* dst, int32_t n);

/* ZEROBUFFER: n zero bytes into the ring [start, end) at *position, wrapping to start
 * whenever *position reaches end. Guard: n > 0, start set. Thread: any. */
SNX_API void ZEROBUFFER(uint8_t* start, uint8_t** position, uint8_t* end, int32_t n);

/* COPY: copies n bytes in ascending address order; dst may overlap src at a lower
 * address. Guard: n > 1, both set. Thread: any. */
SNX_API void COPY(void* dst, const void* src, int32_t n);

/* MIX16: n/2 samples: dst[i] = saturate(a[i] + b[i]); dst may be a or b.
 * Guard: n > 1 and even, all set. Thread: any. */
SNX_API void MIX16(void* dst, const void* a, const void* b, int32_t n);

/* SCALE16: n/2 samples: f = round(65536 * volume); dst[i] = saturate(floor(src[i] * f
 * / 65536)); dst may be src. Guard: n > 1 and even, both set. Thread: any. */
SNX_API void SCALE16(void* dst, const void* src, float volume, int32_t n);

/* PAN16: n/4 stereo frames. If left is 1.0 the left sample is copied and the right
 * one scaled by right as in SCALE16, otherwise the right sample is copied and
 * the left one scaled by left. Guard: n a multiple of 4 and >= 4, and
 * left == 1.0 or right == 1.0. dst may be src. Thread: any. */
SNX_API void PAN16(void* dst, const void* src, float left, float right, int32_t n);

/* ---- sound playback primitives (…16: 2-byte samples, …32: 4-byte frames) ----
 *
 * COPYRIGHT…, COPYSLICE…: write n bytes of the sound into dst, moving
 * *position through the wave; at the end (forward: position >= end, backward: position <= start)
 * *loops is decremented; at 0 the rest of dst is zero-filled, otherwise the
 * position wraps by its overshoot to the other end. MOVE… do the same
 * movement without output. SLICE… step with a 16.16 fixed-point increment
 * round(65536 * |speed|) (nearest-lower-sample resampling); RIGHT moves
 * forward (speed > 0), LEFT backward (speed < 0). Thread: any. */

SNX_API void COPYRIGHT16(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
SNX_API void COPYRIGHT32(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
SNX_API void MOVERIGHT16(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);
SNX_API void MOVERIGHT32(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, int32_t n);

SNX_API void COPYSLICERIGHT16(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                              float speed, int32_t n);
SNX_API void COPYSLICERIGHT32(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                              float speed, int32_t n);
SNX_API void COPYSLICELEFT16(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                             float speed, int32_t n);
SNX_API void COPYSLICELEFT32(void* dst, uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops,
                             float speed, int32_t n);

SNX_API void MOVESLICERIGHT16(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                              int32_t n);
SNX_API void MOVESLICERIGHT32(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                              int32_t n);
SNX_API void MOVESLICELEFT16(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                             int32_t n);
SNX_API void MOVESLICELEFT32(uint8_t* start, uint8_t** position, uint8_t* end, int32_t* loops, float speed,
                             int32_t n);

/* ---- ring and MP3 frame primitives (the stream) ---- */

/* COPYMP3FRAME: n/4 four-byte units from src into the ring [start, end) at *position,
 * wrapping after each unit. Guard: n >= 4. Thread: any. */
SNX_API void COPYMP3FRAME(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, int32_t n);

/* COPYSLICEMP3FRAME16/32: resamples src into the ring: n/2 samples (…16) or n/4 frames (…32) are
 * written, the source advancing by round(65536 * speed) / 65536 units per
 * output unit (speed = source rate / device rate). Thread: any. */
SNX_API void COPYSLICEMP3FRAME16(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed,
                                 int32_t n);
SNX_API void COPYSLICEMP3FRAME32(uint8_t* start, uint8_t** position, uint8_t* end, const void* src, float speed,
                                 int32_t n);

/* SCALEMP3FRAME_xx_16: libmad fixed-point (28 fraction bits) to 16-bit: c(x) = clamp(x, -2^28,
 * 2^28 - 1) >> 13. count is in samples per channel, >= 1.
 * _22_: stereo in, stereo out. _21_: stereo in, mono out (c(l) + c(r)) >> 2.
 * _12_: mono in, both channels out. _11_: mono in, mono out. Thread: any. */
SNX_API void SCALEMP3FRAME_22_16(void* dst, const int32_t* left, const int32_t* right, int32_t count);
SNX_API void SCALEMP3FRAME_21_16(void* dst, const int32_t* left, const int32_t* right, int32_t count);
SNX_API void SCALEMP3FRAME_12_16(void* dst, const int32_t* src, int32_t count);
SNX_API void SCALEMP3FRAME_11_16(void* dst, const int32_t* src, int32_t count);

SNX_END_DECLS

#endif
