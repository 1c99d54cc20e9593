// The voicings of one column: the ways to put its pitches on distinct
// strings with the fretted notes within the span, the cheapest for each
// hand position; and, when no such way exists, which pitches to keep.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "arranger/fingering_board.h"

// Candidates kept per column. Shifts depend on the hand position alone, so
// of two voicings with the same hand position only the cheaper can be part
// of a best fingering; sixteen hand positions cover every real chord, and
// twenty-four a single note in position (six places, four hands each).
constexpr int max_candidates = 24;

struct voicing_candidate {
    uint64_t strings;  // bits 4i..4i+3: string index of the column's i-th pitch (at most ten pitches)
    uint8_t hand;      // lowest fretted fret; 0 when every note is open
    int32_t cost;      // voicing_cost
};

// Scratch space reused from column to column, so that no column allocates.
struct voicing_workspace {
    voicing_workspace();
    std::array<int32_t, 256> best_cost;      // by hand position; INT32_MAX when none yet
    std::array<uint64_t, 256> best_strings;
    std::array<uint8_t, 256> touched;        // hand positions set in this column
    int touched_count = 0;
    std::vector<uint16_t> order;             // drop search: pitches by priority
};

// The cheapest voicing for each hand position of the `m` (0..strings) pitches,
// at most max_candidates, cheapest first (equal costs: lower hand first).
// Every pitch must have a position on `nk`. Returns how many; 0 when the
// pitches cannot all sound within `span` frets. Bit i of `bent`: pitch i
// is bent, and pays fingering_weights::open_bend on an open string.
int best_voicings(const fretboard& nk, const uint8_t* pitches, int m, int span, voicing_workspace& work,
                  voicing_candidate* out, const style_prices& prices = {}, unsigned bent = 0);

// Under position prices (style_prices::open_note above 0) a single
// fretted note is offered at every hand from `box_reach` frets below its
// fret up to it, each for fingering_weights::fretted_note alone: the hand
// stays in its box of four frets while the notes lie in it, and its
// height is not priced (fingering_board.h).
constexpr int box_reach = fingering_weights::easy_stretch_frets - 1;

// Whether the `m` (0..strings) pitches have any voicing within `span` frets.
bool has_voicing(const fretboard& nk, const uint8_t* pitches, int m, int span);

// The pitches to keep of a column whose `n` pitches cannot all sound
// together: as many as can (at most one a string), and among those sets the one that
// keeps the highest pitch, then the lowest, then the others from the top
// down. Every pitch must have a position. Sets keep[i] to 1 or 0 and
// returns the number kept (at least 1 when n > 0). The search is bounded,
// so a column of dozens of pitches costs a bounded amount of work; past
// the bound the best set found so far stands.
int choose_kept(const fretboard& nk, const uint8_t* pitches, int n, int span, voicing_workspace& work, uint8_t* keep);
