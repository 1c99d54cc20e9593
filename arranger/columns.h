// The first half of arranging a track, before the fingering, internal to
// the arranger (arrange_track and rank_guitars use it; the second half is
// arranger/column_fates.h):
//
// prepare_track takes the track's notes on the arranged channels, moves
// them by the transposition and the track's octave, groups them into
// columns, folds the notes off the neck (or drops them), merges unisons and
// lists each column's distinct pitches for the fingering.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/arrangement.h"
#include "arranger/fingering.h"
#include "arranger/neck.h"

struct prepared_track {
    // Notes column after column, in source order within a column; their
    // fates so far: played, folded, merged or dropped as out of range.
    // Columns have tick, first and count.
    arranged_track track;
    std::vector<pitch_to_place> pitches;  // the fingering's input
    std::vector<uint32_t> starts;
    std::vector<double> onsets;           // each column's onset in seconds, for the fingering's time
    int transpose = 0;                    // as applied, within +-127
    int program = -1;                     // arranged_program, for the fingering's style

    // Bounds for ranking guitars before the fingering runs.
    uint64_t out_of_range = 0;    // dropped whatever the fingering does
    uint64_t excess_pitches = 0;  // over the columns, distinct pitch classes beyond six: at least as many more go
    uint64_t at_pitch = 0;        // notes that can at best be played at their pitch
};

prepared_track prepare_track(const score& s, size_t track, const arrange_settings& settings, const neck_map& neck);

// What is known of a track's arrangement before its fingering, as
// prepare_track would find it but without keeping anything: the notes that
// will be dropped whatever the fingering does (out of range, and each
// column's distinct pitch classes beyond six), and the most that can be played
// at their pitch.
struct track_bounds {
    uint64_t dropped_at_least = 0;
    uint64_t at_pitch_at_most = 0;
};
track_bounds bound_track(const score& s, size_t track, const arrange_settings& settings, const neck_map& neck);
