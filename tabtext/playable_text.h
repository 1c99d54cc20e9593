// The text of the playable fingering: per track a header (file, track,
// tuning, capo, tempo, octave), the tab in six lines headed by the string
// names (high string on top) with bar lines, chord names above, an
// optional marks line, wrapped at the width; then the track's report of
// what became of every note.
#pragma once

#include <string>

#include "score/score.h"
#include "writer/playable_request.h"

// Returns "" when the whole text went to the sink; else why it stopped
// short (past request.budget.text_bytes, or the sink said no), no final
// full stop.
std::string write_playable_text(const score& s, const playable_request& request, const text_sink& write);

// One track's text from an arrangement already made; returns as above.
std::string write_track_text(const score& s, const playable_request& request, const arranged_track& track,
                             const text_sink& write);
