// The arrangement as a MusicXML score with a tablature staff per track.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/score.h"
#include "writer/playable_request.h"

// Returns "" on success, else what went wrong (no final full stop), as
// write_musicxml_parts says; request.budget bounds the document. Lines end
// in LF whatever request.text.line_end says.
std::string write_musicxml(const score& s, const playable_request& request, const text_sink& write);

// The same for a score of one track (a --solo part) split into the voices
// `voices` gives each of its notes, in its order: 1 the melody (stems up),
// 2 the bass and inner notes (stems down).
std::string write_musicxml(const score& s, const playable_request& request, const std::vector<uint8_t>& voices,
                           const text_sink& write);
