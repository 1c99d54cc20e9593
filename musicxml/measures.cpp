#include "musicxml/measures.h"

#include <algorithm>
#include <limits>

#include "rhythm/column_rhythm.h"

uint64_t musicxml_divisions(const score& s) { return notation_quarter(s); }

std::vector<measure> lay_out_measures(const bar_grid& grid, uint64_t quarter, uint64_t end, size_t limit)
{
    std::vector<measure> out;
    if (quarter == 0)
        quarter = 96;
    constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    uint64_t tick = 0;
    for (size_t r = 0; r < grid.runs.size(); ++r) {
        const bar_grid::run& run = grid.runs[r];
        const uint64_t run_end = r + 1 < grid.runs.size() ? grid.runs[r + 1].start_tick : never;
        if (run_end <= tick)
            continue;
        const bool usable = run.length > 0 && run.denominator > 0 && run.numerator > 0;
        const uint64_t length = usable ? run.length : 4 * quarter;
        const int numerator = usable ? run.numerator : 4;
        const int denominator = usable ? run.denominator : 4;
        while (tick < run_end && (tick < end || out.empty()) && out.size() <= limit) {
            const uint64_t bar_end = run_end - tick < length ? run_end : tick + length;
            out.push_back({tick, bar_end - tick, numerator, denominator});
            tick = bar_end;
        }
        if ((tick >= end && !out.empty()) || out.size() > limit)
            break;
    }
    if (out.empty())  // a grid with no runs: 4/4 from tick 0
        out.push_back({0, 4 * quarter, 4, 4});
    while (out.back().start + out.back().length < end && out.size() <= limit) {
        const measure& last = out.back();
        out.push_back({last.start + last.length, 4 * quarter, 4, 4});
    }
    return out;
}

uint64_t measure_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick) { return bar_end_at(grid, quarter, tick); }
