// Meta events: the texts and time signature of the current track record,
// and the end-of-track decision. Returns 1 to go on, 0 to stop the track.
#pragma once

#include <cstdint>

#include "midi/midi_input.h"

int16_t read_meta_event(midi_file& file);

// 1 for n of 0 or less, else 2 to the n in 16 bits (0 once it no longer fits).
int16_t power_of_two(int n);
