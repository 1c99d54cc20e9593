// What the view shows under Arrange > Playable fingering: the arranger's
// text of the loaded file, one track or all, cut to the view's limit. No
// window-system calls here: values in, text out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "score/score.h"
#include "writer/playable_request.h"
#include "windows/user_config.h"

constexpr int all_tracks = -1;

// The width of the playable text: as many characters as the view shows
// on a line (`columns`, from visible_columns), at most 80 as quintaro
// writes by default and at least the writer's 20; 80 when the view cannot
// tell. Lines wider than the view would hide their ends.
constexpr int view_width_most = 80;
constexpr int view_width_least = 20;
int view_width(int columns);

// The request for the view: the choice's tuning, capo, octave and
// fingering, the width, CR LF line ends as the view keeps them (or the
// ones given), and the one track (0-based) or all of them.
constexpr char view_line_end[] = "\r\n";
playable_request view_request(const arranger_choice& choice, const std::string& file_name, int track,
                              size_t track_count, const char* line_end = view_line_end,
                              int width = view_width_most);

struct view_text {
    std::string text;
    bool truncated = false;  // the writer gave more than the limit
};

// The first `limit` characters of the writer's text (a CR on the last
// place keeps its LF); the writer is stopped at the first byte past them,
// so a long file costs what the view shows.
view_text playable_view_text(const score& s, const playable_request& request, size_t limit);

// Whether the track has a note on a channel the arranger takes.
bool has_arranged_notes(const score_track& track, uint16_t channels);

// The score of a regular file, read a chunk at a time (a padded file
// costs what its events cost); false with a message (no final full stop)
// when the file cannot be opened or read. A file that is no MIDI file is
// read, as `reading` tells.
bool read_score_file(const std::string& path, score_reading& reading, std::string& error);
