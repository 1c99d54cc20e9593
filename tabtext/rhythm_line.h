// The text tab's rhythm line (--rhythm): above each written column the
// value notation gives it, in letters, so that a reader has the rhythm
// without reading notation. The values are those the MusicXML writes
// (rhythm/column_rhythm.h); the tab itself keeps the file's ticks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arranger/arrangement.h"
#include "arranger/bars.h"
#include "score/score.h"

// Per column of the track (arranged_track::columns), its token: w h q e s
// t x for whole to 64th (anything shorter is x too), "." for each dot, "3"
// for a triplet value, "~" when the note goes on tied (a length no single
// value draws, or one over a bar line); "" for a column with nothing
// written.
std::vector<std::string> rhythm_tokens(const score& s, const arranged_track& t, const bar_grid& grid);

// Whether `token` is one rhythm_tokens makes: what --check accepts on the
// rhythm line.
bool is_rhythm_token(std::string_view token);
