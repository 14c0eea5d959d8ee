// SPDX-License-Identifier: Zlib
// Blast rings: the expanding rings of dots that mark explosions and the
// trails of power missiles.
#include "game/rules.h"
#include "game/world.h"

void reset_blast_rings() { world.blast_rings.reset(); }

void spawn_blast_ring(double x, double y, uint32_t colour) {
    BlastRing* r = world.blast_rings.add();
    if (!r) return;
    *r = BlastRing{x, y, 0.0, colour};
}

void update_blast_rings() {
    // One pass grows the rings and drops those wider than the window.
    auto& rings = world.blast_rings;
    int32_t i = 0;
    while (i < rings.count) {
        if (rings[i].radius > PLAYFIELD_WIDTH) {
            rings[i] = rings[rings.count - 1];
            --rings.count;
        } else {
            rings[i].radius += world.ring_growth;
            ++i;
        }
    }
}
