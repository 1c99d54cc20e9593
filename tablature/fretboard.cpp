#include "tablature/fretboard.h"

#include <cstring>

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

// The first string whose open note is the pitch, or -1.
int open_string_of(int pitch)
{
    for (int s = 0; s < 6; ++s)
        if (open_strings[s] == pitch)
            return s;
    return -1;
}

// Rings of growing reach around the hand: at reach r, frets hand-r to
// hand+r-1; within a ring the higher-sounding string wins. The string found,
// or -1 when none is within reach.
int string_near_hand(int pitch, int hand)
{
    for (int reach = 1; reach <= widest_reach; ++reach) {
        for (int s = 0; s < 6; ++s) {
            const int fret = pitch - open_strings[s];
            if (fret < 0 || fret > highest_fret)
                continue;
            if (fret < hand - reach || fret > hand + reach - 1)
                continue;
            return s;
        }
    }
    return -1;
}

// Both answers depend only on the pitch, the hand and the open strings, which
// stay the same through a run: they are kept for every pitch a note can
// carry and every fret the hand can be at, each found at its first use.
struct placement_memo {
    int16_t strings[6];  // the open strings the answers hold for
    bool valid = false;
    int8_t open_string[256];
    int8_t near_hand[256][highest_fret + 1];  // not_found_yet until known
};

constexpr int8_t not_found_yet = -2;
placement_memo memo;

placement_memo& memo_for_open_strings()
{
    if (!memo.valid || std::memcmp(memo.strings, open_strings, sizeof memo.strings) != 0) {
        std::memcpy(memo.strings, open_strings, sizeof memo.strings);
        for (int pitch = 0; pitch < 256; ++pitch)
            memo.open_string[pitch] = static_cast<int8_t>(open_string_of(pitch));
        std::memset(memo.near_hand, not_found_yet, sizeof memo.near_hand);
        memo.valid = true;
    }
    return memo;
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

    const int hand = hand_fret;
    int open;
    int near;
    if (pitch >= 0 && pitch < 256 && hand >= 0 && hand <= highest_fret) {
        placement_memo& known = memo_for_open_strings();
        open = known.open_string[pitch];
        int8_t& found = known.near_hand[pitch][hand];
        if (open < 0 && found == not_found_yet)
            found = static_cast<int8_t>(string_near_hand(pitch, hand));
        near = found;
    } else {
        open = open_string_of(pitch);
        near = open < 0 ? string_near_hand(pitch, hand) : -1;
    }

    // An open string is taken whenever the pitch allows, wherever the hand is.
    if (open >= 0) {
        column.frets[open] = 0;
        hand_fret = 0;
        column.info_label = note_column;
        take_note(column, special, channel);
        return;
    }
    if (near >= 0) {
        const int fret = pitch - open_strings[near];
        column.frets[near] = static_cast<int16_t>(fret);
        hand_fret = static_cast<int16_t>(fret);
        // A column already marked unplayable keeps its mark.
        if (column.info_label == empty_column)
            column.info_label = note_column;
        take_note(column, special, channel);
        return;
    }

    column.info_label = off_fretboard_column;
    column.special = static_cast<int16_t>(special);
}
