/*
 * Holds the reader's globals and restores them between runs; the values here and in the reset have
 * to agree, or a second run starts differently from the first.
 */
#include "core/run_state.h"

#include "core/out_stream.h"

int32_t midi_format = 0;
int32_t track_count = 0;
int32_t division = 96;
int32_t track_bytes_left = 0;
int16_t end_of_input = 0;
int16_t running_status = 0;
int32_t pending_ticks = 0;
int32_t total_track_time = 0;
uint16_t channels_read = 0xFFFF;

void reset_run_state()
{
    midi_format = 0;
    track_count = 0;
    division = 96;
    track_bytes_left = 0;
    end_of_input = 0;
    running_status = 0;
    pending_ticks = 0;
    total_track_time = 0;
    channels_read = 0xFFFF;
    reset_output_progress();
}
