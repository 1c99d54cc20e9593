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

#include "arranger/fingering_board.h"
#include "arranger/fingering_voicings.h"

namespace {

constexpr size_t hand_positions = 256;
// A column's pitch indices are kept in 16 bits by the drop search; a
// column of more pitches than that (only possible with repeated pitches)
// loses the rest as too many.
constexpr size_t max_column_pitches = 65535;

// The live states of the search: one per hand position reached.
struct state_row {
    int count = 0;
    std::array<uint8_t, hand_positions> hand{};
    std::array<int64_t, hand_positions> value{};
    std::array<uint32_t, hand_positions> strings{};
    std::array<uint8_t, hand_positions> prev{};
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
    std::vector<uint8_t> sounding;   // the column's pitches that have a position
    std::vector<uint32_t> where;     // their index in `pitches`
    std::vector<uint8_t> keep;
    voicing_candidate candidates[max_candidates];

    // The search's back pointers: per column its states' voicings and the
    // state of the column before each came from.
    std::vector<size_t> row_begin(columns + 1);
    std::vector<uint32_t> state_strings;
    std::vector<uint8_t> state_prev;
    state_strings.reserve(pitches.size() + columns);
    state_prev.reserve(pitches.size() + columns);

    state_row rows[2];
    state_row* before = &rows[0];
    state_row* now = &rows[1];
    before->count = 1;  // the start: no hand position yet
    before->hand[0] = 0;
    before->value[0] = 0;
    std::array<uint32_t, hand_positions> slot_stamp{};
    std::array<uint8_t, hand_positions> slot{};

    for (size_t k = 0; k < columns; ++k) {
        column_range column = column_at(starts, k, pitches.size());
        sounding.clear();
        where.clear();
        for (uint32_t i = column.begin; i < column.end; ++i) {
            uint8_t p = pitches[i].sounding;
            if (nk.count[p] == 0)
                result.places[i] = {0, 0, drop_reason::out_of_range};
            else if (sounding.size() == max_column_pitches)
                result.places[i] = {0, 0, drop_reason::too_many_pitches};
            else {
                sounding.push_back(p);
                where.push_back(i);
            }
        }
        size_t m = sounding.size();
        int count = m <= guitar_string_count
                        ? best_voicings(nk, sounding.data(), static_cast<int>(m), span, work, candidates)
                        : 0;
        if (count == 0) {
            keep.resize(m);
            choose_kept(nk, sounding.data(), static_cast<int>(m), span, work, keep.data());
            mark_dropped(result.places, where, keep.data(), work.order,
                         m > guitar_string_count ? m - guitar_string_count : 0);
            size_t kept = 0;
            for (size_t i = 0; i < m; ++i)
                if (keep[i])
                    sounding[kept++] = sounding[i];
            count = best_voicings(nk, sounding.data(), static_cast<int>(kept), span, work, candidates);
        }

        // One step of the search. Candidates have distinct hand positions,
        // so only an all-open one can meet a fretted one in a state; the
        // earlier of equal totals stands, which makes ties deterministic.
        now->count = 0;
        const uint32_t stamp = static_cast<uint32_t>(k) + 1;
        auto offer = [&](uint8_t hand, int64_t value, uint32_t strings, int from) {
            if (slot_stamp[hand] == stamp) {
                uint8_t at = slot[hand];
                if (value < now->value[at]) {
                    now->value[at] = value;
                    now->strings[at] = strings;
                    now->prev[at] = static_cast<uint8_t>(from);
                }
                return;
            }
            slot_stamp[hand] = stamp;
            auto at = static_cast<uint8_t>(now->count++);
            slot[hand] = at;
            now->hand[at] = hand;
            now->value[at] = value;
            now->strings[at] = strings;
            now->prev[at] = static_cast<uint8_t>(from);
        };
        for (int c = 0; c < count; ++c) {
            const voicing_candidate& v = candidates[c];
            if (v.hand == 0) {
                for (int s = 0; s < before->count; ++s)
                    offer(before->hand[s], before->value[s] + v.cost, v.strings, s);
                continue;
            }
            int64_t best = INT64_MAX;
            int from = 0;
            for (int s = 0; s < before->count; ++s) {
                int64_t value = before->value[s] + shift_cost(before->hand[s], v.hand);
                if (value < best) {
                    best = value;
                    from = s;
                }
            }
            offer(v.hand, best + v.cost, v.strings, from);
        }
        row_begin[k] = state_strings.size();
        for (int s = 0; s < now->count; ++s) {
            state_strings.push_back(now->strings[s]);
            state_prev.push_back(now->prev[s]);
        }
        std::swap(before, now);
    }
    row_begin[columns] = state_strings.size();

    int state = 0;
    for (int s = 1; s < before->count; ++s)
        if (before->value[s] < before->value[state])
            state = s;
    for (size_t k = columns; k-- > 0;) {
        size_t at = row_begin[k] + static_cast<size_t>(state);
        uint32_t strings = state_strings[at];
        state = state_prev[at];
        column_range column = column_at(starts, k, pitches.size());
        int kept = 0;
        for (uint32_t i = column.begin; i < column.end; ++i) {
            placement& p = result.places[i];
            if (p.reason != drop_reason::none)
                continue;
            unsigned index = (strings >> (3 * kept++)) & 7u;
            p.string = static_cast<uint8_t>(index + 1);
            p.fret = static_cast<uint8_t>(pitches[i].sounding - nk.open[index]);
        }
    }
    drop_uncovered(result.places, starts);
    result.figures = measure_fingering(result.places, starts);
    return result;
}
