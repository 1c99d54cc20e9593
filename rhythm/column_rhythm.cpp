/*
 * Turns an arranged track into the chord spans of two voices that notation can draw. Held notes
 * are marked first, since that marking decides which voice's spans raw_chords collects from the
 * columns; each voice is then snapped by quantise_rhythm on its own, so one voice's onsets never
 * cut or shift the other's. Bar ends come from the meter runs in the grid, with 4/4 standing in
 * where a run has no usable meter. Ticks are unsigned 64-bit throughout, so sums saturate or are
 * checked before they can wrap.
 */
#include "rhythm/column_rhythm.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr uint64_t saturating_add(uint64_t a, uint64_t b)
{
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

}  // namespace

uint64_t bar_end_at(const bar_grid& grid, uint64_t quarter, uint64_t tick)
{
    // Keeps the 4/4 fallback length above zero, as it is a divisor below.
    if (quarter == 0)
        quarter = 96;
    constexpr uint64_t never = std::numeric_limits<uint64_t>::max();
    size_t r = 0;
    while (r + 1 < grid.runs.size() && grid.runs[r + 1].start_tick <= tick)
        ++r;
    // The first run is taken to begin at tick 0 whatever its own start says, so `tick - start`
    // cannot wrap for a tick before it.
    const uint64_t start = grid.runs.empty() || r == 0 ? 0 : grid.runs[r].start_tick;
    const uint64_t run_end = r + 1 < grid.runs.size() ? grid.runs[r + 1].start_tick : never;
    const bool usable = !grid.runs.empty() && grid.runs[r].length > 0 && grid.runs[r].denominator > 0 &&
                        grid.runs[r].numerator > 0;
    const uint64_t length = usable ? grid.runs[r].length : 4 * quarter;
    // Counts the bars up to and including the one holding `tick`, so a tick on a bar line gets the
    // end of the bar it opens: with bars of 384, tick 383 gives 384 and tick 384 gives 768.
    const uint64_t bars = (tick - start) / length + 1;
    if (bars > (never - start) / length)
        return run_end;
    // A new meter closes the bar early when it starts before that bar is full.
    return std::min(run_end, start + bars * length);
}

bar_grid notation_grid(const bar_grid& grid, uint64_t quarter)
{
    bar_grid out = grid;
    const uint64_t sliver = std::max<uint64_t>(quarter / 8, 1);
    for (size_t r = 1; r < out.runs.size(); ++r) {
        const bar_grid::run& before = out.runs[r - 1];
        bar_grid::run& run = out.runs[r];
        if (before.length == 0 || run.start_tick <= before.start_tick)
            continue;
        // `before` may itself have been moved by an earlier pass, so the distance is measured from
        // the bar lines as already corrected. With a quarter of 96 the limit is 12 ticks: after
        // bars of 384, a meter at 385 goes back to 384, one at 400 stays.
        const uint64_t past = (run.start_tick - before.start_tick) % before.length;
        if (past == 0 || past > sliver)
            continue;
        run.start_tick -= past;
        // A meter a tick into the file: the meter before (the 4/4 a file
        // starts in) has no bar left.
        if (run.start_tick == before.start_tick) {
            run.first_bar = before.first_bar;
            out.runs.erase(out.runs.begin() + static_cast<std::ptrdiff_t>(r - 1));
            // The moved run now sits at r - 1, so stepping back makes the next pass compare the
            // run after it with it.
            --r;
        }
    }
    return out;
}

uint64_t notation_quarter(const score& s)
{
    if (s.division > 0)
        return static_cast<uint64_t>(s.division);
    if (s.division < 0) {
        // The header's 16 bits: minus the frames a second in the high byte,
        // ticks a frame in the low one.
        const unsigned bits = static_cast<unsigned>(s.division) & 0xFFFF;
        // For example, the bits 0xE728 hold -25 and 40: 25 frames of 40 ticks, 1000 ticks a
        // second.
        const int frames = -static_cast<int>(static_cast<int8_t>(bits >> 8));
        const int ticks_per_frame = static_cast<int>(bits & 0xFF);
        if (frames > 0 && ticks_per_frame > 0)
            return static_cast<uint64_t>(frames) * static_cast<uint64_t>(ticks_per_frame);
    }
    return 96;
}

bool written_note(const arranged_note& n)
{
    return (n.fate == note_fate::played || n.fate == note_fate::folded) && n.string >= 1 &&
           n.string <= max_string_count;
}

