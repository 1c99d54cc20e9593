#include "arranger/bars.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t longest_bar = uint64_t{1} << 63;  // longer bars are treated as endless
constexpr uint64_t last_tick = std::numeric_limits<uint64_t>::max();

// numerator x 4 x division / 2^power ticks, rounded down; 0 (no bar lines)
// when the division is SMPTE or zero, when the bar comes to less than a
// tick, or when it would be longer than any file can reach.
uint64_t bar_length(int division, uint8_t numerator, uint8_t power)
{
    if (division <= 0 || numerator == 0 || power >= 64)
        return 0;
    // At most 255 x 4 x (2^31 - 1): well inside 64 bits.
    const uint64_t whole = uint64_t{numerator} * 4u * static_cast<unsigned>(division);
    const uint64_t length = whole >> power;
    return length == 0 || length > longest_bar ? 0 : length;
}

bar_grid::run run_of(uint64_t tick, uint64_t first_bar, int division, uint8_t numerator, uint8_t power)
{
    const uint8_t denominator = power <= 7 ? static_cast<uint8_t>(1u << power) : 0;
    return {tick, first_bar, bar_length(division, numerator, power), numerator, denominator};
}

// Bars begun in `run` before `tick` (a bar cut short by the next meter
// counts as one).
uint64_t bars_before(const bar_grid::run& run, uint64_t tick)
{
    const uint64_t ticks = tick - run.start_tick;
    if (run.length == 0)
        return ticks == 0 ? 0 : 1;
    return ticks / run.length + (ticks % run.length != 0);
}

uint64_t saturating_add(uint64_t a, uint64_t b) { return a > last_tick - b ? last_tick : a + b; }

uint64_t bar_in_run(const bar_grid::run& run, uint64_t tick)
{
    if (run.length == 0)
        return run.first_bar;
    return saturating_add(run.first_bar, (tick - run.start_tick) / run.length);
}

}  // namespace

bar_grid make_bar_grid(const score& s)
{
    bar_grid grid;
    grid.runs.reserve(s.meters.size() + 1);
    grid.runs.push_back(run_of(0, 0, s.division, 4, 2));
    for (const score_meter& m : s.meters) {
        bar_grid::run& last = grid.runs.back();
        // Meters come by tick; one at the tick of the last run replaces it
        // (of several at one tick the last wins, and one at tick 0 replaces
        // the 4/4 assumed before it).
        if (m.tick <= last.start_tick) {
            last = run_of(last.start_tick, last.first_bar, s.division, m.numerator, m.denominator_power);
            continue;
        }
        // Without ticks a quarter note there are no bar lines at all: the
        // file is one endless bar, under the meter it opens with.
        if (s.division <= 0)
            break;
        const uint64_t first = saturating_add(last.first_bar, bars_before(last, m.tick));
        grid.runs.push_back(run_of(m.tick, first, s.division, m.numerator, m.denominator_power));
    }
    return grid;
}

uint64_t bar_of(const bar_grid& grid, uint64_t tick)
{
    const auto after = std::upper_bound(grid.runs.begin(), grid.runs.end(), tick,
                                        [](uint64_t t, const bar_grid::run& r) { return t < r.start_tick; });
    if (after == grid.runs.begin())
        return 0;
    return bar_in_run(*(after - 1), tick);
}

uint64_t bar_cursor::find(uint64_t tick)
{
    const std::vector<bar_grid::run>& runs = grid_.runs;
    if (runs.empty() || tick < runs[run_].start_tick)
        return ::bar_of(grid_, tick);
    const size_t before = run_;
    while (run_ + 1 < runs.size() && runs[run_ + 1].start_tick <= tick)
        ++run_;
    const bar_grid::run& run = runs[run_];
    next_run_ = run_ + 1 < runs.size() ? runs[run_ + 1].start_tick : last_tick;
    if (run.length == 0) {
        bar_start_ = run.start_tick;
        bar_length_ = last_tick;
        bar_ = run.first_bar;
        known_ = false;
        return bar_;
    }
    // Ticks mostly move on to the next bar: no division is needed then.
    if (run_ == before && known_ && tick >= bar_start_ && tick - bar_start_ >= run.length &&
        tick - bar_start_ - run.length < run.length) {
        bar_start_ += run.length;
        ++bars_in_;
    } else {
        bars_in_ = (tick - run.start_tick) / run.length;
        bar_start_ = run.start_tick + bars_in_ * run.length;
        known_ = true;
    }
    bar_length_ = run.length;
    bar_ = saturating_add(run.first_bar, bars_in_);
    return bar_;
}

bar_span bar_at(const bar_grid& grid, uint64_t bar)
{
    const auto after = std::upper_bound(grid.runs.begin(), grid.runs.end(), bar,
                                        [](uint64_t b, const bar_grid::run& r) { return b < r.first_bar; });
    if (after == grid.runs.begin())
        return {0, 0, 4, 4};
    const bar_grid::run& run = *(after - 1);
    // Past the one bar of an endless run there are no more bars: the
    // endless one stands for them.
    if (run.length == 0)
        return {run.start_tick, 0, run.numerator, run.denominator};
    const unsigned __int128 offset = static_cast<unsigned __int128>(bar - run.first_bar) * run.length;
    if (offset > last_tick - run.start_tick)
        return {last_tick, 0, run.numerator, run.denominator};
    const uint64_t start = run.start_tick + static_cast<uint64_t>(offset);
    uint64_t end = after != grid.runs.end() ? after->start_tick : last_tick;
    end = std::min(end, start + std::min(run.length, last_tick - start));
    return {start, end - start, run.numerator, run.denominator};
}
