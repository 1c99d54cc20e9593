/*
 * Builds the table of every place a pitch can be played, times the columns, picks the style's
 * prices and measures a finished fingering in the same points the search uses. The measurement
 * runs once over the columns and carries two things side by side: the cheapest cost for each
 * possible hand, which gives the cost, and the single lowest-fret hand, which gives the movement
 * figures. The helpers for holds and legato index the pitches directly through the column starts,
 * so starts must be well formed before they are called; the cut-hold count and the measurement
 * clamp each column instead. No state is kept between calls.
 */
#include "arranger/fingering_board.h"

#include <algorithm>
#include <cstdlib>

#include "arranger/fingering_voicings.h"

// Looks at each pitch once per string, so a pitch gets at most one position a string and its row
// in the table cannot overflow.
fretboard board_of(const guitar& g)
{
    fretboard n;
    int top = top_fret(g);
    n.top = top < fingering_max_fret ? top : fingering_max_fret;
    // A top of -1 makes the `fret <= n.top` test below fail even for fret 0, so such a neck yields
    // no positions.
    if (n.top < -1)
        n.top = -1;
    n.strings = std::clamp(string_count(g), 1, max_string_count);
    for (int s = 0; s < n.strings; ++s)
        n.open[static_cast<size_t>(s)] = sounding_pitch(g, s + 1, 0);
    for (int p = 0; p < 256; ++p) {
        auto& count = n.count[static_cast<size_t>(p)];
        for (int s = 0; s < n.strings; ++s) {
            // Negative when the pitch lies below the open string. With an open string at 64, pitch
            // 67 gives fret 3 and pitch 60 gives -4, which is skipped.
            int fret = p - n.open[static_cast<size_t>(s)];
            if (fret >= 0 && fret <= n.top && fret_on_string(g, s + 1, fret))
                n.at[static_cast<size_t>(p)][count++] = {static_cast<uint8_t>(s), static_cast<uint8_t>(fret)};
        }
    }
    return n;
}

std::vector<double> column_onsets(const score& s, const std::vector<arranged_column>& columns)
{
    std::vector<double> onsets;
    if (s.division < 0) {
        // The header's two bytes as a signed 16-bit word: the negated
        // frames a second above, ticks a frame below; 29 frames is 29.97.
        const auto word = static_cast<uint16_t>(s.division);
        // For example 0xE728: the high byte is -25, so 25 frames a second, and the low byte is 40
        // ticks a frame, which makes a tick one millisecond.
        const int frames = -static_cast<int8_t>(word >> 8);
        const int ticks = word & 0xFF;
        if (frames <= 0 || ticks == 0)
            return onsets;
        const double tick_seconds = 1.0 / ((frames == 29 ? 29.97 : frames) * ticks);
        onsets.reserve(columns.size());
        for (const arranged_column& c : columns)
            onsets.push_back(static_cast<double>(c.tick) * tick_seconds);
        return onsets;
    }
    // Must come before the divisions by `quarter` below.
    if (s.division == 0)
        return onsets;
    const double quarter = static_cast<double>(s.division);
    onsets.reserve(columns.size());
    size_t next = 0;
    uint64_t from_tick = 0;
    double from_seconds = 0;
    // Half a second a quarter, which holds until the first usable tempo is reached.
    double seconds_per_tick = 0.5 / quarter;
    for (const arranged_column& c : columns) {
        // Columns come in onset order; a tick out of order is timed from
        // the tempo in force at the last one.
        for (; next < s.tempos.size() && s.tempos[next].tick <= c.tick; ++next) {
            const score_tempo& t = s.tempos[next];
            // The second test also keeps the unsigned subtraction below from wrapping when tempos
            // are out of order.
            if (t.microseconds_per_quarter == 0 || t.tick < from_tick)
                continue;
            // Closes the stretch under the old tempo before the new one takes over. With 480 ticks
            // a quarter and the tempo going from 500000 to 250000 at tick 480, the stretch adds
            // 0.5 s, and a column at tick 960 lands at 0.75 s. Of several tempos at one tick the
            // last wins, since the others cover no time.
            from_seconds += static_cast<double>(t.tick - from_tick) * seconds_per_tick;
            from_tick = t.tick;
            seconds_per_tick = t.microseconds_per_quarter / 1e6 / quarter;
        }
        const double at = c.tick >= from_tick ? from_seconds + static_cast<double>(c.tick - from_tick) * seconds_per_tick
                                              : from_seconds;
        onsets.push_back(at);
    }
    return onsets;
}

