// The playable fingering: a Viterbi search over the track. Each column
// offers the cheapest voicing for each hand position (fingering_voicings);
// the state between columns is the hand position alone, since that and the
// column's own time step (fingering_board.h) are all a shift's price
// depends on. A column played on open strings only leaves
// the hand where it was, so its state carries the previous column's hand
// position through. The search is exact over the candidates, and its work
// is the columns times candidates times hand positions: linear in the
// notes.
//
// The row of the search is kept by hand position, as one 32-bit key a
// hand: the state's total less the row's base, times 512, plus the state's
// rank (its place in the order states were made, which decides ties: of
// equal totals the earlier stands). The cheapest way into a candidate is
// then the least of key + shift price over the hands, a loop without
// branches over a few dozen keys that the processor runs eight or four at
// a time. A column played open adds its cost to the base alone, so the
// states it carries through cost nothing to carry, and only the states a
// column makes are stored for the way back.
#include "arranger/fingering.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "arranger/fingering_board.h"
#include "arranger/fingering_plans.h"

// The forward search is built twice where the toolchain can choose between
// builds when the program starts: for processors with AVX2 (eight keys an
// instruction) and for any x86-64 (four).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QUINTARO_SEARCH_BUILDS __attribute__((target_clones("avx2", "default")))
#else
#define QUINTARO_SEARCH_BUILDS
#endif

namespace {

// The keys of the row. A rank takes the low nine bits (a row holds at most
// one state a hand position, 256 in all). Totals are kept within
// `drift_limit` of the base by moving the base to the row's cheapest
// state now and then; a state dearer than the cheapest by more than
// `dead_gap` can never again be chosen (no shift and no voicing costs as
// much), so it is then kept at that gap, where it still loses every
// comparison it lost before. `no_state` marks a hand position without a
// state, and stays above every key plus every shift price.
constexpr int rank_bits = 9;
constexpr int32_t rank_mask = (1 << rank_bits) - 1;
constexpr int32_t drift_limit = 1 << 21;
constexpr int32_t dead_gap = 1 << 20;
constexpr int32_t no_state = 0x70000000;
constexpr int64_t dearest_voicing =
    fingering_weights::fretted_note * max_string_count + fingering_weights::height_per_fret * fingering_max_fret +
    fingering_weights::stretch_per_fret * fingering_max_fret +
    fingering_weights::hard_stretch_per_fret * (fingering_max_fret + 1) +
    fingering_weights::string_skip * max_string_count +
    fingering_weights::open_in_position * max_string_count + fingering_weights::power_off_shape_strong +
    fingering_weights::held_cut * max_string_count + fingering_weights::open_bend * max_string_count +
    fingering_weights::legato_split;
constexpr int64_t dearest_step = shift_costs[fingering_max_fret] + fingering_weights::haste_limit + dearest_voicing;
static_assert(dearest_step < dead_gap, "a state past the gap must stay dead");
static_assert((drift_limit + dead_gap + 2 * dearest_step + 1) * (int64_t{1} << rank_bits) < no_state,
              "every key plus a shift stays below no_state");
static_assert(no_state + (dearest_step << rank_bits) < INT32_MAX, "no_state plus a shift stays in range");

int32_t key_of(int32_t total, uint32_t rank) { return total * (1 << rank_bits) + static_cast<int32_t>(rank); }
int32_t total_of(int32_t key) { return key >> rank_bits; }
uint32_t rank_of(int32_t key) { return static_cast<uint32_t>(key & rank_mask); }

// Moves the base to the row's cheapest state, keeping the dead at the gap.
void rebase(int32_t* row, size_t width, int64_t& base)
{
    int32_t least = INT32_MAX;
    for (size_t h = 0; h < width; ++h)
        if (row[h] != no_state)
            least = std::min(least, total_of(row[h]));
    base += least;
    for (size_t h = 0; h < width; ++h)
        if (row[h] != no_state)
            row[h] = key_of(std::min(total_of(row[h]) - least, dead_gap), rank_of(row[h]));
}

// A state a column made, for the way back: its voicing (the low 40 bits,
// four a string of up to ten), its rank and the rank of the state before
// it came from (a byte each above). States a column carried through (open columns) are not stored:
// their voicing is the column's open one, and they come from the state of
// their own rank.
using made_state = uint64_t;
constexpr uint64_t voicing_bits = (uint64_t{1} << 4 * max_string_count) - 1;
made_state made_of(uint64_t strings, uint32_t rank, uint32_t from)
{
    return (strings & voicing_bits) | uint64_t{rank} << 40 | uint64_t{from} << 48;
}
uint64_t made_strings(made_state m) { return m & voicing_bits; }
uint32_t made_rank(made_state m) { return static_cast<uint32_t>(m >> 40) & 0xFFu; }
uint32_t made_from(made_state m) { return static_cast<uint32_t>(m >> 48) & 0xFFu; }

// The search's row and its way back.
struct search_rows {
    search_rows(const fretboard& nk, size_t columns, size_t pitches, std::vector<uint8_t> time_steps)
        : strings(nk.strings), hands(static_cast<size_t>(std::max(nk.top, 0)) + 1), width((hands + 7) & ~size_t{7}),
          shift_keys(hurried_steps + 1), steps(std::move(time_steps)), row(width, no_state), made_count(columns),
          open_strings(columns), room(2 * (pitches + columns) + max_candidates),
          made(std::make_unique_for_overwrite<made_state[]>(room))
    {
        row[0] = key_of(0, 0);  // the start: nothing to pay
    }

