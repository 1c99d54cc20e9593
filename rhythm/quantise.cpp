#include "rhythm/quantise.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t never = std::numeric_limits<uint64_t>::max();

// One way to divide a beat: `parts` steps, and what reading it costs, in
// squared quarters of misplacement, the unit the fit is measured in.
struct grid_choice {
    uint32_t parts;
    double cost;
};

// The divisions of a simple beat, coarsest first: those a player means
// (down to 32nds and sixteenth triplets) and, for files already on a grid,
// the finer ones a notation program writes (64ths and 32nd triplets; a
// file whose onsets need finer ones was played, not typed). The price grows with the ink a
// reader must decode: a 32nd costs five times a 16th, and a triplet a bit
// more than the binary value of its size.
struct priced_value {
    uint32_t per_quarter;  // steps a quarter note; 3, 6, 12, 24 are triplet steps
    double cost;
    bool performed;        // offered to a performed file
};
constexpr priced_value simple_values[] = {
    {1, 0.0, true},    {2, 0.002, true},   {4, 0.006, true},   {3, 0.008, true},
    {6, 0.02, true},   {8, 0.03, true},    {12, 0.06, false},  {16, 0.08, false},
};
// A compound beat (a dotted quarter) whole, in eighths, 16ths, 32nds and
// 64ths: here `per_quarter` counts the steps of the whole beat.
constexpr priced_value compound_values[] = {
    {1, 0.0, true}, {3, 0.002, true}, {6, 0.006, true}, {12, 0.03, true}, {24, 0.08, false},
};

// The grids on which an end of a typed file is taken as written.
constexpr double plain_end_cost = 0.008;

// A step shorter than this is no value a player means, however the file
// is written: 40 ms, a 32nd at 190 a minute.
constexpr double shortest_meant_seconds = 0.040;

struct position {
    uint64_t tick;
    size_t span;
    bool onset;
};

uint64_t unit_of(uint64_t quarter, int denominator)
{
    const uint64_t whole = 4 * quarter;
    if (denominator <= 0 || whole % static_cast<uint64_t>(denominator) != 0)
        return quarter;
    return whole / static_cast<uint64_t>(denominator);
}

double seconds_per_tick(const std::vector<score_tempo>& tempos, uint64_t quarter, uint64_t tick)
{
    uint32_t us = 500000;
    for (const score_tempo& t : tempos) {
        if (t.tick > tick)
            break;
        if (t.microseconds_per_quarter > 0)
            us = t.microseconds_per_quarter;
    }
    return static_cast<double>(us) / 1e6 / static_cast<double>(quarter);
}

// The divisions of `beat` worth considering, with the step each gives.
struct offered {
    uint32_t parts;
    uint64_t step;
    double cost;
    bool triplet;
    bool performed;
};

std::vector<offered> offers(const rhythm_beat& beat, uint64_t nominal, uint64_t quarter)
{
    std::vector<offered> out;
    if (beat.compound) {
        for (const priced_value& v : compound_values)
            if (nominal % v.per_quarter == 0)
                out.push_back({v.per_quarter, nominal / v.per_quarter, v.cost, false, v.performed});
        return out;
    }
    for (const priced_value& v : simple_values) {
        // steps of a beat of `nominal` ticks at v.per_quarter a quarter
        const uint64_t scaled = nominal * v.per_quarter;
        if (scaled % quarter != 0)
            continue;
        const uint64_t parts = scaled / quarter;
        if (parts == 0 || nominal % parts != 0 || parts > 64)
            continue;
        const bool triplet = v.per_quarter % 3 == 0;
        if (triplet && parts % 3 != 0)
            continue;  // a beat shorter than a quarter holds no whole triplet
        out.push_back({static_cast<uint32_t>(parts), nominal / parts, v.cost, triplet, v.performed});
    }
    return out;
}

uint64_t snap(uint64_t tick, uint64_t start, uint64_t end, uint64_t step)
{
    const uint64_t k = (tick - start) / step;
    const uint64_t below = start + k * step;
    const uint64_t above = std::min(end, below + step);
    return tick - below <= above - tick ? below : above;
}

bool on_grid(uint64_t tick, uint64_t start, uint64_t step) { return (tick - start) % step == 0; }

}  // namespace

