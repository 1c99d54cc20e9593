// The key of a passage, for spelling chord names: a key signature when the
// file gives one, else an estimate from how long each pitch class sounds.
//
// The estimate is Krumhansl and Kessler's: the durations of the twelve
// pitch classes are correlated with the profile of each of the 24 major and
// minor keys (how well each degree of the scale was heard to fit the key),
// and the key of the highest correlation wins; a tie goes to the earlier
// tonic from C, major before minor. A passage with no notes, or one in
// which every class sounds equally long, is C major.
#pragma once

#include <array>

#include "harmony/note_names.h"

struct musical_key {
    int tonic = 0;  // pitch class, C = 0
    bool minor = false;
    bool operator==(const musical_key&) const = default;
};

// `durations`: how long each pitch class sounds (any unit; negative and
// non-finite values count as 0).
musical_key estimate_key(const std::array<double, 12>& durations);

// The key signature of a key: -5 (Db major, Bb minor) to +6 (F# major,
// D# minor); 0 for C major and A minor.
int fifths_of(const musical_key& key);

// Flats in keys of flats (fifths < 0: F, Bb, Eb, Ab, Db and their
// minors), sharps otherwise, C major and A minor included: a passage in C
// names its borrowed chords as it always did (A#, not Bb).
constexpr accidentals accidentals_of(int fifths) { return fifths < 0 ? accidentals::flats : accidentals::sharps; }