    // The price of a shift from each hand to each candidate's hand with
    // `step` steps of time, as keys, made when first asked for (a track
    // meets a few tempos and rhythms); hand 0 is the start, before the hand
    // has a position, and moving from it is free.
    const int32_t* keys_for(uint8_t step)
    {
        std::vector<int32_t>& keys = shift_keys[step];
        if (keys.empty()) {
            keys.assign(hands * width, 0);
            for (size_t to = 1; to < hands; ++to)
                for (size_t from = 1; from < hands; ++from) {
                    const size_t moved = to > from ? to - from : from - to;
                    keys[to * width + from] =
                        key_of(shift_costs[moved] + haste_cost_of(static_cast<int>(moved), step), 0);
                }
        }
        return keys.data();
    }

    int strings;  // the instrument's
    // The row by hand position 0..top, padded with empty hands to a
    // multiple of eight; its base and how many states it holds.
    size_t hands;
    size_t width;
    std::vector<std::vector<int32_t>> shift_keys;  // by time step: [to * width + from]
    std::vector<uint8_t> steps;                    // each column's time step
    std::vector<int32_t> row;
    int64_t base = 0;
    uint32_t count = 1;
    // Held notes: whether column k has any (a note of its own that holds,
    // or an earlier one still sounding at its onset; empty: no column
    // has), each pitch's holds, and by hand position the first column at
    // which each string the cheapest way there holds is free again.
    std::vector<uint8_t> holding;
    const pitch_to_place* pitches = nullptr;
    const uint32_t* starts = nullptr;
    const placement* places = nullptr;
    std::vector<std::array<uint32_t, max_string_count>> free_from;
    // Legato: whether each column's single note should be reached on the
    // string of the single note before (empty: no column's should), and by
    // hand position the string of the first note of the column before as
    // the state there plays it (carried through an open column: that
    // column's open string).
    std::vector<uint8_t> legato;
    std::vector<uint8_t> string_at;

