// The tablature of one stored track: header, columns, bars, start and end.
#pragma once

#include <cstdint>

extern int32_t current_ticks;

// Ticks per bar of a time signature at the file's `division`; 0 for none.
uint32_t bar_length(int16_t numerator, int16_t denominator);

void output_track(uint32_t index);
void lay_out_note(int pitch, int channel, int special, int32_t dt, int16_t numerator, int16_t denominator);
