// One delta time and one event of the current track.
//
// Sounding notes go to the note store, event markers to its last note, meta
// events to `read_meta_event`. Returns 1 to go on, 0 to stop this track.
#pragma once

#include <cstdint>

#include "midi/midi_input.h"

int16_t read_event(midi_file& file);
