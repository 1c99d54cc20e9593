#include "arranger/suggest.h"

#include <algorithm>
#include <limits>

#include "arranger/column_fates.h"
#include "arranger/columns.h"

namespace {

using candidate = guitar_trial;

// Guitars fingered side by side when the caller gives threads: enough to
// keep a machine's cores busy, few enough that guitars a smaller batch
// would have given up early cost little.
constexpr size_t candidates_a_batch = 16;

// Every guitar to try, in the order ties keep.
std::vector<candidate> all_candidates(const guitar& base)
{
    std::vector<candidate> list;
    for (guitar g : ranked_tunings(base)) {
        for (int capo = 0; capo <= highest_ranked_capo; ++capo) {
            g.capo = capo;
            list.push_back({g, octave_choice::sounding});
            list.push_back({g, octave_choice::written});
        }
    }
    return list;
}

bool sound_alike(const candidate& a, const candidate& b)
{
    if (a.octave != b.octave)
        return false;
    for (size_t i = 0; i < guitar_string_count; ++i)
        if (a.instrument.open[i] + a.instrument.capo != b.instrument.open[i] + b.instrument.capo)
            return false;
    return true;
}

// One guitar of each sound: the lowest capo, and of one capo the tuning
// named first (the list runs tuning by tuning, so that is the earlier one).
std::vector<candidate> distinct_sounds(const std::vector<candidate>& list)
{
    std::vector<candidate> kept;
    for (size_t i = 0; i < list.size(); ++i) {
        bool simplest = true;
        for (size_t j = 0; j < list.size() && simplest; ++j)
            if (j != i && sound_alike(list[i], list[j]) &&
                (list[j].instrument.capo < list[i].instrument.capo ||
                 (list[j].instrument.capo == list[i].instrument.capo && j < i)))
                simplest = false;
        if (simplest)
            kept.push_back(list[i]);
    }
    return kept;
}

struct ranked {
    suggestion figures;
    size_t order;  // in the candidates' list, which breaks ties
};

bool ranked_before(const ranked& a, const ranked& b)
{
    if (ranks_before(a.figures, b.figures))
        return true;
    if (ranks_before(b.figures, a.figures))
        return false;
    return a.order < b.order;
}

// The first `keep` of `list` in the ranking's order, ties broken by the
// list's order. Each guitar is first bounded by one pass over its notes
// (the drops it cannot avoid, the most it can play at pitch); they are
// fingered from the best bound down, and once a bound cannot beat the last
// of `keep` fingered, neither can any after it. A guitar being fingered is
// given up as soon as its tracks so far, with the bounds of the others,
// cannot beat that last one.
std::vector<suggestion> best_of(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                const std::vector<candidate>& list, size_t keep, const run_each* each)
{
    std::vector<suggestion> result;
    if (keep == 0 || list.empty())
        return result;
    const std::vector<size_t> busy = tracks_to_arrange(s, tracks, base.channels);
    const auto settings_of = [&](const candidate& c) {
        arrange_settings settings = base;
        settings.instrument = c.instrument;
        settings.octave = c.octave;
        return settings;
    };

    struct trial {
        size_t order;
        track_bounds bound;
    };
    std::vector<trial> trials(list.size());
    const auto bound_of = [&](size_t i) {
        trial t{i, {}};
        if (!busy.empty()) {
            const arrange_settings settings = settings_of(list[i]);
            const neck_map neck = make_neck(settings.instrument);
            for (size_t track : busy) {
                const track_bounds b = bound_track(s, track, settings, neck);
                t.bound.dropped_at_least += b.dropped_at_least;
                t.bound.at_pitch_at_most += b.at_pitch_at_most;
            }
        }
        trials[i] = t;
    };
    if (each != nullptr)
        (*each)(list.size(), bound_of);
    else
        for (size_t i = 0; i < list.size(); ++i)
            bound_of(i);
    std::stable_sort(trials.begin(), trials.end(), [](const trial& a, const trial& b) {
        if (a.bound.dropped_at_least != b.bound.dropped_at_least)
            return a.bound.dropped_at_least < b.bound.dropped_at_least;
        return a.bound.at_pitch_at_most > b.bound.at_pitch_at_most;
    });

    std::vector<ranked> best;
    // Worse than the last kept by drops or notes at pitch whatever the
    // fingering does; a bound equal to it may still win on stretches or cost.
    const auto out_of_reach = [&](const track_bounds& bound) {
        if (best.size() < keep)
            return false;
        const suggestion& last = best.back().figures;
        return bound.dropped_at_least != last.dropped ? bound.dropped_at_least > last.dropped
                                                      : bound.at_pitch_at_most < last.at_pitch;
    };
    const bar_grid bars = busy.empty() ? bar_grid{} : make_bar_grid(s);
    // Fingers one guitar; false when it was given up as out of reach of
    // `best` as it stands.
    const auto finger = [&](const trial& t, ranked& r) {
        const candidate& c = list[t.order];
        const arrange_settings settings = settings_of(c);
        const neck_map neck = make_neck(settings.instrument);
        r = ranked{{c.instrument, c.octave}, t.order};
        // The tracks not yet fingered count by their bounds: once the
        // fingered ones have dropped too many, the rest cannot save it.
        track_bounds rest = t.bound;
        bool reachable = true;
        for (size_t i = 0; i < busy.size() && reachable; ++i) {
            const track_bounds b = busy.size() == 1 ? t.bound : bound_track(s, busy[i], settings, neck);
            prepared_track p = prepare_track(s, busy[i], settings, neck);
            const arranged_track a = finish_track(p, finger_prepared(p, settings), bars, settings);
            r.figures.cost += a.cost;
            r.figures.at_pitch += a.counts.played;
            r.figures.folded += a.counts.folded;
            r.figures.dropped += a.counts.dropped;
            r.figures.hard_stretches += a.hard_stretches;
            r.figures.hand_movement += a.hand_movement;
            rest.dropped_at_least -= b.dropped_at_least;
            rest.at_pitch_at_most -= b.at_pitch_at_most;
            reachable =
                !out_of_reach({r.figures.dropped + rest.dropped_at_least, r.figures.at_pitch + rest.at_pitch_at_most});
        }
        return reachable;
    };
    const auto keep_best = [&](const ranked& r) {
        best.insert(std::upper_bound(best.begin(), best.end(), r, ranked_before), r);
        if (best.size() > keep)
            best.pop_back();
    };
    // The guitars are taken a batch at a time, every guitar of a batch
    // fingered against the best as it stood before the batch. A guitar
    // that one at a time would have been given up is fingered whole and
    // then falls out in the merge, so the ranking is the same: the first
    // `keep` in the order of the figures, ties by the list's order, which
    // no order of insertion changes.
    const size_t batch = each != nullptr ? candidates_a_batch : 1;
    std::vector<ranked> made(batch);
    std::vector<char> reached(batch);
    for (size_t first = 0; first < trials.size();) {
        size_t end = first;
        while (end < trials.size() && end - first < batch && !out_of_reach(trials[end].bound))
            ++end;
        if (end == first)
            break;
        const auto finger_one = [&](size_t k) { reached[k] = finger(trials[first + k], made[k]); };
        if (each != nullptr)
            (*each)(end - first, finger_one);
        else
            finger_one(0);
        for (size_t k = 0; k < end - first; ++k)
            if (reached[k])
                keep_best(made[k]);
        first = end;
    }
    result.reserve(best.size());
    for (const ranked& r : best)
        result.push_back(r.figures);
    return result;
}

}  // namespace

