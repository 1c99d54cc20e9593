// The tablature of one stored track: header, columns, bars, start and end.
#pragma once

#include <cstdint>

// Ticks into the current bar of the track being laid out: what the notes
// laid out so far have used of it. Each track starts from 0, and so does a
// run (`reset_layout`).
extern int32_t current_ticks;
void reset_layout();

// Ticks per bar of a time signature at the file's `division`; 0 for none.
uint32_t bar_length(int16_t numerator, int16_t denominator);

// Writes the stored track at a 0-based index: nothing for a track without
// notes, else its header, its tab lines and its closing line. A track
// missing from the store is reported as an error. Once the output has
// stopped (`output_stopped`) it returns early; the driver reports that.
void output_track(uint32_t index);
// Lays one stored note into the tab line being filled: first the bar lines
// its `dt` crosses at the time signature given (a bar length of 0 draws
// none), then the note in the column it shares with the notes of the same
// tick (a `dt` of 0) or in a new one. Writes out each line that fills up.
// `pitch` is as stored (untransposed), `special` its event marker.
void lay_out_note(int pitch, int channel, int special, int32_t dt, int16_t numerator, int16_t denominator);
