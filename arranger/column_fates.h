// The second half of arranging a track, internal to the arranger
// (arrange_track and rank_guitars use it; the first half is
// arranger/columns.h): the fingering of the prepared pitches, then
// finish_track, which writes the fingering's placements into the notes,
// orders each column's notes, finds its bar and counts the fates; and
// name_chords, which names each column's chord.
#pragma once

#include "arranger/arrangement.h"
#include "arranger/bars.h"
#include "arranger/columns.h"
#include "arranger/fingering.h"

// The fingering the settings choose, of the prepared pitches.
fingering finger_prepared(const prepared_track& prepared, const arrange_settings& settings);

// Consumes `prepared` (its notes move into the result). Names no chord:
// ranking guitars never needs the names.
arranged_track finish_track(prepared_track& prepared, const fingering& placed, const bar_grid& bars,
                            const arrange_settings& settings);

// Names the chord of every column of `t` that sounds two pitches or more
// on strings, spelled in the key (chord_spellings), into t.chord_names.
void name_chords(arranged_track& t, const score& s, const arrange_settings& settings);