std::vector<uint8_t> time_steps_of(const std::vector<double>& onsets, size_t columns)
{
    // Starts every column as unhurried, which is also what the first column keeps.
    std::vector<uint8_t> steps(columns, static_cast<uint8_t>(hurried_steps));
    if (onsets.size() != columns)
        return steps;
    // An onset earlier than the one before gives a negative time, which time_step_of treats as
    // unhurried. A gap of 0.25 s becomes step 25.
    for (size_t k = 1; k < columns; ++k)
        steps[k] = static_cast<uint8_t>(time_step_of(onsets[k] - onsets[k - 1]));
    return steps;
}

style_prices style_prices_of(fingering_style style, int program)
{
    // Programs 29 and 30 counted from 0: Overdriven and Distortion Guitar.
    const bool driven = program == 29 || program == 30;
    // Only the two style prices are set here; the stretch and string count keep their defaults
    // until the caller fills them in from its guitar.
    if (style == fingering_style::position || (style == fingering_style::automatic && driven))
        return {fingering_weights::open_in_position, fingering_weights::power_off_shape_strong};
    return {};
}

fingering_figures measure_fingering(const std::vector<placement>& places, const std::vector<uint32_t>& starts,
                                    const std::vector<double>& onsets, const style_prices& prices,
                                    const std::vector<pitch_to_place>& pitches)
{
    fingering_figures figures;
    int hand = 0;
    double hand_since = 0;
    const size_t columns = starts.empty() ? 0 : starts.size() - 1;
    const std::vector<uint8_t> steps = time_steps_of(onsets, columns);
    const bool timed = onsets.size() == columns;
    const bool known = pitches.size() == places.size();
    // A priced open string is what marks position playing here, so changing that price to 0 would
    // also switch off the box for single notes.
    const bool boxed = prices.open_note > 0;
    // The cost as the search finds it: the least over the hands each
    // column may be played from (one, its lowest fret, but for a single
    // note in position, which any hand of its box may play), by hand.
    constexpr int64_t none = INT64_MAX / 4;
    std::vector<int64_t> by_hand(fingering_max_fret + 1, none), next(fingering_max_fret + 1);
    // Index 0 stands for a hand with no position yet. The first fretted column leaves it for good,
    // since every hand it writes is at least 1.
    by_hand[0] = 0;
    int64_t extra = 0;  // what does not depend on the hand
    for (size_t k = 0; k < columns; ++k) {
        column_range column = column_at(starts, k, places.size());
        voicing_shape shape;
        uint8_t sounding[max_string_count] = {};
        uint8_t strings[max_string_count] = {};
        for (uint32_t i = column.begin; i < column.end; ++i) {
            const placement& p = places[i];
            if (p.string < 1 || p.string > max_string_count)
                continue;
            if (shape.notes < max_string_count && known) {
                sounding[shape.notes] = pitches[i].sounding;
                strings[shape.notes] = static_cast<uint8_t>(p.string - 1);
                if (p.fret == 0 && pitches[i].bends != 0)
                    extra += fingering_weights::open_bend;
            }
            shape.strings |= 1u << (p.string - 1);
            ++shape.notes;
            if (p.fret == 0)
                continue;
            // `low` starts at 0, so the first fretted note has to set it regardless of comparison.
            if (shape.fretted == 0 || p.fret < shape.low)
                shape.low = p.fret;
            if (p.fret > shape.high)
                shape.high = p.fret;
            ++shape.fretted;
        }
        // The count is tested first because several notes placed on one string can push `notes`
        // past the end of the two arrays.
        shape.power_off_shape = known && shape.notes <= max_string_count && is_power_chord(sounding, shape.notes) &&
                                !on_power_shape(strings, shape.notes, prices.strings);
        if (shape.fretted > 0 && shape.high - shape.low + 1 > prices.stretch)
            ++figures.hard_stretches;
        // With no fretted note the hand stays put, so `by_hand`, `hand` and `hand_since` all carry
        // over to the next fretted column.
        if (shape.fretted == 0) {
            extra += voicing_cost(shape, prices);
            continue;
        }
        const bool single = boxed && shape.notes == 1;
        // In a box of four frets a note at fret 8 may be played from hands 5 to 8. A chord, or a
        // note under open prices, leaves just one hand, its lowest fret.
        const int first = single ? std::max(1, shape.low - box_reach) : shape.low;
        // A single note in position leaves out the height price: at fret 8 it costs 8 points
        // rather than 16.
        const int64_t own = single ? fingering_weights::fretted_note : voicing_cost(shape, prices);
        std::fill(next.begin(), next.end(), none);
        for (int to = first; to <= shape.low; ++to)
            for (int from = 0; from <= fingering_max_fret; ++from) {
                if (by_hand[static_cast<size_t>(from)] == none)
                    continue;
                // A hand without a position moves nothing, so the first fretted column pays no
                // haste either.
                const int moved = from == 0 ? 0 : std::abs(from - to);
                next[static_cast<size_t>(to)] =
                    std::min(next[static_cast<size_t>(to)], by_hand[static_cast<size_t>(from)] + shift_cost(from, to) +
                                                                haste_cost_of(moved, steps[k]) + own);
            }
        by_hand.swap(next);
        // The figures follow the lowest fret even where the cost above found a cheaper hand in the
        // box, so the two can differ for a lead line.
        if (hand != 0) {
            int moved = hand > shape.low ? hand - shape.low : shape.low - hand;
            figures.hand_movement += static_cast<uint64_t>(moved);
            if (moved > fingering_weights::long_shift_frets)
                ++figures.long_shifts;
            // Measured from the last fretted column, unlike `steps[k]`, which counts only from the
            // column just before, open or not.
            if (timed && impossible_in_time(moved, onsets[k] - hand_since))
                ++figures.impossible_shifts;
        }
        hand = shape.low;
        hand_since = timed ? onsets[k] : 0;
    }
    // When nothing was fretted, index 0 still holds 0 and the cost is `extra` alone.
    int64_t cost = *std::min_element(by_hand.begin(), by_hand.end()) + extra;
    // legato_steps and holding_columns do not clamp, so they run only on starts that fit the
    // places; otherwise just the cut holds are counted.
    if (known && !starts.empty() && starts_well_formed(starts, places.size())) {
        figures.cut_holds = count_cut_holds(places, starts, pitches);
        cost += int64_t{fingering_weights::held_cut} * static_cast<int64_t>(figures.cut_holds);
        // A legato step on two strings, where the search priced it: not
        // in a column with held notes, nor from a dropped note.
        const std::vector<uint8_t> legato = legato_steps(pitches, starts);
        const std::vector<uint8_t> holding = holding_columns(pitches, starts);
        // `legato[0]` is never set, so `k - 1` is valid wherever it is used, and both columns hold
        // exactly one note.
        for (size_t k = 0; k < legato.size(); ++k)
            if (legato[k] != 0 && (holding.empty() || holding[k] == 0) && places[starts[k - 1]].string != 0 &&
                places[starts[k]].string != places[starts[k - 1]].string)
                cost += fingering_weights::legato_split;
    } else if (known) {
        figures.cut_holds = count_cut_holds(places, starts, pitches);
        cost += int64_t{fingering_weights::held_cut} * static_cast<int64_t>(figures.cut_holds);
    }
    figures.cost = static_cast<double>(cost);
    return figures;
}

