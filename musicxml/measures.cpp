#include "musicxml/measures.h"

#include <algorithm>
#include <limits>

#include "rhythm/column_rhythm.h"
#include "rhythm/quantise.h"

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
        // A run that ends where it starts, as when two share a tick, yields no measure.
        if (run_end <= tick)
            continue;
        const bool usable = run.length > 0 && run.denominator > 0 && run.numerator > 0;
        const uint64_t length = usable ? run.length : 4 * quarter;
        const int numerator = usable ? run.numerator : 4;
        const int denominator = usable ? run.denominator : 4;
        while (tick < run_end && (tick < end || out.empty()) && out.size() <= limit) {
            // Comparing the distance left, not tick + length, avoids overflow when run_end is the
            // largest value.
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

uint64_t pickup_start(const std::vector<measure>& measures, const bar_grid& grid, uint64_t quarter,
                      uint64_t first_onset)
{
    if (quarter < 2 || measures.size() < 2)
        return 0;
    const measure& bar = measures[0];
    const measure& next = measures[1];
    // The meter is implied by a full first bar that the second bar goes on
    // with; a bar cut short by a new meter, or a meter only the first bar
    // has, says nothing of an upbeat.
    if (bar.numerator != next.numerator || bar.denominator != next.denominator || bar.length != next.length ||
        bar.denominator <= 0 || (4 * quarter * static_cast<uint64_t>(bar.numerator)) % static_cast<uint64_t>(bar.denominator) != 0 ||
        bar.length != 4 * quarter * static_cast<uint64_t>(bar.numerator) / static_cast<uint64_t>(bar.denominator))
        return 0;
    // An upbeat is the end of a bar; a first bar whose second half has
    // notes too (an accompaniment that comes in on beat 2) is a bar.
    if (first_onset >= bar.start + bar.length || first_onset < beat_at(grid, quarter, 0).length ||
        2 * (first_onset - bar.start) < bar.length)
        return 0;
    if (quarter % 2 != 0)  // no whole eighth: the pickup starts on the beat
        return beat_at(grid, quarter, first_onset).start;
    const uint64_t eighth = quarter / 2;
    return first_onset / eighth * eighth;
}

uint64_t measure_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick) { return bar_end_at(grid, quarter, tick); }
