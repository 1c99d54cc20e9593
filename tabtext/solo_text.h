// The lines a solo part (arranger/solo.h) adds to the playable text, which
// the writer and the check share: the header line naming the tracks in the
// place of a track's line, and the voices line under the report.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "arranger/solo.h"

// "Solo: tracks 2, 3 as one guitar (the melody from track 2)".
std::string solo_header_line(const solo_part& part);

// The 0-based tracks a solo header line names, the melody's first; false
// when `line` is no such line.
bool parse_solo_header(std::string_view line, std::vector<size_t>& tracks);

// "Voices: track 2: 120 melody, 30 inner; track 3: 60 bass, 10 inner; 12 notes thinned"
// (voices without notes are not named).
std::string solo_voices_line(const solo_part& part);
