// The register a track is played in: by how many whole octaves the
// arranger moves a track before it folds single notes onto the neck.
// Internal to the arranger (prepare_track and bound_track ask it).
//
// A MIDI file sounds at its own pitch, so under --octave auto:
//  - a track on a guitar program (General MIDI 25-32) is never moved: it
//    is already what a guitar plays, and its notes off the neck fold;
//  - a track whose notes off the neck where they sound are at most 1 % of
//    its notes stays there (those notes fold one by one), whatever its
//    program: a move of a part that fits is heard by everyone who knows
//    the tune, and buys only comfort;
//  - a track on a bass program (33-40) that does not fit goes up an octave
//    when that puts at least as many notes on the neck, as a bass line on
//    a guitar is played: its home is then +1, else 0;
//  - from home, a track moves by the k in -2..+2 that puts the most notes
//    on the neck, but only when k puts more than 1 % of the track's notes
//    more on it than home does (of equal counts the k nearest home wins,
//    down first).
// --octave sounding is 0 and --octave written -1 for every track.
// On a bass (--instrument bass, bass-5, bass-6 or auto's choice) a bass
// program is what the instrument plays, as a guitar program is on a
// guitar: it is never moved.
//
// Within a column a fold never puts the bass above the melody: that rule
// is the column's (columns.cpp), since one track-wide move keeps every
// column's order as it is.
#pragma once

#include <array>
#include <cstdint>

#include "arranger/neck.h"
#include "score/score.h"

enum class register_family : uint8_t {
    other,   // no program, or one neither guitar nor bass
    guitar,  // General MIDI 25-32 (programs 24..31 counted from 0)
    bass,    // General MIDI 33-40 (programs 32..39 counted from 0)
};

// The family of the track's first program change on an arranged channel
// (bit c of `channels`: channel c + 1).
register_family track_register_family(const score_track& track, uint16_t channels);

// `family` as instrument `g` takes it: a bass program on a bass counts as
// the instrument's own, like a guitar program on a guitar.
register_family family_on(const guitar& g, register_family family);

// The track's octave shift, + up, from `keys[key]`, the track's notes on
// each key, moved first by `transpose` (within +-127).
int choose_register(octave_choice choice, register_family family, const std::array<uint64_t, 256>& keys,
                    int transpose, const neck_map& neck);
