// --solo TRACKS: "all", or track numbers such as 2,3 whose first is the
// melody's. The option table checks the words; the request reads them
// against the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "arranger/arrangement.h"
#include "console/arranged_output.h"
#include "score/score.h"

// Why `text` is no --solo value; none when it is one.
std::optional<std::string> solo_option_refusal(const std::string& text);

// The 0-based tracks of `text` for this score (the melody's first), or why
// the file has no such solo: a track past its count, or "all" in a file
// without a track of notes.
std::optional<std::string> solo_tracks_of(const std::string& text, const score& s, const arrange_settings& settings,
                                          std::vector<size_t>& tracks);

// write_arranged for a command line with --solo: the text (and its
// check), JSON, MusicXML (one part, of the notes the solo keeps) or the
// ranking of --suggest for that one track.
arranged_outcome write_solo_arranged(const console_options& o, const std::string& name, const score_reading& reading,
                                     const text_sink& write);
