// The arrangement as a MusicXML score with a tablature staff per track.
#pragma once

#include <string>

#include "score/score.h"
#include "writer/playable_request.h"

// Returns "" on success, else what went wrong (no final full stop), as
// write_musicxml_parts says; request.budget bounds the document. Lines end
// in LF whatever request.text.line_end says.
std::string write_musicxml(const score& s, const playable_request& request, const text_sink& write);
