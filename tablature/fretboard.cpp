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

// Steps 2 and 3 of the placement of a pitch in reach of the neck: the
// string, or -1 when none is in reach; `open` tells an open string.
struct placement {
    int8_t string;
    int8_t fret;
    bool open;
    bool known;  // false in a memo entry not found yet
};

placement find_placement(int pitch, int hand)
{
    // An open string is taken whenever the pitch allows, wherever the hand is.
    for (int s = 0; s < 6; ++s)
        if (open_strings[s] == pitch)
            return {static_cast<int8_t>(s), 0, true, true};

    // Rings of growing reach around the hand: at reach r, frets hand-r to
    // hand+r-1; within a ring the higher-sounding string wins.
    for (int reach = 1; reach <= widest_reach; ++reach) {
        for (int s = 0; s < 6; ++s) {
            const int fret = pitch - open_strings[s];
            if (fret < 0 || fret > highest_fret)
                continue;
            if (fret < hand - reach || fret > hand + reach - 1)
                continue;
            return {static_cast<int8_t>(s), static_cast<int8_t>(fret), false, true};
        }
    }
    return {-1, 0, false, true};
}

// A placement depends only on the pitch, the hand and the open strings,
// which stay the same through a run: it is kept for every pitch a note can
// carry and every fret the hand can be at, found at its first use.
struct placement_memo {
    int16_t strings[6];  // the open strings the placements hold for
    placement found[256][highest_fret + 1];
};

placement_memo memo{{-1, -1, -1, -1, -1, -1}, {}};

bool memo_is_for_open_strings()
{
    uint64_t run_strings, memo_strings;
    uint32_t run_rest, memo_rest;
    std::memcpy(&run_strings, open_strings, 8);
    std::memcpy(&memo_strings, memo.strings, 8);
    std::memcpy(&run_rest, open_strings + 4, 4);
    std::memcpy(&memo_rest, memo.strings + 4, 4);
    return run_strings == memo_strings && run_rest == memo_rest;
}

[[gnu::noinline]] placement find_and_keep_placement(int pitch, int hand)
{
    if (pitch < 0 || pitch > 255 || hand < 0 || hand > highest_fret)
        return find_placement(pitch, hand);
    if (!memo_is_for_open_strings()) {
        std::memcpy(memo.strings, open_strings, sizeof memo.strings);
        for (auto& row : memo.found)
            for (placement& p : row)
                p.known = false;
    }
    placement& kept = memo.found[pitch][hand];
    if (!kept.known)
        kept = find_placement(pitch, hand);
    return kept;
}

placement placement_of(int pitch, int hand)
{
    if (pitch >= 0 && pitch <= 255 && hand >= 0 && hand <= highest_fret) {
        const placement kept = memo.found[pitch][hand];
        if (kept.known && memo_is_for_open_strings())
            return kept;
    }
    return find_and_keep_placement(pitch, hand);
}

}

void place_note(tab_column& column, int value, int special, int channel)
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
