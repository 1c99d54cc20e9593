/*
 * Arranges the chosen tracks on each candidate guitar and keeps the results in a list sorted best
 * first. candidates lists the guitars, the four-argument rank_guitars scores each one and inserts
 * it by ranks_before, and the three-argument form calls it with a limit no list reaches. Once the
 * list is full, a guitar whose bound, summed over the tracks, cannot beat the last entry is
 * skipped before its fingering. The order of candidates matters, since both ties and the skip
 * favour the guitar tried first.
 */
#include "arranger/suggest.h"

#include <algorithm>
#include <limits>

#include "arranger/columns.h"

namespace {

constexpr int highest_capo = 7;

// Every guitar to try, in the order ties keep.
std::vector<std::pair<guitar, octave_choice>> candidates(const guitar& base)
{
    std::vector<std::pair<guitar, octave_choice>> list;
    std::vector<std::array<uint8_t, guitar_string_count>> seen;
    for (const std::string& name : tuning_names()) {
        guitar g = base;
        std::string ignored;
        parse_tuning(name, g, ignored);
        if (std::find(seen.begin(), seen.end(), g.open) != seen.end())
            continue;
        seen.push_back(g.open);
        for (int capo = 0; capo <= highest_capo; ++capo) {
            g.capo = capo;
            list.emplace_back(g, octave_choice::sounding);
            list.emplace_back(g, octave_choice::written);
        }
    }
    return list;
}

}  // namespace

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

std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base)
{
    return rank_guitars(s, tracks, base, std::numeric_limits<size_t>::max());
}

std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                     size_t keep)
{
    std::vector<suggestion> best;
    if (keep == 0)
        return best;
    const bar_grid bars = make_bar_grid(s);
    for (const auto& [g, octave] : candidates(base.instrument)) {
        arrange_settings settings = base;
        settings.instrument = g;
        settings.octave = octave;
        const neck_map neck = make_neck(g);
        if (best.size() >= keep) {
            // The most this guitar can reach: drops it cannot avoid, and
            // every other note played at its pitch. Not better than the
            // last kept (a tie goes to the one tried first): no need to
            // finger it.
            suggestion bound{g, octave};
            for (size_t track : tracks) {
                const track_bounds b = bound_track(s, track, settings, neck);
                bound.dropped += b.dropped_at_least;
                bound.at_pitch += b.at_pitch_at_most;
            }
            const suggestion& last = best.back();
            // Stretches and cost have no bound, so a guitar equal on both figures must still be
            // fingered. With a last entry of 3 dropped and 90 at pitch, a bound of 3 and 89 is
            // skipped, while 3 and 90 goes on.
            if (bound.dropped != last.dropped ? bound.dropped > last.dropped : bound.at_pitch < last.at_pitch)
                continue;
        }
        suggestion candidate{g, octave};
        for (size_t track : tracks) {
            prepared_track p = prepare_track(s, track, settings, neck);
            const arranged_track t = finish_track(p, finger_prepared(p, settings), bars, settings);
            candidate.cost += t.cost;
            candidate.at_pitch += t.counts.played;
            candidate.folded += t.counts.folded;
            candidate.dropped += t.counts.dropped;
            candidate.hard_stretches += t.hard_stretches;
            candidate.hand_movement += t.hand_movement;
        }
        // upper_bound finds the place behind equal entries, so the guitar tried earlier stays
        // ahead on a tie. The list is one too long until the pop.
        best.insert(std::upper_bound(best.begin(), best.end(), candidate, ranks_before), candidate);
        if (best.size() > keep)
            best.pop_back();
    }
    return best;
}
