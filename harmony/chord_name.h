// The name of the chord that sounding pitches make, as guitarists write it:
// root and quality from the pitch classes, the bass as a slash when it is
// not the root ("C", "Am7", "G/B", "F#m7b5", "D5").
#pragma once

#include <string>
#include <vector>

// `pitches`: MIDI pitches as they sound, in any order, repeats allowed.
// "" when they make no chord this knows (fewer than two pitch classes, or a
// set that no quality fits).
std::string chord_name(const std::vector<int>& pitches);
