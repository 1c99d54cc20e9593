#include "musicxml/musicxml.h"

#include <utility>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "musicxml/musicxml_parts.h"

std::string write_musicxml(const score& s, const playable_request& request, const text_sink& write)
{
    musicxml_input input;
    input.grid = make_bar_grid(s);
    input.instrument = request.arrange.instrument;
    input.channels = request.arrange.channels;
    input.file_name = request.file_name;
    input.budget = request.budget;
    for (size_t i = 0; i < s.tracks.size(); ++i) {
        if (!track_requested(request, i) || s.tracks[i].notes.empty())
            continue;
        arranged_track t = arrange_track(s, i, request.arrange);
        if (!t.columns.empty())
            input.tracks.push_back(std::move(t));
    }
    return write_musicxml_parts(s, input, write);
}
