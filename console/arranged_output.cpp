#include "console/arranged_output.h"
#include "console/solo_option.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "arranger/guitar_choice.h"
#include "arranger/suggest.h"
#include "musicxml/musicxml.h"
#include "musicxml/musicxml_parts.h"
#include "json/playable_json.h"
#include "tabtext/playable_text.h"
#include "tabtext/text_check.h"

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

namespace {

// Notes of a file below which its tracks are arranged on one thread.
constexpr uint64_t notes_worth_threads = 100000;

// Rows of the --suggest table.
constexpr size_t shown_suggestions = 3;

// Turns the request's choice into zero-based track indexes in ascending order, as rank_guitars and
// arrange_track take them. The result is empty when no track is requested or the score has none.
std::vector<size_t> requested_tracks(const playable_request& r, size_t track_count)
{
    std::vector<size_t> tracks;
    for (size_t i = 0; i < track_count; ++i)
        if (track_requested(r, i))
            tracks.push_back(i);
    return tracks;
}

// Arrangements made ahead of the one being written. Each being made holds
// the fingering's working memory (far more a note than the arrangement it
// gives), so a file of long tracks keeps a few on the way, not one for
// every processor: four of them already keep the writer busy.
size_t arrangements_ahead(const work_pool& pool)
{
    return std::min<size_t>(pool.jobs(), 4);
}

// One track's text made on a worker, in the pieces the writer handed out,
// so that they reach the run's sink as the writer made them (the budget
// refuses a whole piece, so the bytes at a cut depend on where the pieces
// end). Pieces of their own rather than one growing string: a string's
// doubling would hold up to three times a long track's text at once.
struct track_text {
    std::vector<std::string> pieces;
    uint64_t size = 0;
};

// The playable text as write_playable_text writes it, each track arranged
// and written out on the pool, its pieces then handed on in track order.
std::string text_on_pool(const score& s, const playable_request& request, work_pool& pool, const text_sink& write)
{
    bounded_sink bounded(write, request.budget.text_bytes);
    const text_sink sink = [&bounded](std::string_view piece) { return bounded(piece); };
    playable_request unbounded = request;
    unbounded.budget.text_bytes = UINT64_MAX;
    const uint64_t limit = request.budget.text_bytes;
    const bar_grid bars = make_bar_grid(s);
    const std::vector<size_t> tracks = requested_tracks(request, s.tracks.size());
    ordered_results<track_text> made(pool, tracks.size(), arrangements_ahead(pool), [&](size_t k) {
        track_text text;
        const arranged_track track = arrange_track(s, tracks[k], request.arrange, bars);
        // A track past the whole budget is stopped here already: the run's
        // sink would refuse its last piece whatever came before it.
        write_track_text(s, unbounded, track, [&text, limit](std::string_view piece) {
            text.pieces.emplace_back(piece);
            text.size += piece.size();
            return text.size <= limit;
        });
        return text;
    });
    for (size_t k = 0; k < tracks.size(); ++k) {
        const track_text text = made.take(k);
        if (k > 0 && !sink(request.text.line_end))
            break;
        bool going = true;
        for (size_t i = 0; i < text.pieces.size() && going; ++i)
            going = sink(text.pieces[i]);
        if (!going)
            break;
    }
    return bounded.outcome("text");
}

// The JSON document, its tracks arranged on the pool; the writer asks for
// them in order.
std::string json_on_pool(const score& s, const playable_request& request, work_pool& pool, const text_sink& write)
{
    const std::vector<size_t> tracks = requested_tracks(request, s.tracks.size());
    const bar_grid bars = make_bar_grid(s);
    ordered_results<arranged_track> arranged(pool, tracks.size(), arrangements_ahead(pool), [&](size_t k) {
        return arrange_track(s, tracks[k], request.arrange, bars);
    });
    size_t next = 0;
    return write_playable_json(s, request, [&](size_t) { return arranged.take(next++); }, write);
}

// The MusicXML as write_musicxml writes it, which holds every arrangement
// at once: they are made side by side.
std::string musicxml_on_pool(const score& s, const playable_request& request, work_pool& pool, const text_sink& write)
{
    musicxml_input input = musicxml_input_of(s, request);
    std::vector<size_t> tracks;
    for (size_t i = 0; i < s.tracks.size(); ++i)
        if (track_requested(request, i) && !s.tracks[i].notes.empty())
            tracks.push_back(i);
    ordered_results<arranged_track> arranged(pool, tracks.size(), arrangements_ahead(pool), [&](size_t k) {
        return arrange_track(s, tracks[k], request.arrange, input.grid);
    });
    for (size_t k = 0; k < tracks.size(); ++k)
        add_musicxml_part(input, s, tracks[k], arranged.take(k), request);
    return write_musicxml_parts(s, input, write);
}

// The MusicXML with CR LF line ends: the budget's bytes are those written,
// CRs and all, so they are counted after the CRs are put in.
std::string write_musicxml_crlf(const score& s, const playable_request& request, work_pool& pool,
                                const text_sink& write)
{
    bounded_sink bounded(write, request.budget.musicxml_bytes);
    const text_sink counted = [&bounded](std::string_view piece) { return bounded(piece); };
    playable_request lf = request;
    lf.budget.musicxml_bytes = UINT64_MAX;
    char last = '\0';
    std::string error =
        musicxml_on_pool(s, lf, pool, [&](std::string_view piece) { return write_crlf(counted, piece, last); });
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
    // Spaces go in front for right alignment and behind for left: "7" at width 4 becomes three
    // spaces and the digit. Longer text is returned whole, never cut.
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
    a.instrument_auto = o.instrument_auto;
    a.method = o.fingering == console_fingering::classic ? fingering_method::classic : fingering_method::playable;
    a.octave = o.octave;
    a.style = o.style;
    a.techniques = o.techniques;
    a.transpose = o.transpose;
    a.strum = o.strum;
    a.span = o.span;
    a.fold = o.fold;
    a.channels = o.channel_mask;
    r.text.width = o.width;
    r.text.marks = o.marks;
    r.text.rhythm = o.rhythm;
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

std::string suggestion_table(const score& s, const playable_request& request, const std::string& line_end,
                             work_pool* pool)
{
    const std::vector<size_t> tracks = requested_tracks(request, s.tracks.size());
    const std::vector<suggestion> ranked =
        pool == nullptr ? rank_guitars(s, tracks, request.arrange, shown_suggestions)
                        : rank_guitars(s, tracks, request.arrange, shown_suggestions,
                                       [pool](size_t count, const std::function<void(size_t)>& work) {
                                           ordered_results<bool> done(*pool, count, count, [&work](size_t k) {
                                               work(k);
                                               return true;
                                           });
                                           for (size_t k = 0; k < count; ++k)
                                               done.take(k);
                                       });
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
                                const text_sink& write, work_pool& shared_pool)
{
    // A small file's tracks are arranged on the thread converting it: they
    // cost less than handing them to other threads and waiting for them,
    // and a folder of small files keeps every thread busy on files.
    uint64_t notes = 0;
    for (const score_track& t : reading.value.tracks)
        notes += t.notes.size();
    work_pool no_threads(0);
    work_pool& pool = notes < notes_worth_threads ? no_threads : shared_pool;
    if (!o.solo.empty())
        return write_solo_arranged(o, name, reading, write);
    arranged_outcome outcome;
    const score& s = reading.value;
    playable_request request = request_of(o, name, s.tracks.size());
    if (o.suggest) {
        if (!write(suggestion_table(s, request, request.text.line_end, &pool)))
            outcome.error = "the output stopped";
    } else {
        put_chosen_guitar(o, s, request);
        switch (o.format) {
        case console_format::text:
            if (o.check) {
                // The check reads the text whole; the budget keeps it bounded.
                std::string text;
                outcome.error = text_on_pool(s, request, pool, [&text](std::string_view piece) { text.append(piece); });
                if (outcome.error.empty() && !write(text))
                    outcome.error = "the output stopped";
                if (outcome.error.empty()) {
                    const text_check_result check = check_playable_text(text, s, request);
                    if (!check.ok)
                        outcome.check_failure = check.mismatch.empty() ? "a mismatch" : check.mismatch;
                }
            } else {
                outcome.error = text_on_pool(s, request, pool, write);
            }
            break;
        case console_format::json:
        case console_format::jsonl:
            outcome.error = json_on_pool(s, request, pool, write);
            break;
        case console_format::musicxml:
            outcome.error =
                o.crlf ? write_musicxml_crlf(s, request, pool, write) : musicxml_on_pool(s, request, pool, write);
            break;
        }
    }
    if (reading.grade != score_grade::complete && outcome.error.empty())
        outcome.error = reading.message.empty() ? "not a MIDI file" : reading.message;
    return outcome;
}