    // The way back: per column the states it made and its open voicing.
    std::vector<uint8_t> made_count;
    std::vector<uint64_t> open_strings;
    size_t room;
    std::unique_ptr<made_state[]> made;
    size_t stored = 0;
};

// The strings of a voicing of `m` pitches, as bits by string index.
uint32_t string_bits(uint64_t strings, int m)
{
    uint32_t bits = 0;
    for (int i = 0; i < m; ++i)
        bits |= 1u << ((strings >> (4 * i)) & 15u);
    return bits;
}

// Column k of a search with held notes, in place of the plain ways in: the
// cheapest way into each fretted candidate, each state paying held_cut for
// every string the candidate takes that the state still holds, and the
// strings each way in will hold (`held_after`, by candidate). A column
// played open also charges the carried states for the strings it takes,
// and marks them held; returns whether it charged any, when the row needs
// rebasing once the column is done. `kept_holds`: the holds of the
// column's `kept` pitches that sound, in order.
bool ways_with_holds(search_rows& s, const column_plan& plan, size_t k, const uint8_t* kept_holds, int kept,
                     const int32_t* shift_keys, size_t width, int32_t* ways,
                     std::array<uint32_t, max_string_count>* held_after)
{
    int32_t* const row = s.row.data();
    const uint32_t column = static_cast<uint32_t>(k);
    uint32_t held[256];
    for (size_t h = 0; h < width; ++h) {
        uint32_t bits = 0;
        if (row[h] != no_state)
            for (int string = 0; string < s.strings; ++string)
                bits |= static_cast<uint32_t>(s.free_from[h][static_cast<size_t>(string)] > column) << string;
        held[h] = bits;
    }
    const auto mark = [&](std::array<uint32_t, max_string_count>& free_from, uint64_t strings) {
        for (int i = 0; i < kept; ++i)
            free_from[(strings >> (4 * i)) & 15u] = column + 1 + kept_holds[i];
    };
    // The price of cutting a set of held strings, as a key.
    const auto cuts = [](uint32_t bits) { return std::popcount(bits) * (fingering_weights::held_cut << rank_bits); };
    for (int c = 0; c < plan.fretted; ++c) {
        const voicing_candidate& v = plan.candidates[c];
        const uint32_t taken = string_bits(v.strings, kept);
        const int32_t* shift = shift_keys + size_t{v.hand} * width;
        int32_t best = INT32_MAX;
        for (size_t h = 0; h < width; ++h)
            best = std::min(best, row[h] + shift[h] + cuts(held[h] & taken));
        // Ranks are distinct, so one hand alone gives the least key.
        size_t from = 0;
        while (from + 1 < width && row[from] + shift[from] + cuts(held[from] & taken) != best)
            ++from;
        ways[c] = best;
        held_after[c] = s.free_from[from];
        mark(held_after[c], v.strings);
    }
    if (!plan.open)
        return false;
    const uint32_t taken = string_bits(plan.open_strings, kept);
    bool charged = false;
    for (size_t h = 0; h < width; ++h) {
        if (row[h] == no_state)
            continue;
        if (const int cut = std::popcount(held[h] & taken); cut != 0) {
            row[h] += cut * (fingering_weights::held_cut << rank_bits);
            charged = true;
        }
        mark(s.free_from[h], plan.open_strings);
    }
    return charged;
}

// Column k of a search, when its single note is a legato step from the
// single note before: the cheapest way into each fretted candidate, each
// state whose note before lies on another string than the candidate's
// paying legato_split. An open candidate charges the states for the same,
// as ways_with_holds does; returns whether it charged any.
bool ways_with_legato(search_rows& s, const column_plan& plan, const int32_t* shift_keys, size_t width, int32_t* ways)
{
    int32_t* const row = s.row.data();
    const uint8_t* const string_at = s.string_at.data();
    constexpr int32_t split = fingering_weights::legato_split << rank_bits;
    for (int c = 0; c < plan.fretted; ++c) {
        const uint8_t string = static_cast<uint8_t>(plan.candidates[c].strings & 15u);
        const int32_t* shift = shift_keys + size_t{plan.candidates[c].hand} * width;
        int32_t best = INT32_MAX;
        for (size_t h = 0; h < width; ++h)
            best = std::min(best, row[h] + shift[h] + (string_at[h] == string ? 0 : split));
        ways[c] = best;
    }
    if (!plan.open)
        return false;
    const uint8_t string = static_cast<uint8_t>(plan.open_strings & 15u);
    bool charged = false;
    for (size_t h = 0; h < width; ++h)
        if (row[h] != no_state && string_at[h] != string) {
            row[h] += split;
            charged = true;
        }
    return charged;
}

// The search from the first column to the last. Candidates have distinct
// hand positions, so a state takes at most one fretted candidate, and
// perhaps the all-open one, which carries every hand position of the
// column before through; that one goes first, and a fretted candidate
// replaces a carried state of its hand only when cheaper. The ways into
// all of a column's candidates are found from the row before it changes.
// The new row's base is the old one plus the open cost, or else plus the
// first candidate's total. `Width` is the row's width when known when
// built (0: any).
template <size_t Width>
inline __attribute__((always_inline)) void search_columns(search_rows& s, column_voicings& voicings)
{
    const size_t width = Width != 0 ? Width : s.width;
    int32_t* const row = s.row.data();
    const uint8_t* const steps = s.steps.data();
    uint8_t keys_step = hurried_steps;
    const int32_t* shift_keys = s.keys_for(keys_step);
    int64_t base = s.base;
    uint32_t count = s.count;
    size_t stored = s.stored;
    made_state* made = s.made.get();
    const size_t columns = s.made_count.size();
    for (size_t k = 0; k < columns; ++k) {
        const column_plan& plan = voicings[k];
        const int fretted = plan.fretted;
        if (steps[k] != keys_step && fretted > 0) {
            keys_step = steps[k];
            shift_keys = s.keys_for(keys_step);
        }
        int32_t ways[max_candidates];
        std::array<uint32_t, max_string_count> held_after[max_candidates];
        const bool holding = !s.holding.empty() && s.holding[k] != 0;
        bool charged = false;
        if (holding) {
            uint8_t kept_holds[max_string_count];
            int kept = 0;
            for (uint32_t i = s.starts[k]; i < s.starts[k + 1] && kept < s.strings; ++i)
                if (s.places[i].reason == drop_reason::none)
                    kept_holds[kept++] = s.pitches[i].holds;
            charged = ways_with_holds(s, plan, k, kept_holds, kept, shift_keys, width, ways, held_after);
        } else if (!s.legato.empty() && s.legato[k] != 0 &&
                   s.places[s.starts[k - 1]].reason == drop_reason::none) {  // a dropped note has no string
            charged = ways_with_legato(s, plan, shift_keys, width, ways);
        } else {
            for (int c = 0; c < fretted; ++c) {
                const int32_t* shift = shift_keys + size_t{plan.candidates[c].hand} * width;
                int32_t best = INT32_MAX;
                for (size_t h = 0; h < width; ++h)
                    best = std::min(best, row[h] + shift[h]);
                ways[c] = best;
            }
        }
        int32_t reference;
        if (plan.open) {
            reference = plan.open_cost;
            s.open_strings[k] = plan.open_strings;
        } else {
            std::fill(row, row + width, no_state);
            count = 0;
            reference = total_of(ways[0]) + plan.candidates[0].cost;
        }
        if (stored + max_candidates > s.room) {
            s.stored = stored;
            size_t larger = s.room * 2;
            auto more = std::make_unique_for_overwrite<made_state[]>(larger);
            std::copy(made, made + stored, more.get());
            s.made = std::move(more);
            s.room = larger;
            made = s.made.get();
        }
        made_state* out = made + stored;
        uint32_t drift = 0;
        if (!s.string_at.empty() && plan.open)
            std::fill(s.string_at.begin(), s.string_at.end(), static_cast<uint8_t>(plan.open_strings & 15u));
        for (int c = 0; c < fretted; ++c) {
            const voicing_candidate& v = plan.candidates[c];
            const int32_t total = total_of(ways[c]) + v.cost - reference;
            int32_t& slot = row[v.hand];
            uint32_t rank;
            if (slot != no_state) {
                if (total >= total_of(slot))
                    continue;
                rank = rank_of(slot);
            } else {
                rank = count++;
            }
            slot = key_of(total, rank);
            if (holding)
                s.free_from[v.hand] = held_after[c];
            if (!s.string_at.empty())
                s.string_at[v.hand] = static_cast<uint8_t>(v.strings & 15u);
            *out++ = made_of(v.strings, rank, rank_of(ways[c]));
            drift |= static_cast<uint32_t>(total + drift_limit);
        }
        base += reference;
        if (drift > 2u * drift_limit || charged)
            rebase(row, width, base);
        const size_t made_here = static_cast<size_t>(out - (made + stored));
        s.made_count[k] = static_cast<uint8_t>(made_here);
        stored += made_here;
    }
    s.base = base;
    s.count = count;
    s.stored = stored;
}

// Rows of the common necks get loops of a known length.
QUINTARO_SEARCH_BUILDS void search_forward(search_rows& s, column_voicings& voicings)
{
    switch (s.width) {
    case 24:
        search_columns<24>(s, voicings);
        break;
    case 16:
        search_columns<16>(s, voicings);
        break;
    case 32:
        search_columns<32>(s, voicings);
        break;
    default:
        search_columns<0>(s, voicings);
        break;
    }
}

// Back from the end: each column's voicing into `places`, and the figures
// on the way (shifts read the same in either direction).
void read_back(const search_rows& s, const fretboard& nk, const std::vector<pitch_to_place>& pitches,
               const std::vector<uint32_t>& starts, const std::vector<double>& onsets, int stretch, fingering& result)
{
    const bool timed = onsets.size() == s.made_count.size();
    double later_onset = 0;
    int32_t last = INT32_MAX;
    for (int32_t key : s.row)
        last = std::min(last, key);
    uint32_t state = rank_of(last);
    fingering_figures& figures = result.figures;
    figures.cost = static_cast<double>(s.base + total_of(last));
    int later_hand = 0;
    const made_state* made = s.made.get() + s.stored;
    for (size_t k = s.made_count.size(); k-- > 0;) {
        const made_state* column_made = made - s.made_count[k];
        uint64_t strings = s.open_strings[k];
        for (const made_state* m = column_made; m != made; ++m)
            if (made_rank(*m) == state) {
                strings = made_strings(*m);
                state = made_from(*m);
                break;
            }
        made = column_made;
        int kept = 0, low = fingering_max_fret + 1, high = 0;
        for (uint32_t i = starts[k]; i < starts[k + 1]; ++i) {
            placement& p = result.places[i];
            if (p.reason != drop_reason::none)
                continue;
            const auto index = static_cast<unsigned>((strings >> (4 * kept++)) & 15u);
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
        figures.hard_stretches += high - low + 1 > stretch;
        if (later_hand != 0) {
            int moved = later_hand > low ? later_hand - low : low - later_hand;
            figures.hand_movement += static_cast<uint64_t>(moved);
            figures.long_shifts += moved > fingering_weights::long_shift_frets;
            figures.impossible_shifts += timed && impossible_in_time(moved, later_onset - onsets[k]);
        }
        later_hand = low;
        later_onset = timed ? onsets[k] : 0;
    }
}

}  // namespace

fingering finger_track(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& given_starts,
                       const guitar& g, int span, const std::vector<double>& onsets, const style_prices& style)
{
    style_prices prices = style;
    prices.stretch = g.stretch;
    prices.strings = string_count(g);
    std::vector<uint32_t> repaired;
    if (!starts_well_formed(given_starts, pitches.size()))
        repaired = ordered_starts(given_starts, pitches.size());
    const std::vector<uint32_t>& starts = repaired.empty() ? given_starts : repaired;
    fingering result;
    result.places.assign(pitches.size(), placement{});
    if (starts.size() < 2) {
        drop_uncovered(result.places, starts);
        result.figures = measure_fingering(result.places, starts, onsets, prices, pitches);
        return result;
    }
    const fretboard nk = board_of(g);
    column_voicings voicings(pitches, starts, nk, std::clamp(span, 1, fingering_max_fret + 1), prices, result.places);
    const size_t columns = starts.size() - 1;
    search_rows rows(nk, columns, pitches.size(), time_steps_of(onsets, columns));
    rows.holding = holding_columns(pitches, starts);
    if (!rows.holding.empty()) {
        rows.pitches = pitches.data();
        rows.starts = starts.data();
        rows.places = result.places.data();
        rows.free_from.assign(rows.width, {});
    }
    rows.legato = legato_steps(pitches, starts);
    if (!rows.legato.empty()) {
        rows.starts = starts.data();
        rows.places = result.places.data();
        rows.string_at.assign(rows.width, max_string_count);  // no string
    }
    search_forward(rows, voicings);
    read_back(rows, nk, pitches, starts, onsets, prices.stretch, result);
    drop_uncovered(result.places, starts);
    if (!rows.holding.empty())
        result.figures.cut_holds = count_cut_holds(result.places, starts, pitches);
    return result;
}

fingering finger_track(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts,
                       const guitar& g, int span, const std::vector<double>& onsets)
{
    return finger_track(pitches, starts, g, span, onsets, style_prices{});
}

int arranged_program(const score_track& track, uint16_t channels)
{
    for (const score_program_change& change : track.programs)
        if ((channels >> (change.channel & 15u)) & 1u)
            return change.program & 0x7F;
    return -1;
}
