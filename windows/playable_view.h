// What the view shows under Arrange > Playable fingering: the arranger's
// text of the loaded file, one track or all, cut to the view's limit. No
// window-system calls here: values in, text out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "score/score.h"
#include "tabtext/playable_request.h"
#include "windows/user_config.h"

constexpr int all_tracks = -1;

// The request for the view: the choice's tuning, capo, octave and
// fingering, width 80, CR LF line ends as the view keeps them (or the
// ones given), and the one track (0-based) or all of them.
constexpr char view_line_end[] = "\r\n";
playable_request view_request(const arranger_choice& choice, const std::string& file_name, int track,
                              size_t track_count, const char* line_end = view_line_end);

struct view_text {
    std::string text;
    bool truncated = false;  // the writer gave more than the limit
};

// The first `limit` characters of the writer's text (a CR on the last
// place keeps its LF); the rest is counted out, never held.
view_text playable_view_text(const score& s, const playable_request& request, size_t limit);

// Whether the track has a note on a channel the arranger takes.
bool has_arranged_notes(const score_track& track, uint16_t channels);

// The whole file; false with a message (no final full stop) otherwise.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