namespace {

struct bar_place {
    uint64_t start;
    uint64_t end;
    size_t run;
    bool usable;
};

bar_place bar_holding(const bar_grid& grid, uint64_t quarter, uint64_t tick)
{
    size_t r = 0;
    while (r + 1 < grid.runs.size() && grid.runs[r + 1].start_tick <= tick)
        ++r;
    const bool have = !grid.runs.empty();
    const uint64_t run_start = have && r > 0 ? grid.runs[r].start_tick : 0;
    const uint64_t run_end = r + 1 < grid.runs.size() ? grid.runs[r + 1].start_tick : never;
    const bool usable = have && grid.runs[r].length > 0 && grid.runs[r].numerator > 0 && grid.runs[r].denominator > 0;
    const uint64_t bar = usable ? grid.runs[r].length : 4 * quarter;
    const uint64_t bar_start = run_start + (tick - run_start) / bar * bar;
    const uint64_t bar_end = bar_start > never - bar ? run_end : std::min(run_end, bar_start + bar);
    return {bar_start, bar_end, r, usable};
}

// Two triplet beats of one bar side by side with a note held across the
// beat between them are one group: that note is one triplet value instead
// of two tied ones.
// Every onset and end strictly inside [from, to) lies a whole number of
// `step`s after `origin`.
bool on_triplet_points(const std::vector<rhythm_span>& spans, uint64_t from, uint64_t to, uint64_t origin,
                       uint64_t step)
{
    if (step == 0 || (to - origin) % step != 0)
        return false;
    auto it = std::lower_bound(spans.begin(), spans.end(), from,
                               [](const rhythm_span& s, uint64_t t) { return s.onset < t; });
    if (it != spans.begin())
        --it;
    const auto inside_off = [&](uint64_t t) { return t > from && t < to && (t - origin) % step != 0; };
    for (; it != spans.end() && it->onset < to; ++it)
        if (inside_off(it->onset) || inside_off(it->end))
            return false;
    return true;
}

std::vector<rhythm_tuplet> paired(const std::vector<rhythm_tuplet>& beats, const std::vector<rhythm_span>& spans,
                                  const bar_grid& grid, uint64_t quarter)
{
    const auto held_across = [&](uint64_t tick) {
        auto after = std::upper_bound(spans.begin(), spans.end(), tick,
                                      [](uint64_t t, const rhythm_span& s) { return t < s.onset; });
        return after != spans.begin() && std::prev(after)->onset < tick && std::prev(after)->end > tick;
    };
    // The span sounding over `tick` from before it.
    const auto across = [&](uint64_t tick) -> const rhythm_span* {
        auto after = std::upper_bound(spans.begin(), spans.end(), tick,
                                      [](uint64_t t, const rhythm_span& s) { return t < s.onset; });
        return held_across(tick) ? &*std::prev(after) : nullptr;
    };
    std::vector<rhythm_tuplet> out;
    for (size_t i = 0; i < beats.size(); ++i) {
        const rhythm_tuplet& a = beats[i];
        if (i + 1 < beats.size()) {
            const rhythm_tuplet& b = beats[i + 1];
            const bar_place bar = bar_holding(grid, quarter, a.start);
            if (b.start == a.start + a.length && b.length == a.length && b.parts == a.parts &&
                a.start >= bar.start && b.start + b.length <= bar.end && held_across(b.start)) {
                out.push_back({a.start, 2 * a.length, 2 * a.parts});
                ++i;
                continue;
            }
        }
        // A note from a triplet beat held over into a plain beat, ending
        // there, in which nothing else starts or ends off the triplet
        // points: the two beats are one group too, and the note a triplet
        // value (a half in a quarter triplet) instead of a triplet tied to
        // a quarter.
        const bar_place bar = bar_holding(grid, quarter, a.start);
        const uint64_t next = a.start + a.length;
        const bool next_plain = i + 1 >= beats.size() || beats[i + 1].start >= next + a.length;
        const rhythm_span* out_of = across(next);
        if (a.parts == 3 && next_plain && next + a.length <= bar.end && out_of != nullptr &&
            out_of->end <= next + a.length && on_triplet_points(spans, next, next + a.length, a.start, a.length / 3)) {
            out.push_back({a.start, 2 * a.length, 2 * a.parts});
            continue;
        }
        // And one held into a triplet beat from the plain beat before it.
        // A note held over both beats, or from further back, is left as
        // it was: its pieces are a plain value and a triplet either way.
        const bool before_plain = a.start >= bar.start + a.length &&
                                  (out.empty() || out.back().start + out.back().length <= a.start - a.length);
        const rhythm_span* into = across(a.start);
        if (a.parts == 3 && before_plain && into != nullptr && into->onset >= a.start - a.length &&
            on_triplet_points(spans, a.start - a.length, a.start, a.start - a.length, a.length / 3)) {
            out.push_back({a.start - a.length, 2 * a.length, 2 * a.parts});
            continue;
        }
        out.push_back(a);
    }
    return out;
}

// A length one value draws, binary (32nd to breve, plain or dotted) or a
// triplet of one.
bool plain_length(uint64_t length, uint64_t quarter)
{
    const auto binary = [&](uint64_t ticks_x3) {
        // ticks_x3 = 3 x length: compare against 3 x each value
        for (int k = -3; k <= 3; ++k) {
            const uint64_t base3 = k >= 0 ? 3 * quarter << k : (3 * quarter) >> -k;
            if (k < 0 && ((3 * quarter) & ((uint64_t{1} << -k) - 1)) != 0)
                continue;
            if (ticks_x3 == base3 || 2 * ticks_x3 == 3 * base3)
                return true;
        }
        return false;
    };
    if (length > (uint64_t{1} << 58) / 3)
        return false;
    return binary(3 * length) || (length % 2 == 0 && binary(9 * length / 2));
}

}  // namespace

