// Reads back the text write_playable_text wrote (the text, not the
// arranger's data) and proves it against the score: every printed fret
// sounds its note through the tuning and capo the header names, no string
// holds two notes in a column, and every input note is accounted for.
#pragma once

#include <string>
#include <string_view>

#include "score/score.h"
#include "writer/playable_request.h"

struct text_check_result {
    bool ok = true;
    std::string mismatch;   // the first one found: where (track, line, column) and what
    uint64_t notes_checked = 0;
};

text_check_result check_playable_text(std::string_view text, const score& s, const playable_request& request);
