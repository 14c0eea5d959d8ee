/* SPDX-License-Identifier: Zlib */
/* A program's own functions that happen to share names with libsnx's
 * exports. The library must never call them: each one aborts. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static void called(const char* name) {
    fprintf(stderr, "interpose: libsnx called the program's own %s\n", name);
    abort();
}

void ZERO(void* dst, int32_t n) {
    (void)dst, (void)n;
    called("ZERO");
}

void COPY(void* dst, const void* src, int32_t n) {
    (void)dst, (void)src, (void)n;
    called("COPY");
}

void MIX16(void* dst, const void* a, const void* b, int32_t n) {
    (void)dst, (void)a, (void)b, (void)n;
    called("MIX16");
}

void PAN16(void* dst, const void* src, float left, float right, int32_t n) {
    (void)dst, (void)src, (void)left, (void)right, (void)n;
    called("PAN16");
}

void SCALE16(void* dst, const void* src, float volume, int32_t n) {
    (void)dst, (void)src, (void)volume, (void)n;
    called("SCALE16");
}

/* An API function the library calls itself (SNX_GET_PLAYTIME asks it). */
int32_t SNX_GET_PLAYEDBYTES(void) {
    called("SNX_GET_PLAYEDBYTES");
    return 0;
}
