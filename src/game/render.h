// SPDX-License-Identifier: Zlib
// Drawing of the scene: every object is a handful of lines, boxes, circles
// and points computed from its record, drawn straight into the window.
#pragma once

// Draws one frame between a screen lock and unlock.
void render_frame();

void draw_blast_rings();
void draw_airplanes();
void draw_bombs();
void draw_cannon();
void draw_helicopters();
void draw_missiles();
void draw_troopers();
