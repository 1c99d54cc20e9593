// Display Chord (dialog 100): the user types a chord name and gets its
// fingering diagram in the Huge font.
#pragma once

#include "windows/platform/platform.h"

lresult CHORD_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam l);
void display_chord_dialog();
