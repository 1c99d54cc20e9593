// A second namer of chords, written apart from the arranger's on purpose,
// so that the corpus report can say how often the two agree. It matches
// the set of pitch classes against a table of chord shapes on every root
// and settles an ambiguous set by plain rules: the reading whose root is
// the bass wins; otherwise the shape listed first. Names are spelled with
// sharps (C C# D ... B); a bass other than the root is written after a
// slash ("G/B").
#pragma once

#include <string>
#include <vector>

// `sounding`: MIDI pitches in any order, repeats allowed; the lowest is the
// bass. "" when the pitches make no chord of the table.
std::string reference_chord_name(const std::vector<int>& sounding);
