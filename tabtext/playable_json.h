// The arrangement as JSON (docs/json.md): per track, per column its tick,
// bar and chord, and each note with its pitch, string, fret and fate.
#pragma once

#include "score/score.h"
#include "tabtext/playable_request.h"

void write_playable_json(const score& s, const playable_request& request, const text_sink& write);
