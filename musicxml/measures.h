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

// The end of the measure holding `tick`, as lay_out_measures lays it out.
uint64_t measure_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick);
