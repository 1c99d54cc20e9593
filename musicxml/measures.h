// The measures of the MusicXML score: the bars of the file, laid out from
// its meter runs, over the ticks that the written notes cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "arranger/bars.h"
#include "score/score.h"

struct measure {
    uint64_t start;       // first tick
    uint64_t length;      // ticks (> 0); shorter than the meter says where a new meter cuts it
    int numerator;        // of the meter shown
    int denominator;
    bool pickup = false;  // an upbeat before the first bar line: numbered 0, shorter than its meter
};

// Ticks a quarter note lasts in the MusicXML <divisions>: the file's
// division; for an SMPTE division, the ticks of one second (a quarter note
// a second, tempo 60); for a zero division, 96.
uint64_t musicxml_divisions(const score& s);

// The measures from tick 0 until `end` is covered (at least one). A run of
// the grid without bar lines (no usable meter) is cut into 4/4 measures of
// 4 x `quarter` ticks, so that notation has bars to put notes in. Stops
// after `limit` + 1 measures, so that a caller can refuse a file with more.
std::vector<measure> lay_out_measures(const bar_grid& grid, uint64_t quarter, uint64_t end, size_t limit);

// A score that opens with an upbeat starts with a pickup measure: the
// first bar is a full bar of the meter the next bar keeps, the first onset
// lies at least a beat and at least half the bar into it, and the pickup
// runs from that onset rounded down to an eighth (to the beat where a
// quarter has an odd number of ticks) to the bar line. Where it starts, or
// 0 when the score has none. `first_onset` is the first note of the file:
// of any part in either voice as written, and of the tracks not written
// (drums on the downbeat make the first bar a full one).
uint64_t pickup_start(const std::vector<measure>& measures, const bar_grid& grid, uint64_t quarter,
                      uint64_t first_onset);

// The end of the measure holding `tick`, as lay_out_measures lays it out.
uint64_t measure_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick);
