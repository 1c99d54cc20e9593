// The arrangement as JSON (docs/json.md): per track, per column its tick,
// bar and chord, and each note with its pitch, string, fret and fate.
//
// One document per score, written through the sink in pieces of about
// 64 KiB, one track arranged at a time, so a file of millions of notes never
// needs its whole text (or all its arrangements) in memory. Returns "" when
// the whole document went to the sink; else why it stopped short (past
// request.budget.text_bytes, or the sink said no), no final full stop.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "arranger/arrangement.h"
#include "score/score.h"
#include "writer/playable_request.h"

std::string write_playable_json(const score& s, const playable_request& request, const text_sink& write);

// The same document from arrangements the caller makes: `arrange(i)` is
// asked once for each requested track i (0-based), in order, until the
// document stops short.
using track_arranger = std::function<arranged_track(size_t track)>;
std::string write_playable_json(const score& s, const playable_request& request, const track_arranger& arrange,
                                const text_sink& write);

// `text` as a JSON string with its quotes. Valid UTF-8 stays as it is; a
// byte that is not part of a valid sequence is read as Latin-1 (0xE9 gives
// "é"), so any bytes give valid UTF-8. Quote, backslash and the control
// characters (below 0x20, and 0x7F) are escaped.
std::string json_string(std::string_view text);
