#include "arranger/fingering_plans.h"

#include <cstddef>

namespace {

// A column's pitch indices are kept in 16 bits by the drop search; a
// column of more pitches than that (only possible with repeated pitches)
// loses the rest as too many.
constexpr size_t max_column_pitches = 65535;

// Marks the pitches of a column that choose_kept left out: the least
// important first take `too_many` (the pitches beyond six), the rest could
// not sound within the span.
void mark_dropped(std::vector<placement>& places, const std::vector<uint32_t>& where, const uint8_t* keep,
                  const std::vector<uint16_t>& order, size_t too_many)
{
    for (size_t k = order.size(); k-- > 0;) {
        uint16_t i = order[k];
        if (keep[i])
            continue;
        drop_reason reason = too_many > 0 ? drop_reason::too_many_pitches : drop_reason::outside_span;
        if (too_many > 0)
            --too_many;
        places[where[i]] = {0, 0, reason};
    }
}

// The voicings of a column's pitches that have a position (`sounding`, at
// `where` in the track; bit i of `bent`: sounding[i] is bent). When they
// cannot all sound, the ones left out are marked dropped in `places` and
// the rest are voiced.
int voice_column(const fretboard& nk, std::vector<uint8_t>& sounding, const std::vector<uint32_t>& where, int span,
                 const style_prices& prices, voicing_workspace& work, std::vector<uint8_t>& keep,
                 std::vector<placement>& places, voicing_candidate* candidates, unsigned bent)
{
    size_t m = sounding.size();
    const auto strings = static_cast<size_t>(nk.strings);
    if (m <= strings) {
        int count = best_voicings(nk, sounding.data(), static_cast<int>(m), span, work, candidates, prices, bent);
        if (count > 0)
            return count;
    }
    keep.resize(m);
    choose_kept(nk, sounding.data(), static_cast<int>(m), span, work, keep.data());
    mark_dropped(places, where, keep.data(), work.order, m > strings ? m - strings : 0);
    size_t kept = 0;
    unsigned kept_bent = 0;
    for (size_t i = 0; i < m; ++i)
        if (keep[i]) {
            if (i < 32 && ((bent >> i) & 1u))
                kept_bent |= 1u << kept;
            sounding[kept++] = sounding[i];
        }
    sounding.resize(kept);
    return best_voicings(nk, sounding.data(), static_cast<int>(kept), span, work, candidates, prices, kept_bent);
}

column_plan plan_of(const voicing_candidate* offered, int count)
{
    column_plan plan;
    for (int c = 0; c < count; ++c) {
        if (offered[c].hand == 0 && !plan.open) {
            plan.open = true;
            plan.open_cost = offered[c].cost;
            plan.open_strings = offered[c].strings;
        } else {
            plan.candidates[plan.fretted++] = offered[c];
        }
    }
    // Nothing to sound (every pitch is off the neck), or no voicing at
    // all: the column is played open, for nothing.
    if (count == 0)
        plan.open = true;
    return plan;
}

}  // namespace

column_voicings::column_voicings(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                                 const fretboard& nk, int span, const style_prices& prices,
                                 std::vector<placement>& places)
    : pitches_(pitches), starts_(starts), nk_(nk), span_(span), prices_(prices), places_(places), cache_(size_t{1} << cache_bits),
      single_(256)
{
    for (int p = 0; p < 256; ++p) {
        auto pitch = static_cast<uint8_t>(p);
        single_[static_cast<size_t>(p)] = plan_of(candidates_, best_voicings(nk_, &pitch, 1, span_, work_, candidates_, prices_));
    }
    silent_ = plan_of(candidates_, 0);
}

const column_plan& column_voicings::bent_single(uint8_t pitch)
{
    if (bent_single_.empty()) {
        bent_single_.resize(256);
        for (int p = 0; p < 256; ++p) {
            auto one = static_cast<uint8_t>(p);
            bent_single_[static_cast<size_t>(p)] =
                plan_of(candidates_, best_voicings(nk_, &one, 1, span_, work_, candidates_, prices_, 1));
        }
    }
    return bent_single_[pitch];
}

const column_plan& column_voicings::chord(uint32_t begin, uint32_t end)
{
    if (sounding_.size() < end - begin) {
        sounding_.resize(end - begin);
        where_.resize(end - begin);
    }
    size_t m = 0;
    unsigned bent = 0;
    for (uint32_t i = begin; i < end; ++i) {
        uint8_t p = pitches_[i].sounding;
        if (nk_.count[p] == 0)
            places_[i] = {0, 0, drop_reason::out_of_range};
        else if (m == max_column_pitches)
            places_[i] = {0, 0, drop_reason::too_many_pitches};
        else {
            if (pitches_[i].bends != 0 && m < 32)
                bent |= 1u << m;
            sounding_[m] = p;
            where_[m++] = i;
        }
    }
    if (m == 0)
        return silent_;
    if (m == 1)
        return bent != 0 ? bent_single(sounding_[0]) : single_[sounding_[0]];
    sounding_.resize(m);
    // Bent chords are rare: they pass the cache, whose key knows no bends.
    if (m > static_cast<size_t>(nk_.strings) || bent != 0) {
        other_ = plan_of(candidates_, voice(bent));
        return other_;
    }
    uint64_t key = m;
    for (size_t i = 0; i < m; ++i)
        key = key << 8 | sounding_[i];
    cache_entry& entry = cache_[(key * 0x9E3779B97F4A7C15ull) >> (64 - cache_bits)];
    if (entry.key != key) {
        entry.key = key;
        entry.plan = plan_of(candidates_, voice());
        entry.keep = 0;
        for (size_t i = 0; i < m; ++i)
            entry.keep |= static_cast<uint8_t>((places_[where_[i]].reason == drop_reason::none) << i);
    } else {
        for (size_t i = 0; i < m; ++i)
            if (!((entry.keep >> i) & 1u))
                places_[where_[i]] = {0, 0, drop_reason::outside_span};
    }
    return entry.plan;
}

int column_voicings::voice(unsigned bent)
{
    return voice_column(nk_, sounding_, where_, span_, prices_, work_, keep_, places_, candidates_, bent);
}
