// SPDX-License-Identifier: Zlib
// The Rules and Scoring screens of the title menu.
#pragma once

extern const char* const RULES_TEXT;
extern const char* const SCORING_TEXT;

// Each fades the screen toward black behind its text until the player
// confirms (Escape, Enter, space or a click).
void show_rules();
void show_scoring();