rhythm_beat beat_at(const bar_grid& grid, uint64_t quarter, uint64_t tick)
{
    if (quarter == 0)
        quarter = 96;
    const bar_place place = bar_holding(grid, quarter, tick);
    const size_t r = place.run;
    const uint64_t bar_start = place.start;
    const uint64_t bar_end = place.end;
    uint64_t beat = quarter;
    bool compound = false;
    if (place.usable) {
        const int numerator = grid.runs[r].numerator;
        const int denominator = grid.runs[r].denominator;
        const uint64_t unit = unit_of(quarter, denominator);
        compound = denominator >= 8 && numerator % 3 == 0 && numerator > 3 && unit % 2 == 0;
        beat = compound ? 3 * unit : unit;
    }
    const uint64_t start = bar_start + (tick - bar_start) / beat * beat;
    return {start, std::min(beat, bar_end - start), compound};
}

namespace {

// How far a voice played (or converted) a constant few ticks off the beat
// lies from where it is meant: most of its onsets share one distance from
// the 16th grid of their beats. Fitted as they are, every onset leans the same way, and a
// line of straight 16ths 20 ticks late at 192 a quarter fits the
// sixteenth-triplet grid better than its own. The ticks to add to every
// position (negative: earlier), or 0. A voice in triplets or with dotted
// values spreads over several distances and is left alone; so is one
// that a shift would move before tick 0.
int64_t common_offset(const std::vector<rhythm_span>& spans, const bar_grid& grid, uint64_t quarter)
{
    constexpr size_t fewest = 16;  // fewer onsets say nothing of a habit
    if (quarter % 4 != 0 || spans.size() < fewest)
        return 0;
    const uint64_t sixteenth = quarter / 4;
    std::vector<uint64_t> residues;
    residues.reserve(spans.size());
    for (const rhythm_span& sp : spans)
        residues.push_back((sp.onset - beat_at(grid, quarter, sp.onset).start) % sixteenth);
    std::sort(residues.begin(), residues.end());
    uint64_t best = 0;
    size_t best_count = 0;
    for (size_t i = 0; i < residues.size();) {
        size_t j = i;
        while (j < residues.size() && residues[j] == residues[i])
            ++j;
        if (j - i > best_count) {
            best = residues[i];
            best_count = j - i;
        }
        i = j;
    }
    // Three in four onsets at one distance, and not on the grid itself.
    if (best == 0 || 4 * best_count < 3 * spans.size())
        return 0;
    if (2 * best <= sixteenth)
        return spans.front().onset >= best ? -static_cast<int64_t>(best) : 0;
    const uint64_t forward = sixteenth - best;
    return spans.back().end <= std::numeric_limits<uint64_t>::max() - forward ? static_cast<int64_t>(forward) : 0;
}

rhythm_result quantise_in_place(const rhythm_request& request);

}  // namespace

rhythm_result quantise_rhythm(const rhythm_request& request)
{
    const int64_t offset = common_offset(request.spans, request.grid, request.quarter == 0 ? 96 : request.quarter);
    if (offset == 0)
        return quantise_in_place(request);
    rhythm_request moved = request;
    for (rhythm_span& sp : moved.spans) {
        sp.onset = static_cast<uint64_t>(static_cast<int64_t>(sp.onset) + offset);
        sp.end = static_cast<uint64_t>(static_cast<int64_t>(sp.end) + offset);
    }
    return quantise_in_place(moved);
}

