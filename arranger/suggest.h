// Ranks guitars for a score: every tuning of tuning_names() x capo 0..7 x
// octave (sounding, written), by the arranger's own figures over the
// chosen tracks.
//
// The order, best first: fewer notes dropped; then more notes played at
// their pitch (neither folded nor merged); then fewer columns stretched
// over more than four frets; then a lower cost of the fingering. A tuning
// with the same notes as one listed before it (dadgad after d-modal) is
// ranked once, under the first name.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Best first; ties keep the order tuning, capo, octave. `tracks` are 0-based
// indexes; `base` gives everything but tuning, capo and octave.
std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base);

// The first `keep` of that ranking, found faster: a guitar that cannot
// reach them, by what is known before its fingering, is never fingered.
std::vector<suggestion> rank_guitars(const score& s, const std::vector<size_t>& tracks, const arrange_settings& base,
                                     size_t keep);

// True when `a` ranks before `b` (neither before the other: a tie).
bool ranks_before(const suggestion& a, const suggestion& b);
