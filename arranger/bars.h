// Bars from the meter in force at each tick. Every track of a file shares
// the file's meters (those of a format-1 file stand in its first track); a
// meter that changes inside a bar starts a new bar at its tick. A file
// whose division is not in ticks a quarter note (SMPTE, or 0) has no bar
// lines: one endless bar.
#pragma once

#include <cstdint>
#include <vector>

#include "score/score.h"

struct bar_span {
    uint64_t start;        // first tick of the bar
    uint64_t length;       // ticks; 0: no bar lines (no usable meter or division), the bar never ends
    uint8_t numerator;     // of the meter in force
    uint8_t denominator;   // 1, 2, 4, 8, ...; 0 when it does not fit
};

// The bars of a file as a list of meter runs; cheap to copy, no state.
struct bar_grid {
    struct run {
        uint64_t start_tick;  // where the meter takes effect
        uint64_t first_bar;   // number (0-based) of the bar that starts there
        uint64_t length;      // ticks a bar, 0 for no bar lines
        uint8_t numerator;
        uint8_t denominator;
    };
    std::vector<run> runs;    // at least one, the first starting at tick 0 (4/4 when the file says nothing)
};

bar_grid make_bar_grid(const score& s);
uint64_t bar_of(const bar_grid& grid, uint64_t tick);          // 0-based
bar_span bar_at(const bar_grid& grid, uint64_t bar);            // the bar with that number

// bar_of for ticks that never go back (a track's columns): each step is
// amortised constant time, however many meters the file has, and a tick in
// the bar found last costs a comparison or two. The grid must outlive the
// cursor.
class bar_cursor {
public:
    explicit bar_cursor(const bar_grid& grid) : grid_(grid) {}
    uint64_t bar_of(uint64_t tick)
    {
        if (tick >= bar_start_ && tick - bar_start_ < bar_length_ && tick < next_run_)
            return bar_;
        return find(tick);
    }

private:
    uint64_t find(uint64_t tick);

    const bar_grid& grid_;
    size_t run_ = 0;
    // The bar found last, in run `run_`: its first tick, its place in the
    // run (bars after the run's first), its number and length (the
    // largest tick for an endless bar), and where the next run starts.
    bool known_ = false;
    uint64_t bar_start_ = 0;
    uint64_t bars_in_ = 0;
    uint64_t bar_ = 0;
    uint64_t bar_length_ = 0;
    uint64_t next_run_ = 0;
};
