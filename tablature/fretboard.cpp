#include "tablature/fretboard.h"

#include <cstring>

#include "core/settings.h"

int16_t hand_fret = 0;

placement_memo memo{{-1, -1, -1, -1, -1, -1}, {}};

namespace {

constexpr int widest_reach = 19;

}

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

namespace {

// Steps 2 and 3 of the placement of a pitch in reach of the neck.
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
