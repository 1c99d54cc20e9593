#include "tests/corpus/reference_bars.h"

#include <stdexcept>

namespace {

uint64_t length_of(int division, unsigned numerator, unsigned power)
{
    if (division <= 0 || numerator == 0 || power >= 64)
        return 0;
    // At most 255 x 4 x 32767: no overflow before the shift.
    const uint64_t whole = uint64_t{numerator} * 4 * static_cast<uint64_t>(division);
    return whole >> power;
}

}  // namespace

reference_bars::reference_bars(const score& s)
{
    stretches_.push_back({0, length_of(s.division, 4, 2)});
    if (s.division <= 0)
        return;
    for (const score_meter& m : s.meters) {
        const meter_stretch next{m.tick, length_of(s.division, m.numerator, m.denominator_power)};
        if (next.from == stretches_.back().from)
            stretches_.back() = next;  // the later one at the same tick
        else
            stretches_.push_back(next);
    }
}

uint64_t reference_bars::bar_at(uint64_t tick)
{
    if (tick < last_tick_)
        throw std::logic_error("reference_bars: ticks out of order");
    last_tick_ = tick;
    while (current_ + 1 < stretches_.size() && stretches_[current_ + 1].from <= tick) {
        const meter_stretch& s = stretches_[current_];
        const uint64_t ticks = stretches_[current_ + 1].from - s.from;
        // Every bar begun in the stretch, the last one perhaps cut short.
        bars_before_current_ += s.length == 0 ? 1 : ticks / s.length + (ticks % s.length != 0);
        ++current_;
    }
    const meter_stretch& s = stretches_[current_];
    return bars_before_current_ + (s.length == 0 ? 0 : (tick - s.from) / s.length);
}
