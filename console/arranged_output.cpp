#include "console/arranged_output.h"
#include "console/solo_option.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "arranger/guitar_choice.h"
#include "arranger/suggest.h"
#include "musicxml/musicxml.h"
#include "json/playable_json.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

namespace {

// Rows of the --suggest table.
constexpr size_t shown_suggestions = 3;

std::vector<size_t> requested_tracks(const playable_request& r, size_t track_count)
{
    std::vector<size_t> tracks;
    for (size_t i = 0; i < track_count; ++i)
        if (track_requested(r, i))
            tracks.push_back(i);
    return tracks;
}

// --crlf for a writer whose XML library ends lines in LF alone: each LF
// that no CR precedes gets one; `last` is the byte before `piece`.
bool write_crlf(const text_sink& write, std::string_view piece, char& last)
{
    std::string out;
    out.reserve(piece.size() + piece.size() / 16);
    for (char c : piece) {
        if (c == '\n' && last != '\r')
            out += '\r';
        out += c;
        last = c;
    }
    return write(out);
}

// The MusicXML with CR LF line ends: the budget's bytes are those written,
// CRs and all, so they are counted after the CRs are put in.
std::string write_musicxml_crlf(const score& s, const playable_request& request, const text_sink& write)
{
    bounded_sink bounded(write, request.budget.musicxml_bytes);
    const text_sink counted = [&bounded](std::string_view piece) { return bounded(piece); };
    playable_request lf = request;
    lf.budget.musicxml_bytes = UINT64_MAX;
    char last = '\0';
    std::string error = write_musicxml(s, lf, [&](std::string_view piece) { return write_crlf(counted, piece, last); });
    const std::string counted_error = bounded.outcome("MusicXML");
    return counted_error.empty() ? error : counted_error;
}

// --tuning auto and --capo auto: the guitar of the arranger's choice
// within what the options fix, put into the request.
void put_chosen_guitar(const console_options& o, const score& s, playable_request& request)
{
    const guitar_choice chosen =
        choose_guitar(s, requested_tracks(request, s.tracks.size()), {request.arrange, o.tuning_auto, o.capo_auto});
    request.arrange.instrument = chosen.instrument;
    request.arrange.octave = chosen.octave;
}

std::string padded(std::string text, size_t width, bool right)
{
    if (text.size() < width)
        text.insert(right ? 0 : text.size(), width - text.size(), ' ');
    return text;
}

const char* octave_word(octave_choice c)
{
    return c == octave_choice::written ? "written" : c == octave_choice::sounding ? "sounding" : "auto";
}

std::string cost_text(double cost)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", cost);
    return text;
}

}

playable_request request_of(const console_options& o, const std::string& name, size_t track_count)
{
    playable_request r;
    arrange_settings& a = r.arrange;
    a.instrument = o.instrument;
    a.method = o.fingering == console_fingering::classic ? fingering_method::classic : fingering_method::playable;
    a.octave = o.octave;
    a.style = o.style;
    a.transpose = o.transpose;
    a.strum = o.strum;
    a.span = o.span;
    a.fold = o.fold;
    a.channels = o.channel_mask;
    r.text.width = o.width;
    r.text.marks = o.marks;
    r.text.chord_diagrams = o.chord_diagrams;
    r.text.line_end = o.crlf ? "\r\n" : "\n";
    if (!o.tracks.empty()) {
        r.tracks.assign(track_count, false);
        for (int t : o.tracks)
            if (static_cast<size_t>(t) <= track_count)
                r.tracks[static_cast<size_t>(t - 1)] = true;
    }
    r.file_name = name;
    return r;
}

std::string suggestion_table(const score& s, const playable_request& request, const std::string& line_end)
{
    const std::vector<suggestion> ranked =
        rank_guitars(s, requested_tracks(request, s.tracks.size()), request.arrange, shown_suggestions);
    std::vector<std::vector<std::string>> rows = {
        {"#", "Tuning", "Capo", "Octave", "At pitch", "Folded", "Dropped", "Stretches", "Movement", "Cost"},
    };
    for (size_t i = 0; i < ranked.size(); ++i) {
        const suggestion& c = ranked[i];
        rows.push_back({std::to_string(i + 1), c.instrument.tuning, std::to_string(c.instrument.capo), octave_word(c.octave),
                        std::to_string(c.at_pitch), std::to_string(c.folded), std::to_string(c.dropped),
                        std::to_string(c.hard_stretches), std::to_string(c.hand_movement), cost_text(c.cost)});
    }
    // Words to the left, numbers to the right.
    const bool right[] = {true, false, true, false, true, true, true, true, true, true};
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t k = 0; k < row.size(); ++k)
            widths[k] = std::max(widths[k], row[k].size());
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (size_t k = 0; k < row.size(); ++k) {
            if (k > 0)
                line += "  ";
            line += padded(row[k], widths[k], right[k]);
        }
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        text += line + line_end;
    }
    if (ranked.empty())
        text += "(no guitar to rank: the tracks chosen hold no notes)" + line_end;
    return text;
}

arranged_outcome write_arranged(const console_options& o, const std::string& name, const score_reading& reading,
                                const text_sink& write)
{
    if (!o.solo.empty())
        return write_solo_arranged(o, name, reading, write);
    arranged_outcome outcome;
    const score& s = reading.value;
    playable_request request = request_of(o, name, s.tracks.size());
    if (o.suggest) {
        if (!write(suggestion_table(s, request, request.text.line_end)))
            outcome.error = "the output stopped";
    } else {
        put_chosen_guitar(o, s, request);
        switch (o.format) {
        case console_format::text:
            if (o.check) {
                // The check reads the text whole; the budget keeps it bounded.
                std::string text;
                outcome.error = write_playable_text(s, request, [&text](std::string_view piece) { text.append(piece); });
                if (outcome.error.empty() && !write(text))
                    outcome.error = "the output stopped";
                if (outcome.error.empty()) {
                    const text_check_result check = check_playable_text(text, s, request);
                    if (!check.ok)
                        outcome.check_failure = check.mismatch.empty() ? "a mismatch" : check.mismatch;
                }
            } else {
                outcome.error = write_playable_text(s, request, write);
            }
            break;
        case console_format::json:
            outcome.error = write_playable_json(s, request, write);
            break;
        case console_format::musicxml:
            outcome.error = o.crlf ? write_musicxml_crlf(s, request, write) : write_musicxml(s, request, write);
            break;
        }
    }
    if (reading.grade != score_grade::complete && outcome.error.empty())
        outcome.error = reading.message.empty() ? "not a MIDI file" : reading.message;
    return outcome;
}
