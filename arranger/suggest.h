// Ranks guitars for a score: every tuning of tuning_names() x capo 0..7 x
// octave (sounding, written), by the arranger's own figures over the
// chosen tracks.
#pragma once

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
