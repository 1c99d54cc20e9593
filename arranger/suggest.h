// Ranks guitars for a score: every tuning of tuning_names() x capo 0..7 x
// octave (sounding, written), by the arranger's own figures over the
// chosen tracks.
//
// The order, best first: fewer notes dropped; then more notes played at
// their pitch (neither folded nor merged); then fewer columns stretched
// over more than four frets; then a lower cost of the fingering (so costs
// rise down the list only among guitars equal on the rest). A tie keeps
// the order tuning, capo, octave. A tuning with the same notes as one
// listed before it (dadgad after d-modal) is tried once, under the first
// name.
//
// Tracks with nothing to arrange (no note on an arranged channel) add
// nothing to any guitar and are never arranged, so a file of thousands of
// empty tracks costs what its notes cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "arranger/arrangement.h"

struct suggestion {
    guitar instrument;            // tuning and capo
    octave_choice octave;         // sounding or written
    double cost = 0;
    uint64_t at_pitch = 0;        // notes played at their pitch
    uint64_t folded = 0;
    uint64_t dropped = 0;
    uint64_t hard_stretches = 0;
    uint64_t hand_movement = 0;
};

// The list a player chooses from, best first. Guitars that sound alike
// (the same open pitches once the capo is on, and the same octave:
// standard with no capo, half-step-down at capo 1, full-step-down at capo
// 2) are listed once, as the simplest of them: the lowest capo, then the
// tuning named first. `tracks` are 0-based indexes; `base` gives
// everything but tuning, capo and octave.
std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base);

// The first `keep` of that list, found faster: a guitar that cannot reach
// them, by what is known before its fingering, is never fingered.
std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                     size_t keep);

// The same first `keep`, the guitars bounded and fingered through `each`:
// each(count, work) must call work(0) ... work(count - 1), each once, in
// any order and on any threads, and return when all are done. The ranking
// holds no threads of its own; a program passes its pool here (quintaro's
// --jobs), and the list is the same as the form above gives.
using run_each = std::function<void(size_t count, const std::function<void(size_t)>& work)>;
std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                     size_t keep, const run_each& each);

// The ranking's tunings: those of tuning_names() with notes no earlier
// name has (dadgad is tried as d-modal), each on `base`'s neck with no
// capo. The ranking tries each at capo 0 to highest_ranked_capo.
constexpr int highest_ranked_capo = 7;
std::vector<guitar> ranked_tunings(const guitar& base);

// A guitar to try and the octave the music is read in.
struct guitar_trial {
    guitar instrument;
    octave_choice octave = octave_choice::sounding;
};

// The first `keep` of `trials` in the ranking's order, ties kept in the
// order given. Nothing is folded as sounding alike: a caller that fixes
// the capo at 2 may take full-step-down though standard sounds the same.
std::vector<suggestion> rank_trials(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                    const std::vector<guitar_trial>& trials, size_t keep);

// True when `a` ranks before `b` (neither before the other: a tie).
bool ranks_before(const suggestion& a, const suggestion& b);

// The tracks of `tracks` with a note on one of `channels` (bit c: channel
// c + 1), in their order: those the ranking arranges.
std::vector<size_t> tracks_to_arrange(const score& s, const std::vector<size_t>& tracks, uint16_t channels);
