// Rhythm for notation: the onsets and ends of a voice snapped, beat by
// beat, to the simplest grid that keeps them apart, so that a performed
// file reads as the values a player meant. Values in, values out.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/bars.h"
#include "score/score.h"

struct rhythm_span {
    uint64_t onset;
    uint64_t end;  // > onset
    bool operator==(const rhythm_span&) const = default;
};

// A beat whose grid is three in the time of two: its notes and rests are
// written as triplets (or sixtuplets, ...: `parts` is 3, 6, 12 or 24).
struct rhythm_tuplet {
    uint64_t start;
    uint64_t length;
    uint32_t parts;
    bool operator==(const rhythm_tuplet&) const = default;
};

struct rhythm_request {
    std::vector<rhythm_span> spans;   // onsets strictly rising; an end may pass the next onset
    bar_grid grid;                    // the file's bars (make_bar_grid)
    uint64_t quarter = 96;            // ticks a quarter note
    std::vector<score_tempo> tempos;  // the file's tempo map; empty: 120 a minute
};

struct rhythm_result {
    std::vector<rhythm_span> spans;       // as many as asked, in order: onsets strictly rising, each end > its
                                          // onset and <= the next onset
    std::vector<rhythm_tuplet> tuplets;   // the beats that hold a tuplet grid, in order
    bool typed = false;                   // every onset was already on a grid: onsets kept exactly
};

// The beat holding `tick`: the meter's beat unit (a dotted quarter in 6/8,
// 9/8, 12/8, ...; a quarter where the file has no usable meter), cut short
// by the bar line. `compound` says the beat divides in three.
struct rhythm_beat {
    uint64_t start;
    uint64_t length;
    bool compound;
};
rhythm_beat beat_at(const bar_grid& grid, uint64_t quarter, uint64_t tick);

rhythm_result quantise_rhythm(const rhythm_request& request);
