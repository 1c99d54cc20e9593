// The playable fingering: a Viterbi search over the track. Each column
// offers the cheapest voicing for each hand position (fingering_voicings);
// the state between columns is the hand position alone, since that is all
// a shift's price depends on. A column played on open strings only leaves
// the hand where it was, so its state carries the previous column's hand
// position through. The search is exact over the candidates, and its work
// is the columns times candidates times live hand positions: linear in the
// notes.
#include "arranger/fingering.h"

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

#include "arranger/fingering_board.h"
#include "arranger/fingering_voicings.h"

namespace {

constexpr size_t hand_positions = 256;
// A column's pitch indices are kept in 16 bits by the drop search; a
// column of more pitches than that (only possible with repeated pitches)
// loses the rest as too many.
constexpr size_t max_column_pitches = 65535;

// The live states of the search: one per hand position reached, then a
// block of unreachable ones, so that the loops over states run whole
// blocks (their trip counts are then nearly always the same, which the
// processor predicts).
constexpr int block = 4;
constexpr int64_t unreachable = INT64_MAX / 4;
struct state_row {
    int count = 0;
    std::array<int32_t, hand_positions + block> hand{};
    std::array<int32_t, hand_positions + block> moves{};  // -1; 0 for the state with no hand position yet
    std::array<int64_t, hand_positions + block> value{};
    std::array<uint32_t, hand_positions + block> strings{};
    std::array<uint8_t, hand_positions + block> prev{};

    void pad()
    {
        for (int j = 0; j < block; ++j) {
            auto at = static_cast<size_t>(count + j);
            hand[at] = 0;
            moves[at] = 0;
            value[at] = unreachable;
        }
    }
};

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
// `where` in the track). When they cannot all sound, the ones left out are
// marked dropped in `places` and the rest are voiced.
int voice_column(const fretboard& nk, std::vector<uint8_t>& sounding, const std::vector<uint32_t>& where, int span,
                 voicing_workspace& work, std::vector<uint8_t>& keep, std::vector<placement>& places,
                 voicing_candidate* candidates)
{
    size_t m = sounding.size();
    if (m <= guitar_string_count) {
        int count = best_voicings(nk, sounding.data(), static_cast<int>(m), span, work, candidates);
        if (count > 0)
            return count;
    }
    keep.resize(m);
    choose_kept(nk, sounding.data(), static_cast<int>(m), span, work, keep.data());
    mark_dropped(places, where, keep.data(), work.order, m > guitar_string_count ? m - guitar_string_count : 0);
    size_t kept = 0;
    for (size_t i = 0; i < m; ++i)
        if (keep[i])
            sounding[kept++] = sounding[i];
    sounding.resize(kept);
    return best_voicings(nk, sounding.data(), static_cast<int>(kept), span, work, candidates);
}

// The voicings of pitch sets met before: chords repeat, and a direct-mapped
// table of the last set seen in each slot saves most of their searches.
constexpr int voicing_cache_bits = 10;
struct voicing_cache_entry {
    uint64_t key = 0;  // the set's size, then its pitches, a byte each; 0: empty
    uint8_t count = 0;
    uint8_t keep = 0;  // bit i: the set's i-th pitch sounds
    voicing_candidate candidates[max_candidates];
};

}  // namespace

