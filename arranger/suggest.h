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

// Whether the caller may take a guitar of the ranking.
using guitar_filter = std::function<bool(const guitar&, octave_choice)>;

// The best guitar `accept` allows among every guitar tried, those that
// sound alike included (a fixed capo may allow only the one that is not
// the simplest); false when it allows none, and then nothing is arranged.
bool best_guitar(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                 const guitar_filter& accept, suggestion& best);

// True when `a` ranks before `b` (neither before the other: a tie).
bool ranks_before(const suggestion& a, const suggestion& b);

// The tracks of `tracks` with a note on one of `channels` (bit c: channel
// c + 1), in their order: those the ranking arranges.
std::vector<size_t> tracks_to_arrange(const score& s, const std::vector<size_t>& tracks, uint16_t channels);
