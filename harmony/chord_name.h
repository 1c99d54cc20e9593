// The name of the chord that sounding pitches make, as guitarists write it:
// root and quality from the pitch classes, the bass as a slash when it is
// not the root ("C", "Am7", "G/B", "F#m7b5", "D5").
//
// Roots and basses are spelled with sharps (C C# D D# E F F# G G# A A# B)
// or flats (C Db D Eb E F Gb G Ab A Bb B), as the caller asks: the key of
// the music decides (harmony/key.h), and the bass of a slash chord takes
// the same accidentals as its root.
//
// Qualities, from the root (the number in brackets is the interval in
// semitones of each tone above the root):
//   ""  (4 7)        m  (3 7)          5  (7)            sus4 (5 7)
//   sus2 (2 7)       dim (3 6)         aug (4 8)
//   7  (4 7 10)      m7 (3 7 10)       maj7 (4 7 11)     m7b5 (3 6 10)
//   dim7 (3 6 9)     6  (4 7 9)        m6 (3 7 9)        add9 (2 4 7)
//   m(add9) (2 3 7)  7sus4 (5 7 10)    9  (2 4 7 10)     m9 (2 3 7 10)
//   maj9 (2 4 7 11)  m(maj7) (3 7 11)  7#5 (4 8 10)      7b9 (1 4 7 10)
//   7#9 (3 4 7 10)   6/9 (2 4 7 9)     7b5 (4 6 10)      7sus2 (2 7 10)
//   add11 (4 5 7)    11 (2 5 7 10)     m11 (2 3 5 7 10)  13 (4 7 9 10)
//   maj7#11 (4 6 7 11)
// and the shell voicings without a fifth, named as the full chord:
//   7 (4 10)  m7 (3 10)  maj7 (4 11)  9 (2 4 10)  m9 (2 3 10)  maj9 (2 4 11)
//   13 (4 9 10).
// "11" is the chord guitarists play as one: the ninth and eleventh over a
// dominant seventh without its third (C D F G Bb, also heard as C9sus4).
// The set of pitch classes must be exactly one of these (octave doublings
// and order do not matter); anything else has no name.
//
// When one set reads as several chords (A C E G is Am7 and C6; C D G is
// Csus2 and Gsus4; C D F G Bb is C11 and Bb6/9), the reading whose root is
// the bass wins; when none has the bass as root, the simplest quality wins,
// in the order of the list above (so A C E G over E is "Am7/E", C D G over
// D is "Gsus4/D", C D# F# A# over F# is "Cm7b5/F#", C D F G Bb over D is
// "Bb6/9/D"); between two roots of one quality (7b5 reads the same a
// tritone up: C E F# A# is C7b5 and F#7b5) the one the bass lies fewer
// semitones above ("C7b5/E"). The choice never depends on the key or the
// accidentals: transposing the pitches transposes the name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harmony/note_names.h"

// `pitches`: MIDI pitches as they sound, in any order, repeats allowed; the
// lowest is the bass. "" when they make no chord this knows (no pitches, a
// single pitch class, two that are not a fifth apart, or a set that no
// quality fits). Any int is taken, its pitch class counted modulo 12.
std::string chord_name(const std::vector<int>& pitches, accidentals spelling = accidentals::sharps);

// The same from the set of pitch classes (bit k set for pitch class k, C = 0;
// bits above 11 are ignored) and the bass's pitch class (taken modulo 12).
// "" as well when the bass is not in the set. For callers that keep the
// set of a column as they go, without a vector of its pitches.
std::string chord_name_of_classes(uint16_t pitch_classes, int bass_class,
                                  accidentals spelling = accidentals::sharps);
