// A second namer of chords, written apart from the arranger's on purpose,
// so that the corpus report can say how often the two agree. It matches
// the set of pitch classes against a table of chord shapes on every root
// and settles an ambiguous set by plain rules: the reading whose root is
// the bass wins; otherwise the shape listed first, and of one shape on two
// roots (7b5) the root the bass lies fewer semitones above. Names are
// spelled with sharps (C C# D ... B) or flats (C Db D ... B), root and bass
// alike; a bass other than the root is written after a slash ("G/B").
//
// Which of the two comes from reference_spelling, written apart too: the
// key signature in force when it has flats or sharps, otherwise the key
// the track's note durations correlate with best (Krumhansl and Kessler's
// ratings), flats when that key's signature has them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/score.h"

// `sounding`: MIDI pitches in any order, repeats allowed; the lowest is the
// bass. "" when the pitches make no chord of the table.
std::string reference_chord_name(const std::vector<int>& sounding, bool flats = false);

// The accidentals of a track's chord names, its notes on `channels` (bit c
// for channel c + 1) transposed by `transpose` semitones; key signatures
// count only under a transposition of whole octaves.
class reference_spelling {
public:
    reference_spelling(const score& s, size_t track, uint16_t channels, int transpose);
    bool flats_at(uint64_t tick) const;

private:
    std::vector<score_key> keys_;
    bool estimated_flats_ = false;
};
