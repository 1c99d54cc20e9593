// Text helpers shared by the layers: the texts of a MIDI file's meta events,
// the names a user types, the lines of a saved tablature.
#pragma once

// Cuts trailing spaces, tabs, CR and LF in place; a null text is left alone.
char* trim_trailing_space(char* text);
// Replaces every character below 0x20 or above 0x80 by a space, in place.
void blank_control_chars(char* text);
