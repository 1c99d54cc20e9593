/*
 * Expands what the request leaves free into a list of trials, one for each combination of tuning,
 * capo and octave, and returns the one rank_trials puts first. A request with tuning and capo both
 * fixed skips the list.
 */
#include "arranger/guitar_choice.h"

#include "arranger/suggest.h"

namespace {

std::vector<int> capos_allowed(const guitar_request& wanted)
{
    const guitar& given = wanted.settings.instrument;
    if (!wanted.capo_auto)
        return {given.capo};
    // Capo 0 goes in before the fret test, so even a neck of under 12 frets yields a candidate.
    // With 13 frets capo 1 leaves 12 and is added, capo 2 would leave 11 and ends the loop.
    std::vector<int> capos = {0};
    for (int capo = 1; capo <= highest_ranked_capo && given.frets - capo >= least_frets_above_capo; ++capo)
        capos.push_back(capo);
    return capos;
}

std::vector<guitar_trial> guitars_allowed(const guitar_request& wanted)
{
    const arrange_settings& given = wanted.settings;
    const std::vector<guitar> tunings =
        wanted.tuning_auto ? ranked_tunings(given.instrument) : std::vector<guitar>{given.instrument};
    const std::vector<octave_choice> octaves = given.octave == octave_choice::automatic
        ? std::vector<octave_choice>{octave_choice::sounding, octave_choice::written}
        : std::vector<octave_choice>{given.octave};
    const std::vector<int> capos = capos_allowed(wanted);
    std::vector<guitar_trial> trials;
    trials.reserve(tunings.size() * capos.size() * octaves.size());
    // The nesting sets the order that settles ties: tuning varies slowest, octave fastest.
    // Reordering these loops could change which of two equal guitars is chosen.
    for (guitar g : tunings) {
        for (int capo : capos) {
            g.capo = capo;
            for (octave_choice octave : octaves)
                trials.push_back({g, octave});
        }
    }
    return trials;
}

}  // namespace

guitar_choice choose_guitar(const score& s, const std::vector<size_t>& tracks, const guitar_request& wanted)
{
    const arrange_settings& given = wanted.settings;
    if (!wanted.tuning_auto && !wanted.capo_auto)
        return {given.instrument, given.octave};
    const std::vector<guitar_trial> trials = guitars_allowed(wanted);
    // The list always holds a guitar (a tuning, capo 0 or the one given,
    // an octave), and the ranking keeps the first it tries.
    const std::vector<suggestion> best = rank_trials(s, tracks, given, trials, 1);
    if (best.empty())
        return {trials.front().instrument, trials.front().octave};
    return {best.front().instrument, best.front().octave};
}