uint64_t count_cut_holds(const std::vector<placement>& places, const std::vector<uint32_t>& starts,
                         const std::vector<pitch_to_place>& pitches)
{
    uint64_t cut = 0;
    // By string, the first column after the note on it stops sounding.
    std::array<uint64_t, max_string_count> free_from{};
    const size_t columns = starts.empty() ? 0 : starts.size() - 1;
    for (size_t k = 0; k < columns; ++k) {
        const column_range column = column_at(starts, k, std::min(places.size(), pitches.size()));
        for (uint32_t i = column.begin; i < column.end; ++i) {
            const placement& p = places[i];
            if (p.string < 1 || p.string > max_string_count)
                continue;
            uint64_t& until = free_from[p.string - 1u];
            // A note at column 2 that holds for 3 more keeps its string until column 6, so a note
            // there at column 4 cuts it. Two notes on one string within a column also count, since
            // the first sets `until` to at least k + 1.
            cut += until > k;
            // The new note takes over the string, even if the one it cut would have sounded
            // longer.
            until = k + 1 + pitches[i].holds;
        }
    }
    return cut;
}

std::vector<uint8_t> holding_columns(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts)
{
    std::vector<uint8_t> holding;
    // Returning here also spares an empty `starts` the subtraction below when there are no
    // pitches.
    if (std::none_of(pitches.begin(), pitches.end(), [](const pitch_to_place& p) { return p.holds != 0; }))
        return holding;
    const size_t columns = starts.size() - 1;
    size_t held_to = 0;  // an earlier note sounds at the onsets of the columns up to this one
    for (size_t k = 0; k < columns; ++k) {
        // `held_to` begins at 0, so without `k > 0` the first column would always seem held into.
        const bool earlier = k > 0 && held_to >= k;
        bool own = false;
        for (uint32_t i = starts[k]; i < starts[k + 1]; ++i) {
            if (pitches[i].holds == 0)
                continue;
            own = true;
            // The maximum keeps a long earlier hold from being shortened by a later brief one. A
            // hold of 2 at column 1 marks columns 1, 2 and 3.
            held_to = std::max(held_to, k + pitches[i].holds);
        }
        if (own || earlier) {
            if (holding.empty())
                holding.assign(columns, 0);
            holding[k] = 1;
        }
    }
    return holding;
}

