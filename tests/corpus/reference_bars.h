// A second reckoning of bars, apart from the arranger's: the number
// (0-based) of the bar each tick falls in, from the meters of the score.
//
// The rules: 4/4 until the first meter; of several meters at one tick the
// last counts; a bar lasts numerator x 4 x division / 2^power ticks
// (rounded down), and a meter that comes inside a bar ends that bar and
// starts the next at its tick. A meter with no usable length (a zero
// numerator, a bar shorter than a tick) has no bar lines: its whole
// stretch is one bar. A file whose division is not in ticks a quarter
// (SMPTE, or 0) is one bar from start to end, whatever its meters.
#pragma once

#include <cstdint>
#include <vector>

#include "score/score.h"

class reference_bars {
public:
    explicit reference_bars(const score& s);
    // Ticks must come in ascending order (columns do); each call is
    // amortised constant time.
    uint64_t bar_at(uint64_t tick);

private:
    struct meter_stretch {
        uint64_t from;     // first tick
        uint64_t length;   // of a bar, 0: none
    };
    std::vector<meter_stretch> stretches_;
    size_t current_ = 0;
    uint64_t bars_before_current_ = 0;  // bars begun before stretches_[current_].from
    uint64_t last_tick_ = 0;
};
