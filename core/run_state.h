// The state of the current run's reading: the header's fields and where the
// reader stands in the current track.
//
// The reader (midi/) writes these; the layout (tablature/) and the front
// ends read the header's fields after the run. `reset_run_state` puts every
// one of them back to its value before a run; the driver calls it at the
// start of each run, and tests call it instead of resetting fields by hand,
// so a field added here is reset everywhere by adding it to that one
// function.
#pragma once

#include <cstdint>

// Header fields, as sign-extended 16-bit values.
extern int32_t midi_format;
extern int32_t track_count;
extern int32_t division;  // ticks per quarter note; 96 until a header is read

// Reading state of the current track.
extern int32_t track_bytes_left;  // bytes of the chunk not read yet
extern int16_t end_of_input;      // 1 once the file has ended
extern int16_t running_status;    // the status byte a data byte continues
extern int32_t pending_ticks;     // ticks since the last stored note
extern int32_t total_track_time;  // ticks since the track's start
// Bit c set: the current track stores the notes and event markers of
// channel c (0-based). All set unless the front end left some out.
extern uint16_t channels_read;

inline bool channel_is_read(int channel)
{
    return (channels_read >> (channel & 0x0F) & 1u) != 0;
}

// Also starts the output's count anew (`reset_output_progress`), so that a
// run stopped by a failed write leaves nothing behind for the next.
void reset_run_state();
