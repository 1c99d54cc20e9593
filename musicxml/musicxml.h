// The arrangement as a MusicXML score with a tablature staff per track.
#pragma once

#include "score/score.h"
#include "tabtext/playable_request.h"

// Returns "" on success, else what went wrong (no final full stop).
std::string write_musicxml(const score& s, const playable_request& request, const text_sink& write);
