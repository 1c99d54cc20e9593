// What a front end asks of the playable writers (text, JSON, MusicXML):
// the arranger's settings, the tracks, and how the text is laid out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "arranger/arrangement.h"

struct text_settings {
    int width = 80;               // characters a tab line, at least 20
    bool marks = false;           // a line under the tab showing folds and drops
    bool chord_diagrams = false;  // a diagram of every chord named, after each track's tab
    std::string line_end = "\n";
};

struct playable_request {
    arrange_settings arrange;
    text_settings text;
    std::vector<bool> tracks;     // empty: every track; otherwise tracks[i] says whether track i (0-based) is written
    std::string file_name;        // as the header shows it
};

// Where a writer puts its bytes, piece by piece; large outputs never need
// to be held whole.
using text_sink = std::function<void(std::string_view)>;

inline bool track_requested(const playable_request& r, size_t track)
{
    return r.tracks.empty() || (track < r.tracks.size() && r.tracks[track]);
}
