#include "arranger/suggest.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "arranger/column_fates.h"
#include "arranger/columns.h"

namespace {

using candidate = guitar_trial;

// With threads, guitars are pursued a group at a time, a track of each
// being a piece of work of its own: a group small enough that the best
// kept improves often, so that later groups are given up sooner.
constexpr size_t candidates_a_group = 16;
// The pieces handed out at once: about four times a large machine's
// cores, so that a slow piece is made up for by others (measured faster
// than 16 or 32 on 15 cores), while a guitar given up on an early track
// has had few of its later tracks fingered for nothing. Few guitars left
// in a group go on by several tracks at once.
constexpr size_t pieces_a_round = 64;
// Each guitar's bound of each track is kept from the bounding for its
// fingering, where it is a third of the ranking's work, up to this many
// tracks (beyond, 16 bytes a guitar and track would outgrow the score of
// a file of thousands of tiny tracks, and the bounds are made again).
constexpr size_t most_tracks_bounds_kept = 4096;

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
    if (a.instrument.strings != b.instrument.strings)
        return false;
    for (size_t i = 0; i < static_cast<size_t>(a.instrument.strings); ++i)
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

// One track of one guitar, fingered: its figures and its bound.
struct track_figures {
    suggestion figures;
    track_bounds bound;
};

// The guitars of `trials` (best bound first) fingered with a track of a
// guitar as the piece of work, handed to `each`. A group's guitars go on
// round by round, each by some tracks, and one is given up once its
// tracks so far, with the bounds of the rest, are out of reach of the
// best kept; those fingered whole are kept. The figures of a guitar add
// up its tracks in their order, as one thread would (the cost is a sum of
// floating-point numbers), and a guitar is given up at the same track as
// it would be there, so its figures and its fate do not depend on which
// of its tracks were fingered at once. The first group is the `keep` best
// bounds alone, every track of them at once: until `keep` are known,
// nothing can be given up.
template <typename trial_type, typename reach, typename keeper, typename finger_one, typename start_of>
void pursue_side_by_side(const std::vector<trial_type>& trials, size_t tracks, size_t keep, const run_each& each,
                         const reach& out_of_reach, const keeper& keep_best, const finger_one& finger,
                         const start_of& start)
{
    struct pursuit {
        const trial_type* trial;
        ranked so_far;
        track_bounds rest;
        size_t next = 0;  // the next track to finger
        bool given_up = false;
    };
    struct piece {
        size_t pursuit;
        size_t track;
    };
    for (size_t first = 0; first < trials.size();) {
        const bool first_group = first == 0;
        const size_t group = first_group ? keep : candidates_a_group;
        size_t end = first;
        while (end < trials.size() && end - first < group && !out_of_reach(trials[end].bound))
            ++end;
        if (end == first)
            break;
        std::vector<pursuit> pursuits;
        for (size_t k = first; k < end; ++k)
            pursuits.push_back({&trials[k], start(trials[k]), trials[k].bound});
        for (;;) {
            std::vector<size_t> going;
            for (size_t k = 0; k < pursuits.size(); ++k)
                if (!pursuits[k].given_up && pursuits[k].next < tracks)
                    going.push_back(k);
            if (going.empty())
                break;
            const size_t ahead = first_group ? tracks : std::max<size_t>(1, pieces_a_round / going.size());
            std::vector<piece> pieces;
            for (size_t k : going)
                for (size_t i = pursuits[k].next; i < tracks && i < pursuits[k].next + ahead; ++i)
                    pieces.push_back({k, i});
            std::vector<track_figures> made(pieces.size());
            each(pieces.size(), [&](size_t j) { made[j] = finger(*pursuits[pieces[j].pursuit].trial, pieces[j].track); });
            // A guitar's pieces lie together, in its tracks' order.
            for (size_t j = 0; j < pieces.size(); ++j) {
                pursuit& p = pursuits[pieces[j].pursuit];
                if (p.given_up)
                    continue;
                const track_figures& f = made[j];
                suggestion& sum = p.so_far.figures;
                sum.cost += f.figures.cost;
                sum.at_pitch += f.figures.at_pitch;
                sum.folded += f.figures.folded;
                sum.dropped += f.figures.dropped;
                sum.hard_stretches += f.figures.hard_stretches;
                sum.hand_movement += f.figures.hand_movement;
                p.rest.dropped_at_least -= f.bound.dropped_at_least;
                p.rest.at_pitch_at_most -= f.bound.at_pitch_at_most;
                ++p.next;
                p.given_up = out_of_reach({sum.dropped + p.rest.dropped_at_least, sum.at_pitch + p.rest.at_pitch_at_most});
            }
        }
        // Any order of keeping gives the same first `keep`: ties are
        // broken by the list's order.
        for (const pursuit& p : pursuits)
            if (!p.given_up)
                keep_best(p.so_far);
        first = end;
    }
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
        std::vector<track_bounds> tracks;  // by track, when kept
    };
    const bool keep_track_bounds = busy.size() > 1 && busy.size() <= most_tracks_bounds_kept;
    std::vector<trial> trials(list.size());
    const auto bound_of = [&](size_t i) {
        trial t{i, {}, {}};
        if (!busy.empty()) {
            const arrange_settings settings = settings_of(list[i]);
            const neck_map neck = make_neck(settings.instrument);
            if (keep_track_bounds)
                t.tracks.reserve(busy.size());
            for (size_t track : busy) {
                const track_bounds b = bound_track(s, track, settings, neck);
                t.bound.dropped_at_least += b.dropped_at_least;
                t.bound.at_pitch_at_most += b.at_pitch_at_most;
                if (keep_track_bounds)
                    t.tracks.push_back(b);
            }
        }
        trials[i] = std::move(t);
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
            const track_bounds b = busy.size() == 1    ? t.bound
                                   : keep_track_bounds ? t.tracks[i]
                                                       : bound_track(s, busy[i], settings, neck);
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
    if (each == nullptr) {
        for (const trial& t : trials) {
            if (out_of_reach(t.bound))
                break;
            ranked r;
            if (finger(t, r))
                keep_best(r);
        }
    } else {
        pursue_side_by_side(trials, busy.size(), keep, *each, out_of_reach, keep_best, [&](const trial& t, size_t i) {
            const candidate& c = list[t.order];
            const arrange_settings settings = settings_of(c);
            const neck_map neck = make_neck(settings.instrument);
            track_figures f;
            f.bound = busy.size() == 1    ? t.bound
                      : keep_track_bounds ? t.tracks[i]
                                          : bound_track(s, busy[i], settings, neck);
            prepared_track p = prepare_track(s, busy[i], settings, neck);
            const arranged_track a = finish_track(p, finger_prepared(p, settings), bars, settings);
            f.figures.cost = a.cost;
            f.figures.at_pitch = a.counts.played;
            f.figures.folded = a.counts.folded;
            f.figures.dropped = a.counts.dropped;
            f.figures.hard_stretches = a.hard_stretches;
            f.figures.hand_movement = a.hand_movement;
            return f;
        }, [&](const trial& t) { return ranked{{list[t.order].instrument, list[t.order].octave}, t.order}; });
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
    for (const std::string& name : tuning_names(base.instrument)) {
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
    // A later field is looked at only when the ones before it are equal, which gives the
    // consistent order that upper_bound relies on.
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