std::vector<bool> held_notes(const score& s, const arranged_track& t)
{
    std::vector<bool> held(t.notes.size(), false);
    if (t.index >= s.tracks.size())
        return held;
    const uint64_t quarter = notation_quarter(s);
    const std::vector<score_note>& notes = s.tracks[t.index].notes;
    // The next column with a written note after each column.
    uint64_t next = std::numeric_limits<uint64_t>::max();
    // Walking backwards means `next` is already known at each column; columns without a written
    // note leave it unchanged.
    for (size_t c = t.columns.size(); c-- > 0;) {
        const arranged_column& col = t.columns[c];
        const size_t last = std::min<size_t>(t.notes.size(), size_t{col.first} + col.count);
        bool any = false;
        for (size_t k = col.first; k < last; ++k) {
            const arranged_note& n = t.notes[k];
            if (!written_note(n))
                continue;
            any = true;
            if (next == std::numeric_limits<uint64_t>::max() || next <= col.tick || n.source >= notes.size() ||
                notes[n.source].duration == 0)
                continue;
            const uint64_t end = saturating_add(std::max(col.tick, notes[n.source].onset), notes[n.source].duration);
            // With a quarter of 96 and columns at 0 and 96, a note of 192 ticks is held (192 >=
            // 144 and 96 >= 96), one of 191 is not. Halving the length instead of doubling the gap
            // avoids overflow.
            held[k] = end >= saturating_add(next, quarter / 2) && (end - col.tick) / 2 >= next - col.tick;
        }
        if (any)
            next = col.tick;
    }
    return held;
}

std::vector<chord_span> raw_chords(const score& s, const arranged_track& t, const bar_grid& grid,
                                   const std::vector<bool>& held, bool second)
{
    const uint64_t quarter = notation_quarter(s);
    const std::vector<score_note>& notes = s.tracks[t.index].notes;
    std::vector<chord_span> out;
    for (uint32_t c = 0; c < t.columns.size(); ++c) {
        const arranged_column& col = t.columns[c];
        bool any = false;
        uint64_t end = std::numeric_limits<uint64_t>::max();
        const size_t last = std::min<size_t>(t.notes.size(), size_t{col.first} + col.count);
        for (size_t k = col.first; k < last; ++k) {
            const arranged_note& n = t.notes[k];
            // Notes beyond the end of `held` count as the first voice.
            if (!written_note(n) || (k < held.size() && held[k]) != second)
                continue;
            any = true;
            if (n.source < notes.size() && notes[n.source].duration > 0)
                end = std::min(end, saturating_add(std::max(col.tick, notes[n.source].onset), notes[n.source].duration));
            else
                end = std::min(end, bar_end_at(grid, quarter, col.tick));
        }
        // A column with nothing in this voice adds no span, so it does not cut short the chord
        // sounding before it.
        if (!any)
            continue;
        chord_span span{col.tick, end, c};
        if (!out.empty()) {
            chord_span& before = out.back();
            if (span.start <= before.start)  // columns come in tick order; never let two share a tick
                span.start = before.start + 1;
            // Within a voice a chord stops where the next one starts, so spans never overlap.
            before.end = std::min(before.end, span.start);
        }
        // A start pushed on by a tick can reach the span's end; every span keeps at least one
        // tick.
        span.end = std::max(span.end, span.start + 1);
        out.push_back(span);
    }
    return out;
}

namespace {

voice_rhythm notated(const score& s, std::vector<chord_span> chords, const bar_grid& grid)
{
    rhythm_request request;
    request.spans.reserve(chords.size());
    for (const chord_span& c : chords)
        request.spans.push_back({c.start, c.end});
    request.grid = grid;
    request.quarter = notation_quarter(s);
    // Tempos scale ticks only when the division counts ticks a quarter; SMPTE ticks are fixed in
    // time.
    if (s.division > 0)
        request.tempos = s.tempos;
    rhythm_result r = quantise_rhythm(request);
    // The result's spans match the request's by index, so each chord takes its snapped times and
    // keeps its column.
    for (size_t i = 0; i < chords.size(); ++i) {
        chords[i].start = r.spans[i].onset;
        chords[i].end = r.spans[i].end;
    }
    return {std::move(chords), std::move(r.tuplets)};
}

}  // namespace

track_rhythm notated_rhythm(const score& s, const arranged_track& t, const bar_grid& grid,
                            const std::vector<uint8_t>* voices)
{
    track_rhythm out;
    if (voices != nullptr) {
        out.held.assign(t.notes.size(), false);
        // A note whose source lies outside `voices` falls to the first voice.
        for (size_t k = 0; k < t.notes.size(); ++k)
            out.held[k] = t.notes[k].source < voices->size() && (*voices)[t.notes[k].source] == 2;
    } else {
        out.held = held_notes(s, t);
    }
    out.first = notated(s, raw_chords(s, t, grid, out.held, false), grid);
    // A held note is written to the bar line at most: past it a reader
    // takes the next bar's harmony, and the tie would cost more ink than
    // the ringing tells.
    std::vector<chord_span> held = raw_chords(s, t, grid, out.held, true);
    const uint64_t quarter = notation_quarter(s);
    // Done before snapping, so the quantiser fits the shortened end. The bar's end is always past
    // the start, so no span becomes empty.
    for (chord_span& c : held)
        c.end = std::min(c.end, bar_end_at(grid, quarter, c.start));
    out.second = notated(s, std::move(held), grid);
    return out;
}
