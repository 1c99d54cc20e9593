// The fingering of a track's columns: which string and fret plays each
// pitch. Values in, values out.
//
// What a shift, a fretted note, the hand's height and a stretch cost, the
// price list the search weighs every choice by, is in one place:
// the namespace `fingering_weights` and the comment above it in
// arranger/fingering_board.h, with `voicing_cost` and the shift price beside it.
#pragma once

#include <cstdint>
#include <vector>

#include "arranger/arrangement.h"

// One pitch to place; the columns' pitches lie back to back in one vector.
struct pitch_to_place {
    uint8_t sounding;       // distinct within its column; every one has at least one position on the neck
};

struct placement {
    uint8_t string = 0;     // 1..6; 0: dropped
    uint8_t fret = 0;       // from the capo
    drop_reason reason = drop_reason::none;
};

struct fingering_figures {
    double cost = 0;
    uint64_t hand_movement = 0;
    uint64_t long_shifts = 0;     // more than 5 frets
    uint64_t hard_stretches = 0;  // fretted notes of a column spanning more than 4 frets
};

struct fingering {
    std::vector<placement> places;  // one per pitch, in the input's order
    fingering_figures figures;
};

// `pitches` holds the columns' distinct sounding pitches, each column's
// sorted ascending; column k is pitches[starts[k] .. starts[k+1]) (starts
// has one more entry than there are columns). Playable: optimised over the
// whole track; deterministic.
fingering finger_track(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                       const guitar& g, int span);

// The classic program's placement of the same pitches (each on the string
// it would take there, collisions and all), for writers that carry the
// classic fingering as data.
fingering finger_track_classic(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                               const guitar& g);
