// The --list text: one line per track of a score, in aligned columns:
//
//     1  Melody        Acoustic Guitar (nylon)  ch 1      120 notes  E3-A5
//     2  Drums         Drums                    ch 10      64 notes  B1-A#3
//
// The track's number (1-based), its name, the instrument of its first
// program change by its General MIDI name ("Drums" for a track on channel
// 10 alone), its channels (1-based), how many notes it sounds and its
// lowest and highest note as the playable text, its tuning and its JSON
// name them (MIDI 60 is C4); "-" where there is nothing to show.
#pragma once

#include <string>
#include <vector>

struct score;

// Every track when `tracks` is empty, else only those 1-based numbers.
std::string track_listing(const score& value, const std::vector<int>& tracks, const char* line_end);
