// Tab columns and the placing of a note (or a label) into one.
#pragma once

#include <cstdint>

enum info_label : int16_t {
    empty_column = 0,
    note_column = -1,
    below_range_column = -2,
    off_fretboard_column = -3,
    bar_column = -4,
    track_start_column = -5,
    track_end_column = -6,
};

struct tab_column {
    int16_t frets[6];    // string 1 first; -1 not played, else 0 to 21
    int16_t info_label;  // one of `info_label`
    int16_t channel;     // of the last note placed; -1 when none
    int16_t special;     // marker character of the last note or label placed
};

// Fret of the most recent note placed: where the player's hand is.
extern int16_t hand_fret;

// value: a MIDI pitch 0 to 127 (untransposed) or a negative label (-4 to -6).
void place_note(tab_column& column, int value, int special, int channel);
