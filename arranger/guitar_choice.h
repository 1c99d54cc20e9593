// The guitar a score is arranged for when the player leaves the tuning,
// the capo or both to the program: the one rule that quintaro's
// `--tuning auto` and `--capo auto` follow, and with them the web page,
// which runs quintaro itself.
//
// What is fixed stays as given and only the rest is chosen. The guitars
// allowed are
//   tunings: automatic, the ranking's tunings (ranked_tunings); fixed, the
//            one given, under the name it was given by (six notes of the
//            player's own included: they are ranked like the rest);
//   capos:   automatic, 0 to highest_ranked_capo that leave at least
//            least_frets_above_capo frets above them (capo 0 always);
//            fixed, the one given, above 7 too;
//   octaves: automatic, sounding and written; fixed, the one given.
// The choice is the first of them in the ranking's order (suggest.h:
// fewer drops, more notes at pitch, fewer hard stretches, a lower cost;
// ties in the order tuning, capo, sounding before written). Guitars that
// sound alike are all allowed, so a fixed capo never loses a tuning to
// its twin at another capo.
//
// With neither the tuning nor the capo automatic nothing is ranked and the
// guitar is the one given, its octave as given: an automatic octave is
// then left to the arranger, which decides it track by track
// (arrange.h). Once a guitar is chosen, an automatic octave is chosen with
// it, one for every track, since the figures that chose the guitar were
// those of that octave.
//
// Values in, a value out; the score and the tracks stay the caller's.
#pragma once

#include <cstddef>
#include <vector>

#include "arranger/arrangement.h"

// Frets that must stay above an automatic capo, so that every pitch class
// has a fret on every string and a chord shape fits.
constexpr int least_frets_above_capo = 12;

struct guitar_request {
    arrange_settings settings;  // the guitar given (tuning, capo, frets), the octave and how to arrange
    bool tuning_auto = false;   // the tuning of settings.instrument is the program's to choose
    bool capo_auto = false;     // and so is its capo
};

struct guitar_choice {
    guitar instrument;                                // tuning, capo and frets to arrange for
    octave_choice octave = octave_choice::automatic;  // automatic only when nothing was chosen
};

// `tracks`: 0-based indexes of the tracks to arrange (those past the end
// and those with nothing to arrange count for nothing).
guitar_choice choose_guitar(const score& s, const std::vector<size_t>& tracks, const guitar_request& wanted);