std::vector<guitar> ranked_tunings(const guitar& base)
{
    std::vector<guitar> tunings;
    for (const std::string& name : tuning_names()) {
        guitar g = base;
        g.capo = 0;
        std::string ignored;
        parse_tuning(name, g, ignored);
        if (std::none_of(tunings.begin(), tunings.end(), [&g](const guitar& t) { return t.open == g.open; }))
            tunings.push_back(g);
    }
    return tunings;
}

bool ranks_before(const suggestion& a, const suggestion& b)
{
    if (a.dropped != b.dropped)
        return a.dropped < b.dropped;
    if (a.at_pitch != b.at_pitch)
        return a.at_pitch > b.at_pitch;
    if (a.hard_stretches != b.hard_stretches)
        return a.hard_stretches < b.hard_stretches;
    return a.cost < b.cost;
}

std::vector<size_t> tracks_to_arrange(const score& s, const std::vector<size_t>& tracks, uint16_t channels)
{
    std::vector<size_t> busy;
    for (size_t track : tracks) {
        if (track >= s.tracks.size())
            continue;
        const std::vector<score_note>& notes = s.tracks[track].notes;
        if (std::any_of(notes.begin(), notes.end(),
                        [channels](const score_note& n) { return (channels >> (n.channel & 15u)) & 1u; }))
            busy.push_back(track);
    }
    return busy;
}

std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base)
{
    return rank_guitars(s, tracks, base, std::numeric_limits<size_t>::max());
}

std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                     size_t keep)
{
    return best_of(s, tracks, base, distinct_sounds(all_candidates(base.instrument)), keep, nullptr);
}

std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                     size_t keep, const run_each& each)
{
    return best_of(s, tracks, base, distinct_sounds(all_candidates(base.instrument)), keep, &each);
}

std::vector<suggestion> rank_trials(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                    const std::vector<guitar_trial>& trials, size_t keep)
{
    return best_of(s, tracks, base, trials, keep, nullptr);
}
