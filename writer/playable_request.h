// What a front end asks of the playable writers (text, JSON, MusicXML and
// any later format): the arranger's settings, the tracks, how the text is
// laid out and how much a writer may make of one file. Every writer takes
// a request and a text_sink and returns "" or why its output stops short.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "arranger/arrangement.h"
#include "writer/output_budget.h"
#include "writer/text_sink.h"

struct text_settings {
    int width = 80;               // characters a tab line, at least 20
    bool marks = false;           // a line under the tab showing folds and drops
    bool rhythm = false;          // a line over the tab with each column's note value (tabtext/rhythm_line.h)
    bool chord_diagrams = false;  // a diagram of every chord named, after each track's tab
    std::string line_end = "\n";
};

struct playable_request {
    arrange_settings arrange;
    text_settings text;
    std::vector<bool> tracks;     // empty: every track; otherwise tracks[i] says whether track i (0-based) is written
    std::vector<size_t> solo;     // not empty: these tracks (0-based, the melody's first) as one guitar part (arranger/solo.h)
    std::string file_name;        // as the header shows it
    output_budget budget;
};

inline bool track_requested(const playable_request& r, size_t track)
{
    return r.tracks.empty() || (track < r.tracks.size() && r.tracks[track]);
}
