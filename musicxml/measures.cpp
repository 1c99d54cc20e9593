/*
 * Turns the meter runs of a bar grid into consecutive measures without gaps, starting at tick 0.
 * Both functions apply the same rules, falling back to 4/4 for an unusable run and cutting a bar
 * where the next run starts, so they have to be changed together.
 */
#include "musicxml/measures.h"

#include <algorithm>
#include <limits>

uint64_t musicxml_divisions(const score& s)
{
    if (s.division > 0)
        return static_cast<uint64_t>(s.division);
    if (s.division < 0) {
        // The header's 16 bits: minus the frames a second in the high byte,
        // ticks a frame in the low one.
        const unsigned bits = static_cast<unsigned>(s.division) & 0xFFFF;
        // For example 0xE728: the high byte is -25, so 25 frames of 40 ticks make 1000.
        const int frames = -static_cast<int>(static_cast<int8_t>(bits >> 8));
        const int ticks_per_frame = static_cast<int>(bits & 0xFF);
        if (frames > 0 && ticks_per_frame > 0)
            return static_cast<uint64_t>(frames) * static_cast<uint64_t>(ticks_per_frame);
    }
    return 96;
}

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

uint64_t measure_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick)
{
    if (quarter == 0)
        quarter = 96;
    constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    size_t r = 0;
    // Of several runs starting at the same tick, the last one counts.
    while (r + 1 < grid.runs.size() && grid.runs[r + 1].start_tick <= tick)
        ++r;
    const uint64_t start = grid.runs.empty() || r == 0 ? 0 : grid.runs[r].start_tick;
    const uint64_t run_end = r + 1 < grid.runs.size() ? grid.runs[r + 1].start_tick : never;
    const bool usable = !grid.runs.empty() && grid.runs[r].length > 0 && grid.runs[r].denominator > 0 &&
                        grid.runs[r].numerator > 0;
    const uint64_t length = usable ? grid.runs[r].length : 4 * quarter;
    const uint64_t bars = (tick - start) / length + 1;
    // The bar's end would not fit in 64 bits, so the run's end stands in. Otherwise, with a length
    // of 384 from tick 0, tick 400 gives 400 / 384 + 1 = 2 bars and the end 768.
    if (bars > (never - start) / length)
        return run_end;
    return std::min(run_end, start + bars * length);
}
