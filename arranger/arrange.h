// Arranging one track of a score for a guitar (the arrangement's types are
// in arranger/arrangement.h): the notes moved by the transposition and the
// octave, gathered into columns, folded or dropped, fingered, their chords
// named and their bars found.
#pragma once

#include <cstddef>

#include "arranger/arrangement.h"
#include "score/score.h"

// The settings track `track` of `s` is arranged with: `settings` as they
// are, or under instrument_auto the instrument of the track's program in
// its standard tuning and its own frets, keeping the capo asked for.
arrange_settings settings_for_track(const score& s, size_t track, const arrange_settings& settings);

// Arranges one track (0-based) of `s`; never fails: a track with no notes
// gives no columns. Work and memory are linear in the track's notes.
arranged_track arrange_track(const score& s, size_t track, const arrange_settings& settings);

// The same with the file's bars already found (make_bar_grid(s), of
// arranger/bars.h), for a caller that arranges several tracks of a file.
struct bar_grid;
arranged_track arrange_track(const score& s, size_t track, const arrange_settings& settings, const bar_grid& bars);
