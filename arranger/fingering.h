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
    uint8_t holds = 0;      // the columns after its own whose onsets it still sounds through (at most 255):
                            // its string is not free for them
    uint8_t bends = 0;      // 1: one of its notes is bent (arranger/technique.h), which no open string can be
    uint8_t legato = 0;     // 1: the single pitch of its column, struck while the single note of the column
                            // before still sounds (a guitar program's hammer-on or pull-off)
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
    uint64_t impossible_shifts = 0;  // 7 frets or more in under 0.12 s, or 5 or more in under 0.06 s, counted
                                     // from the onset of the last column with a fretted note
    uint64_t hard_stretches = 0;  // fretted notes of a column spanning more than 4 frets
    uint64_t cut_holds = 0;       // held notes cut short by a later note on their string
};

struct fingering {
    std::vector<placement> places;  // one per pitch, in the input's order
    fingering_figures figures;
};

// `pitches` holds the columns' distinct sounding pitches, each column's
// sorted ascending; column k is pitches[starts[k] .. starts[k+1]) (starts
// has one more entry than there are columns). `onsets` holds each
// column's onset in seconds (from the tempo map); empty, or of another
// count, a track without time: no shift is hurried. `prices`: the
// style's (style_prices_of). Playable: optimised over the whole track;
// deterministic.
struct style_prices;
fingering finger_track(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                       const guitar& g, int span, const std::vector<double>& onsets = {});
fingering finger_track(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                       const guitar& g, int span, const std::vector<double>& onsets, const style_prices& prices);

// Each column's onset in seconds by `s`'s tempo map (120 beats a minute
// before the first tempo; a tempo of 0, which would put every later note
// at one instant, is passed over), for finger_track's `onsets`. Under
// SMPTE time a tick is a fraction of a frame and tempos do not count.
// Empty when the division gives no time (0, or an SMPTE one of no
// frames or no ticks).
std::vector<double> column_onsets(const score& s, const std::vector<arranged_column>& columns);

// The track's first program change on an arranged channel (bit c of
// `channels`: channel c + 1), 0..127; -1 when there is none. The style
// goes by it.
int arranged_program(const score_track& track, uint16_t channels);

// The classic program's placement of the same pitches (each on the string
// it would take there, collisions and all), for writers that carry the
// classic fingering as data.
fingering finger_track_classic(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                               const guitar& g);
