// Tab columns and the placing of a note (or a label) into one.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/settings.h"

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

// The placement of a pitch in reach of the neck: the string, or -1 when none
// is in reach; `open` tells an open string.
struct placement {
    int8_t string;
    int8_t fret;
    bool open;
    bool known;  // false in a memo entry not found yet
};

constexpr int highest_fret = 21;

// A placement depends only on the pitch, the hand and the open strings,
// which stay the same through a run: it is kept for every pitch a note can
// carry and every fret the hand can be at, found at its first use. In the
// header so that place_note, inlined into the layout's loop, reads it there.
struct placement_memo {
    int16_t strings[6];  // the open strings the placements hold for
    placement found[256][highest_fret + 1];
};

extern placement_memo memo;

placement find_and_keep_placement(int pitch, int hand);
int force_onto_neck(int pitch, int low, int high);

inline bool memo_is_for_open_strings()
{
    uint64_t run_strings, memo_strings;
    uint32_t run_rest, memo_rest;
    std::memcpy(&run_strings, open_strings, 8);
    std::memcpy(&memo_strings, memo.strings, 8);
    std::memcpy(&run_rest, open_strings + 4, 4);
    std::memcpy(&memo_rest, memo.strings + 4, 4);
    return run_strings == memo_strings && run_rest == memo_rest;
}

inline placement placement_of(int pitch, int hand)
{
    if (pitch >= 0 && pitch <= 255 && hand >= 0 && hand <= highest_fret) {
        const placement kept = memo.found[pitch][hand];
        if (kept.known && memo_is_for_open_strings())
            return kept;
    }
    return find_and_keep_placement(pitch, hand);
}

// value: a MIDI pitch 0 to 127 (untransposed) or a negative label (-4 to -6).
inline void place_note(tab_column& column, int value, int special, int channel)
{
    column.special = static_cast<int16_t>(special);
    if (value < 0) {
        column.info_label = static_cast<int16_t>(value);
        return;
    }

    int pitch = value;
    const int low = open_strings[5];
    if (tab_options.force_fit) {
        pitch = force_onto_neck(pitch, low, open_strings[0]);
    } else if (pitch < low) {
        // No fret is written; the channel and the hand stay.
        column.info_label = below_range_column;
        return;
    }

    const placement found = placement_of(pitch, hand_fret);
    if (found.string < 0) {
        column.info_label = off_fretboard_column;
        return;
    }
    column.frets[found.string] = found.fret;
    hand_fret = found.fret;
    column.channel = static_cast<int16_t>(channel);
    // An open string makes a note column of any; a fret found by the search
    // leaves a column already marked unplayable as it is. Which of the two
    // follows no pattern, so the label is worked out rather than branched
    // on: note_column is -1, all bits set.
    const int16_t label = column.info_label;
    const int16_t becomes_note = static_cast<int16_t>(found.open | (label == empty_column));
    column.info_label = static_cast<int16_t>(label | -becomes_note);
}