fingering finger_track(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& given_starts,
                       const guitar& g, int span)
{
    std::vector<uint32_t> repaired;
    if (!starts_well_formed(given_starts, pitches.size()))
        repaired = ordered_starts(given_starts, pitches.size());
    const std::vector<uint32_t>& starts = repaired.empty() ? given_starts : repaired;
    fingering result;
    result.places.assign(pitches.size(), placement{});
    if (starts.size() < 2) {
        drop_uncovered(result.places, starts);
        result.figures = measure_fingering(result.places, starts);
        return result;
    }
    const fretboard nk = board_of(g);
    span = std::clamp(span, 1, fingering_max_fret + 1);
    const size_t columns = starts.size() - 1;

    voicing_workspace work;
    std::vector<voicing_cache_entry> cache(size_t{1} << voicing_cache_bits);
    std::vector<uint8_t> sounding;   // the column's pitches that have a position
    std::vector<uint32_t> where;     // their index in `pitches`
    std::vector<uint8_t> keep;
    voicing_candidate candidates[max_candidates];
    // The voicings of every single note, which most columns are.
    std::vector<voicing_candidate> single(256 * guitar_string_count);
    std::array<uint8_t, 256> single_count{};
    for (int p = 0; p < 256; ++p) {
        auto pitch = static_cast<uint8_t>(p);
        single_count[pitch] = static_cast<uint8_t>(
            best_voicings(nk, &pitch, 1, span, work, &single[static_cast<size_t>(p) * guitar_string_count]));
    }

    // The search's back pointers: per column the number of its states, and
    // per state its voicing and the state of the column before it came
    // from; `stored` of them are used, and there is always room for a row
    // more.
    std::vector<uint16_t> row_count(columns);
    size_t room = pitches.size() + columns + hand_positions + block;
    auto state_strings = std::make_unique_for_overwrite<uint32_t[]>(room);
    auto state_prev = std::make_unique_for_overwrite<uint8_t[]>(room);
    size_t stored = 0;

    state_row rows[2];
    state_row* before = &rows[0];
    state_row* now = &rows[1];
    before->count = 1;  // the start: no hand position yet, and nothing to pay
    before->hand[0] = 0;
    before->moves[0] = 0;
    before->value[0] = 0;
    before->pad();
    std::array<uint32_t, hand_positions> slot_stamp{};
    std::array<uint8_t, hand_positions> slot{};

    for (size_t k = 0; k < columns; ++k) {
        column_range column = column_at(starts, k, pitches.size());
        if (sounding.size() < column.end - column.begin) {
            sounding.resize(column.end - column.begin);
            where.resize(column.end - column.begin);
        }
        size_t m = 0;
        for (uint32_t i = column.begin; i < column.end; ++i) {
            uint8_t p = pitches[i].sounding;
            if (nk.count[p] == 0)
                result.places[i] = {0, 0, drop_reason::out_of_range};
            else if (m == max_column_pitches)
                result.places[i] = {0, 0, drop_reason::too_many_pitches};
            else {
                sounding[m] = p;
                where[m++] = i;
            }
        }
        int count = 0;
        const voicing_candidate* offered = candidates;
        if (m == 1) {
            count = single_count[sounding[0]];
            offered = &single[size_t{sounding[0]} * guitar_string_count];
        } else if (m >= 2 && m <= guitar_string_count) {
            uint64_t key = m;
            for (size_t i = 0; i < m; ++i)
                key = key << 8 | sounding[i];
            voicing_cache_entry& entry = cache[(key * 0x9E3779B97F4A7C15ull) >> (64 - voicing_cache_bits)];
            if (entry.key != key) {
                sounding.resize(m);
                entry.key = key;
                entry.count = static_cast<uint8_t>(voice_column(nk, sounding, where, span, work, keep,
                                                                result.places, entry.candidates));
                entry.keep = 0;
                for (size_t i = 0; i < m; ++i)
                    entry.keep |= static_cast<uint8_t>((result.places[where[i]].reason == drop_reason::none) << i);
            } else {
                for (size_t i = 0; i < m; ++i)
                    if (!((entry.keep >> i) & 1u))
                        result.places[where[i]] = {0, 0, drop_reason::outside_span};
            }
            count = entry.count;
            offered = entry.candidates;
        } else {
            sounding.resize(m);
            count = voice_column(nk, sounding, where, span, work, keep, result.places, candidates);
        }

        // One step of the search. Candidates have distinct hand positions,
        // so a state takes at most one fretted candidate, and perhaps the
        // all-open one, which carries every hand position of the column
        // before through; that one goes first. Of equal totals the earlier
        // stands, which makes ties deterministic.
        now->count = 0;
        const uint32_t stamp = static_cast<uint32_t>(k) + 1;
        int open = -1;
        for (int c = 0; c < count && open < 0; ++c)
            if (offered[c].hand == 0)
                open = c;
        if (open >= 0) {
            const voicing_candidate& v = offered[open];
            for (int s = 0; s < before->count; s += block) {
#pragma GCC unroll 4
                for (int j = 0; j < block; ++j) {
                    auto at = static_cast<size_t>(s + j);
                    auto hand = static_cast<size_t>(before->hand[at]);
                    slot_stamp[hand] = stamp;
                    slot[hand] = static_cast<uint8_t>(at);
                    now->hand[at] = before->hand[at];
                    now->moves[at] = before->moves[at];
                    now->value[at] = before->value[at] + v.cost;
                    now->strings[at] = v.strings;
                    now->prev[at] = static_cast<uint8_t>(at);
                }
            }
            now->count = before->count;
        }
        for (int c = 0; c < count; ++c) {
            const voicing_candidate& v = offered[c];
            if (c == open)
                continue;
            int64_t best = INT64_MAX;
            int from = 0;
            const int hand = v.hand;
            for (int s = 0; s < before->count; s += block) {
#pragma GCC unroll 4
                for (int j = 0; j < block; ++j) {
                    auto at = static_cast<size_t>(s + j);
                    int moved = before->hand[at] - hand;
                    int shift = shift_costs[static_cast<size_t>(moved < 0 ? -moved : moved)] & before->moves[at];
                    int64_t value = before->value[at] + shift;
                    if (value < best) {
                        best = value;
                        from = s + j;
                    }
                }
            }
            best += v.cost;
            int at = now->count;
            if (open >= 0 && slot_stamp[v.hand] == stamp) {
                at = slot[v.hand];
                if (best >= now->value[static_cast<size_t>(at)])
                    continue;
            } else {
                ++now->count;
            }
            auto a = static_cast<size_t>(at);
            now->hand[a] = v.hand;
            now->moves[a] = -1;
            now->value[a] = best;
            now->strings[a] = v.strings;
            now->prev[a] = static_cast<uint8_t>(from);
        }
        now->pad();

        if (stored + hand_positions + block > room) {
            size_t larger = room * 2;
            auto strings = std::make_unique_for_overwrite<uint32_t[]>(larger);
            auto prev = std::make_unique_for_overwrite<uint8_t[]>(larger);
            std::copy(state_strings.get(), state_strings.get() + stored, strings.get());
            std::copy(state_prev.get(), state_prev.get() + stored, prev.get());
            state_strings = std::move(strings);
            state_prev = std::move(prev);
            room = larger;
        }
        row_count[k] = static_cast<uint16_t>(now->count);
        for (int s = 0; s < now->count; s += block) {
#pragma GCC unroll 4
            for (int j = 0; j < block; ++j) {
                state_strings[stored + static_cast<size_t>(s + j)] = now->strings[static_cast<size_t>(s + j)];
                state_prev[stored + static_cast<size_t>(s + j)] = now->prev[static_cast<size_t>(s + j)];
            }
        }
        stored += static_cast<size_t>(now->count);
        std::swap(before, now);
    }

    int state = 0;
    for (int s = 1; s < before->count; ++s)
        if (before->value[s] < before->value[state])
            state = s;
    // Back from the end, the figures on the way: shifts read the same in
    // either direction.
    fingering_figures& figures = result.figures;
    figures.cost = static_cast<double>(before->value[state]);
    int later_hand = 0;
    for (size_t k = columns; k-- > 0;) {
        stored -= row_count[k];
        size_t at = stored + static_cast<size_t>(state);
        uint32_t strings = state_strings[at];
        state = state_prev[at];
        column_range column = column_at(starts, k, pitches.size());
        int kept = 0, low = fingering_max_fret + 1, high = 0;
        for (uint32_t i = column.begin; i < column.end; ++i) {
            placement& p = result.places[i];
            if (p.reason != drop_reason::none)
                continue;
            unsigned index = (strings >> (3 * kept++)) & 7u;
            int fret = pitches[i].sounding - nk.open[index];
            p.string = static_cast<uint8_t>(index + 1);
            p.fret = static_cast<uint8_t>(fret);
            if (fret > 0) {
                low = std::min(low, fret);
                high = std::max(high, fret);
            }
        }
        if (high == 0)
            continue;
        figures.hard_stretches += high - low + 1 > fingering_weights::easy_stretch_frets;
        if (later_hand != 0) {
            int moved = later_hand > low ? later_hand - low : low - later_hand;
            figures.hand_movement += static_cast<uint64_t>(moved);
            figures.long_shifts += moved > fingering_weights::long_shift_frets;
        }
        later_hand = low;
    }
    drop_uncovered(result.places, starts);
    return result;
}
