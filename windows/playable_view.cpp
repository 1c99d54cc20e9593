/*
 * Turns a score file and the user's arranger choice into the text the view shows. read_score_file
 * fills the reading, view_request makes the choice into a request, and playable_view_text runs the
 * writer with it and stops it once the view is full. Nothing is kept between calls, and a failure
 * to open or read comes back as a message in `error`.
 */
#include "windows/playable_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "arranger/guitar.h"
#include "score/descriptor_source.h"
#include "tabtext/playable_text.h"
#include "windows/regular_file.h"

int view_width(int columns)
{
    return columns <= 0 ? view_width_most : std::clamp(columns, view_width_least, view_width_most);
}

playable_request view_request(const arranger_choice& choice, const std::string& file_name, int track,
                              size_t track_count, const char* line_end, int width)
{
    playable_request request;
    std::string ignored;
    // The instrument has to be set before the tuning, because tuning names are looked up for it. A
    // tuning that does not parse gives way to the instrument's first one, and the capo goes in
    // after these calls have written to the instrument.
    if (choice.instrument != "guitar" && instrument_of(choice.instrument, request.arrange.instrument, ignored))
        request.arrange.span = request.arrange.instrument.span;
    if (!parse_tuning(choice.tuning, request.arrange.instrument, ignored))
        parse_tuning(tuning_names(request.arrange.instrument.instrument).front(), request.arrange.instrument, ignored);
    request.arrange.instrument.capo = choice.capo;
    request.arrange.method = choice.fingering;
    request.arrange.octave = choice.octave;
    request.text.width = width;
    request.text.line_end = line_end;
    request.file_name = file_name;
    if (track != all_tracks) {
        // A track number out of range leaves each entry false, which chooses no track rather than
        // all.
        request.tracks.assign(track_count, false);
        if (track >= 0 && static_cast<size_t>(track) < track_count)
            request.tracks[static_cast<size_t>(track)] = true;
    }
    return request;
}

view_text playable_view_text(const score& s, const playable_request& request, size_t limit)
{
    view_text out;
    write_playable_text(s, request, [&out, limit](std::string_view piece) {
        while (!piece.empty() && !out.truncated) {
            // With a limit of 5, "abcd" and CR LF give 5 characters and then the LF, 6 in all and
            // not truncated; one more byte sets `truncated`. The CR and the LF may come in
            // different pieces.
            if (out.text.size() < limit) {
                size_t take = std::min(limit - out.text.size(), piece.size());
                out.text.append(piece.substr(0, take));
                piece.remove_prefix(take);
            } else if (out.text.size() == limit && limit > 0 && out.text.back() == '\r' && piece.front() == '\n') {
                out.text.push_back('\n');
                piece.remove_prefix(1);
            } else {
                out.truncated = true;
            }
        }
        // What the view cannot show is never made: the writer stops here.
        return !out.truncated;
    });
    return out;
}

bool has_arranged_notes(const score_track& track, uint16_t channels)
{
    for (const score_note& note : track.notes)
        if ((channels >> note.channel) & 1u)
            return true;
    return false;
}

bool read_score_file(const std::string& path, score_reading& reading, std::string& error)
{
    chosen_file_state state = chosen_file_state::cannot_open;
    const int fd = open_regular_file(path, state);
    if (fd < 0) {
        error = "cannot open " + path + ": " +
                (state == chosen_file_state::not_regular ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    descriptor_source source(fd);
    // Replaced even when the read turns out to have failed, so `reading` counts only when the
    // result is true.
    reading = read_score_from(source);
    close(fd);
    if (source.error() != 0) {
        error = "cannot read " + path + ": " + std::strerror(source.error());
        return false;
    }
    return true;
}
