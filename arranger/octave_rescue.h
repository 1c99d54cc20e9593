// Keeps, by whole octaves, notes the fingering found no room for, as a
// guitarist would rather than leaving them out. Internal to the arranger:
// finish_track runs it on each column once the fingering's placements are
// written into the notes, before the column is ordered and named.
//
// Of a column's notes dropped as outside the span or as too many pitches:
//  1. one whose pitch class already sounds on a string of the column (an
//     octave doubling, as piano parts and stacked charts are full of) is
//     merged into the nearest such note: fate merged, `fold` the signed
//     octaves between them, `sounding` the pitch it merged into;
//  2. otherwise one that fits, moved by the fewest whole octaves, on a
//     string the column leaves free is folded there, the others' voicing
//     kept: open, or fretted where the hand already is (at or above the
//     column's lowest fretted note, within the span and without making a
//     stretch the column did not have), so the hand's position, its shifts
//     and the column's stretch stay the fingering's; and never above the
//     column's highest sounding note when it lay below it, so the melody
//     stays on top (below the bass it may go: the chord is then heard
//     over another of its notes). Notes then merge into it as in 1;
//  3. the rest stay dropped, with their reason.
// Only the playable method with folding on does this; the classic
// placement and --no-fold keep their drops as they are.
#pragma once

#include <cstdint>

#include "arranger/arrangement.h"

class octave_rescue {
public:
    // `move`: semitones every note of the track moved before folding (the
    // transposition plus 12 x the track's octave shift).
    octave_rescue(const arrange_settings& settings, int move);

    // Rescues what it can of the `count` notes of a column, in place.
    // Played and folded notes hold their string and fret, merged ones the
    // sounding pitch of a note on a string. Does not reorder the notes.
    void column(arranged_note* notes, uint32_t count) const;

private:
    guitar instrument_;
    int span_;
    int move_;
    bool on_;
};
