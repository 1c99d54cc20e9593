// The tablature of one stored track: header, columns, bars, start and end.
#pragma once

#include <cstdint>

extern int32_t current_ticks;

void output_track(uint32_t index);
void lay_out_note(int pitch, int channel, int special, int32_t dt, int16_t numerator, int16_t denominator);
