#include "tablature/fretboard.h"

#include "core/settings.h"

int16_t hand_fret = 0;

namespace {

constexpr int highest_fret = 21;
constexpr int widest_reach = 19;

// Folds a pitch onto the neck by whole octaves. Plain int arithmetic: the open
// strings may be anything a 16-bit transpose gives, far outside MIDI's range.
int force_onto_neck(int pitch, int low, int high)
{
    if (pitch < low)
        pitch += 12 * ((low - pitch + 11) / 12);
    if (pitch > high + 15)
        pitch -= 12 * ((pitch - high - 4) / 12);
    return pitch;
}

void take_note(tab_column& column, int special, int channel)
{
    column.channel = static_cast<int16_t>(channel);
    column.special = static_cast<int16_t>(special);
}

}

void place_note(tab_column& column, int value, int special, int channel)
{
    if (value < 0) {
        column.info_label = static_cast<int16_t>(value);
        column.special = static_cast<int16_t>(special);
        return;
    }

    int pitch = value;
    const int low = open_strings[5];
    const int high = open_strings[0];
    if (tab_options.force_fit) {
        pitch = force_onto_neck(pitch, low, high);
    } else if (pitch < low) {
        column.info_label = below_range_column;
        column.special = static_cast<int16_t>(special);
        return;
    }

    // An open string is taken whenever the pitch allows, wherever the hand is.
    for (int s = 0; s < 6; ++s) {
        if (open_strings[s] == pitch) {
            column.frets[s] = 0;
            hand_fret = 0;
            column.info_label = note_column;
            take_note(column, special, channel);
            return;
        }
    }

    // Rings of growing reach around the hand: at reach r, frets hand-r to
    // hand+r-1; within a ring the higher-sounding string wins.
    const int hand = hand_fret;
    for (int reach = 1; reach <= widest_reach; ++reach) {
        for (int s = 0; s < 6; ++s) {
            const int fret = pitch - open_strings[s];
            if (fret < 0 || fret > highest_fret)
                continue;
            if (fret < hand - reach || fret > hand + reach - 1)
                continue;
            column.frets[s] = static_cast<int16_t>(fret);
            hand_fret = static_cast<int16_t>(fret);
            // A column already marked unplayable keeps its mark.
            if (column.info_label == empty_column)
                column.info_label = note_column;
            take_note(column, special, channel);
            return;
        }
    }

    column.info_label = off_fretboard_column;
    column.special = static_cast<int16_t>(special);
}
