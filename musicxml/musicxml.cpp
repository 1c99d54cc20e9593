/*
 * Turns a score and a request into one musicxml_input, then hands it to write_musicxml_parts and
 * returns that call's message unchanged. The request-wide settings go in first, then each
 * requested track that has notes is arranged and appended.
 */
#include "musicxml/musicxml.h"

#include <utility>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "musicxml/musicxml_parts.h"

musicxml_input musicxml_input_of(const score& s, const playable_request& request)
{
    musicxml_input input;
    input.grid = make_bar_grid(s);
    input.instrument = request.arrange.instrument;
    input.channels = request.arrange.channels;
    input.file_name = request.file_name;
    input.budget = request.budget;
    return input;
}

void add_musicxml_part(musicxml_input& input, const score& s, size_t index, arranged_track track,
                       const playable_request& request)
{
    // Leaving before either push keeps instruments[k] paired with tracks[k].
    if (track.columns.empty())
        return;
    input.tracks.push_back(std::move(track));
    // Without instrument_auto the list stays empty, and the part writer falls back to
    // input.instrument.
    if (request.arrange.instrument_auto)
        input.instruments.push_back(settings_for_track(s, index, request.arrange).instrument);
}

namespace {

musicxml_input input_of(const score& s, const playable_request& request)
{
    musicxml_input input = musicxml_input_of(s, request);
    // Positions in input.tracks are compacted: if only tracks 0 and 2 qualify, track 2 lands at
    // position 1.
    for (size_t i = 0; i < s.tracks.size(); ++i)
        if (track_requested(request, i) && !s.tracks[i].notes.empty())
            add_musicxml_part(input, s, i, arrange_track(s, i, request.arrange), request);
    return input;
}

}  // namespace

std::string write_musicxml(const score& s, const playable_request& request, const text_sink& write)
{
    return write_musicxml_parts(s, input_of(s, request), write);
}

std::string write_musicxml(const score& s, const playable_request& request, const std::vector<uint8_t>& voices,
                           const text_sink& write)
{
    musicxml_input input = input_of(s, request);
    // Sized by the tracks kept, since voices are looked up by position there.
    input.voices.assign(input.tracks.size(), voices);
    return write_musicxml_parts(s, input, write);
}
