/* SPDX-License-Identifier: Zlib */
/* A plug-mm.so left in a folder the game must not load code from. Loading
 * it is enough to run its constructor, which leaves a mark: the file named
 * by $SKY_ROGUE_MARK. */
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void leave_mark(void) {
    const char* path = getenv("SKY_ROGUE_MARK");
    FILE* f = path ? fopen(path, "w") : NULL;
    if (!f) return;
    fputs("loaded\n", f);
    fclose(f);
}
