// One delta time and one event of the current track.
//
// Sounding notes go to the note store, event markers to its last note, meta
// events to `read_meta_event`. Returns 1 to go on, 0 to stop this track.
#pragma once

#include <cstdint>

#include "midi/midi_input.h"

int16_t read_event(midi_file& file);

// Decodes, as that many calls of read_event would, the channel events that
// follow while each lies wholly in memory inside the chunk; stops before
// anything else (and does nothing with the trace on). Never meets the end of
// the file and leaves a byte of the chunk at least, so the driver's loop goes
// on with read_event as it would have after those calls.
void read_channel_events(midi_file& file);
