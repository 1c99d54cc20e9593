// The MusicXML writer over tracks already arranged: what write_musicxml
// calls once the arranger has done its work, and what the tests call with
// arrangements made by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "arranger/arrangement.h"
#include "arranger/bars.h"
#include "score/score.h"
#include "writer/playable_request.h"

struct musicxml_input {
    std::vector<arranged_track> tracks;  // one part each, in this order; a track with no columns is left out
    bar_grid grid;                       // the file's bars (make_bar_grid)
    guitar instrument;                   // its tuning and capo head every staff
    uint16_t channels = 0xFDFF;          // the arranged channels: a part's instrument is its first program change on one
    std::string file_name;               // the title when the first track has no name
    output_budget budget;                // its MusicXML bytes and measures bound the document
    // Per part (in the order of `tracks`; none: the held notes make the
    // second voice), the voice of each note of its score track: 1 the
    // melody, 2 the bass and inner notes, as a --solo part has them.
    std::vector<std::vector<uint8_t>> voices;
    std::vector<guitar> instruments = {};  // under --instrument auto, each track's own, one a track; empty: `instrument`
};

// The document's settings from `request`, with no part yet.
musicxml_input musicxml_input_of(const score& s, const playable_request& request);

// Track `index` of `s`, arranged as `request` asks, as the next part of
// `input`, with its own instrument under --instrument auto; a track with
// no columns is left out. Every writer of MusicXML adds its parts here, so
// that the staff is always tuned as the frets were found.
void add_musicxml_part(musicxml_input& input, const score& s, size_t index, arranged_track track,
                       const playable_request& request);

// Returns "" on success, else what went wrong (no final full stop): no
// track to write, more parts x measures than the budget (refused before a
// byte is written), a document past its bytes (stopped at the last piece
// within them), or a sink that said no.
std::string write_musicxml_parts(const score& s, const musicxml_input& input, const text_sink& write);