namespace {

rhythm_result quantise_in_place(const rhythm_request& request)
{
    const uint64_t quarter = request.quarter == 0 ? 96 : request.quarter;
    rhythm_result out;
    const std::vector<rhythm_span>& in = request.spans;
    out.spans = in;
    if (in.empty())
        return out;

    std::vector<position> positions;
    positions.reserve(2 * in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        positions.push_back({in[i].onset, i, true});
        positions.push_back({in[i].end, i, false});
    }
    // An end belongs to the beat it closes: the beat of its last tick.
    const auto home = [&](const position& p) { return beat_at(request.grid, quarter, p.onset ? p.tick : p.tick - 1); };
    std::stable_sort(positions.begin(), positions.end(), [&](const position& a, const position& b) {
        const uint64_t ha = a.onset ? a.tick : a.tick - 1;
        const uint64_t hb = b.onset ? b.tick : b.tick - 1;
        return ha < hb;
    });

    struct group {
        rhythm_beat beat;
        uint64_t nominal;
        size_t first;
        size_t last;  // one past
    };
    std::vector<group> groups;
    for (size_t i = 0; i < positions.size();) {
        const rhythm_beat b = home(positions[i]);
        size_t j = i + 1;
        while (j < positions.size()) {
            const position& p = positions[j];
            const uint64_t h = p.onset ? p.tick : p.tick - 1;
            if (h >= b.start + b.length)
                break;
            ++j;
        }
        // The nominal beat: a beat the bar line cuts short keeps the
        // grid of a whole one.
        const rhythm_beat whole = beat_at(request.grid, quarter, b.start);
        uint64_t nominal = whole.length;
        {
            size_t r = 0;
            while (r + 1 < request.grid.runs.size() && request.grid.runs[r + 1].start_tick <= b.start)
                ++r;
            if (!request.grid.runs.empty() && request.grid.runs[r].length > 0 && request.grid.runs[r].denominator > 0) {
                const uint64_t unit = unit_of(quarter, request.grid.runs[r].denominator);
                nominal = b.compound ? 3 * unit : unit;
            } else {
                nominal = quarter;
            }
        }
        groups.push_back({b, nominal, i, j});
        i = j;
    }

    // Typed: every group's onsets lie on one of its grids exactly.
    bool typed = true;
    std::vector<std::vector<offered>> offered_of(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        offered_of[g] = offers(groups[g].beat, groups[g].nominal, quarter);
        if (!typed)
            continue;
        bool fits = false;
        for (const offered& o : offered_of[g]) {
            bool all = true;
            for (size_t k = groups[g].first; k < groups[g].last && all; ++k)
                if (positions[k].onset)
                    all = on_grid(positions[k].tick, groups[g].beat.start, o.step);
            if (all) {
                fits = true;
                break;
            }
        }
        typed = fits;
    }
    out.typed = typed;

    std::vector<uint64_t> onset(in.size()), end(in.size());
    std::vector<bool> end_fixed(in.size(), false);
    struct beat_step {
        uint64_t start;
        uint64_t length;
        uint64_t step;
    };
    std::vector<beat_step> beat_steps;  // each group's beat and the step of its grid
    uint64_t last_onset = 0;
    bool any_onset = false;
    for (size_t g = 0; g < groups.size(); ++g) {
        const group& gr = groups[g];
        const uint64_t start = gr.beat.start;
        const uint64_t stop = start + gr.beat.length;
        const double per_tick = seconds_per_tick(request.tempos, quarter, start);
        // Positions that must stay where they are: in a typed file, its
        // onsets and the ends on a grid of eighths, 16ths or eighth
        // triplets. An end between (a note let go a little early, as
        // sequencers shorten every note) is snapped like a played one.
        const auto fixed = [&](const position& p) {
            if (!typed)
                return false;
            if (p.onset)
                return true;
            for (const offered& o : offered_of[g])
                if (o.cost <= plain_end_cost && on_grid(p.tick, start, o.step))
                    return true;
            return false;
        };
        const offered* best = nullptr;
        double best_cost = 0;
        const offered* finest = nullptr;
        for (const offered& o : offered_of[g]) {
            if (!typed && (!o.performed || static_cast<double>(o.step) * per_tick < shortest_meant_seconds) &&
                o.parts > 1)
                continue;
            if (o.triplet && gr.beat.length != gr.nominal)
                continue;  // a beat the bar line cuts short holds no whole tuplet
            if (finest == nullptr || o.step < finest->step)
                finest = &o;
            double cost = o.cost;
            bool valid = true;
            uint64_t previous = last_onset;
            bool have_previous = any_onset;
            for (size_t k = gr.first; k < gr.last && valid; ++k) {
                const position& p = positions[k];
                if (fixed(p)) {
                    valid = on_grid(p.tick, start, o.step);
                    if (p.onset) {
                        previous = p.tick;
                        have_previous = true;
                    }
                    continue;
                }
                const uint64_t s = snap(p.tick, start, stop, o.step);
                const double d = (static_cast<double>(s) - static_cast<double>(p.tick)) / static_cast<double>(quarter);
                cost += (p.onset ? 1.0 : 0.3) * d * d;
                if (p.onset) {
                    // Two onsets on one point would merge two notes.
                    if (have_previous && s <= previous)
                        valid = false;
                    previous = s;
                    have_previous = true;
                }
            }
            if (valid && (best == nullptr || cost < best_cost)) {
                best = &o;
                best_cost = cost;
            }
        }
        // No grid keeps the onsets apart: the finest, and the later of two
        // onsets on one point goes a step on. None at all (a beat no value
        // divides): every tick is its own step.
        const offered* chosen = best != nullptr ? best : finest;
        const uint64_t step = chosen != nullptr ? chosen->step : 1;
        beat_steps.push_back({start, gr.beat.length, step});
        if (chosen != nullptr && chosen->triplet && !gr.beat.compound && gr.beat.length == gr.nominal)
            out.tuplets.push_back({start, gr.beat.length, chosen->parts});
        for (size_t k = gr.first; k < gr.last; ++k) {
            const position& p = positions[k];
            uint64_t s = fixed(p) || chosen == nullptr ? p.tick : snap(p.tick, start, stop, step);
            if (p.onset) {
                if (any_onset && s <= last_onset)  // the next point of this grid after it
                    s = last_onset < start ? start : start + ((last_onset - start) / step + 1) * step;
                onset[p.span] = s;
                last_onset = s;
                any_onset = true;
            } else {
                end[p.span] = s;
                end_fixed[p.span] = fixed(p);
            }
        }
    }

    // The step of the grid at `tick`: its beat's, or a 16th in a beat that
    // holds nothing and so has no grid of its own (never a tuplet).
    const auto step_for = [&](uint64_t tick) {
        auto found = std::upper_bound(beat_steps.begin(), beat_steps.end(), tick,
                                      [](uint64_t t, const beat_step& b) { return t < b.start; });
        if (found != beat_steps.begin() && tick - std::prev(found)->start < std::prev(found)->length)
            return std::prev(found)->step;
        return quarter % 4 == 0 ? quarter / 4 : uint64_t{1};
    };
    for (size_t i = 0; i < in.size(); ++i) {
        const bool has_next = i + 1 < in.size();
        uint64_t e = end[i];
        if (has_next && in[i].end >= in[i + 1].onset)
            e = onset[i + 1];  // held into the next note: legato stays legato
        if (e <= onset[i]) {
            // An onset snapped onto the next beat takes that beat's step.
            const uint64_t step = step_for(onset[i]);
            e = onset[i] > never - step ? never : onset[i] + step;
        }
        if (has_next)
            e = std::min(e, onset[i + 1]);
        // What the note draws in its last bar: a note over a bar line is
        // tied there in any case, and only its piece in the bar it ends in
        // can be one value or two.
        const auto tail_plain = [&](uint64_t until) {
            const uint64_t bar = bar_holding(request.grid, quarter, until - 1).start;
            return plain_length(until - std::max(onset[i], bar), quarter);
        };
        if (!end_fixed[i] && !tail_plain(e)) {
            // A step shorter or longer, where that makes one value of the
            // note instead of two tied: the rest after it is easier read
            // than the tie.
            const uint64_t step = step_for(e - 1);
            // Growing past a beat line only onto a grid of the same step.
            const bool may_grow = (!has_next || (in[i].end < in[i + 1].onset && e + step <= onset[i + 1])) &&
                                  step_for(e) == step;
            if (may_grow && e <= never - step && tail_plain(e + step))
                e += step;
            else if (e - onset[i] > step && tail_plain(e - step))
                e -= step;
        }
        out.spans[i] = {onset[i], e};
    }
    out.tuplets = paired(out.tuplets, out.spans, request.grid, quarter);
    return out;
}

}  // namespace