std::vector<uint8_t> legato_steps(const std::vector<pitch_to_place>& pitches, const std::vector<uint32_t>& starts)
{
    std::vector<uint8_t> steps;
    const size_t columns = starts.size() - 1;
    for (size_t k = 1; k < columns; ++k) {
        // Both columns must have exactly one pitch, so an empty column between two notes breaks
        // the pair.
        if (starts[k + 1] - starts[k] != 1 || starts[k] - starts[k - 1] != 1 || pitches[starts[k]].legato == 0)
            continue;
        if (pitches[starts[k]].sounding == pitches[starts[k - 1]].sounding)
            continue;
        if (steps.empty())
            steps.assign(columns, 0);
        steps[k] = 1;
    }
    return steps;
}

bool starts_well_formed(const std::vector<uint32_t>& starts, size_t size)
{
    if (starts.empty() || starts.front() != 0 || starts.back() != size)
        return false;
    // Comparing `k + 1` with the size avoids subtracting from it.
    for (size_t k = 0; k + 1 < starts.size(); ++k)
        if (starts[k] > starts[k + 1])
            return false;
    return true;
}

std::vector<uint32_t> ordered_starts(const std::vector<uint32_t>& starts, size_t size)
{
    std::vector<uint32_t> ordered(starts);
    uint32_t floor = 0;
    for (uint32_t& start : ordered) {
        // Raised to the floor first and capped last, so no entry exceeds `size`. With size 8, {0,
        // 5, 3, 9} becomes {0, 5, 5, 8}; the third entry now opens where the second does, leaving
        // the column between them empty.
        start = std::min<uint64_t>(std::max(start, floor), size);
        floor = start;
    }
    return ordered;
}

void drop_uncovered(std::vector<placement>& places, const std::vector<uint32_t>& starts)
{
    size_t size = places.size();
    // With no starts `first` is the whole size, so the first loop drops everything and the second
    // has nothing left.
    size_t first = starts.empty() ? size : std::min<size_t>(starts.front(), size);
    size_t last = starts.empty() ? 0 : std::min<size_t>(starts.back(), size);
    for (size_t i = 0; i < first; ++i)
        places[i] = {0, 0, drop_reason::out_of_range};
    // Starting no earlier than `first` avoids visiting a place twice. For starts {2, 5} over 7
    // places, 0, 1, 5 and 6 are dropped and 2 to 4 stay as they are.
    for (size_t i = std::max(first, last); i < size; ++i)
        places[i] = {0, 0, drop_reason::out_of_range};
}
