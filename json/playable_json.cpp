/*
 * Turns a score and its arrangement into one JSON object, handed to the caller's sink in pieces.
 * Both entry points build the same chain, json_out into a text_sink into a bounded_sink made with
 * the byte budget, then write the head, the tracks and the closing brackets, flush, and return the
 * bounded sink's outcome. No tree is built: the write_ functions print in document order, so the
 * sequence of calls is the syntax, commas included. Once the sink refuses a piece, json_out stays
 * stopped and the loops that check it leave early.
 */
#include "json/playable_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "arranger/arrange.h"
#include "arranger/guitar.h"
#include "arranger/solo.h"

namespace {

// A threshold and not a limit: the size is tested only between elements, so a piece may run past
// 65536 bytes by whatever the last element added.
constexpr size_t piece_size = size_t{1} << 16;

// Appends JSON to a buffer and hands it to the sink once it holds a piece.
class json_out {
public:
    // The sink is kept by reference and must outlive this object. The extra 4096 bytes leave room
    // for the element that crosses the threshold, so the buffer seldom has to grow.
    json_out(const text_sink& sink, bool crlf) : sink_(sink), crlf_(crlf) { buffer_.reserve(piece_size + 4096); }

    // JSON's own text; each LF in it becomes CR LF when lines end so.
    template <size_t N>
    json_out& raw(const char (&text)[N])
    {
        // An array of N characters includes the closing NUL, which must not reach the output.
        return raw(std::string_view(text, N - 1));
    }
    json_out& raw(std::string_view text)
    {
        if (!crlf_) {
            buffer_.append(text);
            return *this;
        }
        for (char c : text) {
            if (c == '\n')
                buffer_.push_back('\r');
            buffer_.push_back(c);
        }
        return *this;
    }
    // Goes past the CR LF translation in raw, so a line feed must not be written this way; callers
    // pass only brackets and quotes.
    json_out& ch(char c)
    {
        buffer_.push_back(c);
        return *this;
    }
    template <typename Integer>
    json_out& number(Integer value)
    {
        // The longest 64-bit integer takes 20 characters, sign included, so to_chars cannot run
        // out of room and its error can be ignored.
        char digits[24];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        (void)error;
        buffer_.append(digits, static_cast<size_t>(end - digits));
        return *this;
    }
    json_out& real(double value)
    {
        // JSON has no NaN or infinity. write_head relies on this, passing NAN to get null for a
        // tempo that has no bpm.
        if (!std::isfinite(value))
            return raw("null");
        // Without a precision to_chars gives the shortest text that reads back as the same double,
        // at most 24 characters, with a point as decimal sign in any locale.
        char digits[32];
        auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        (void)error;
        buffer_.append(digits, static_cast<size_t>(end - digits));
        return *this;
    }
    json_out& string(std::string_view text);
    json_out& boolean(bool value) { return raw(value ? "true" : "false"); }

    // Hands over what is held once it is a piece's worth; false once the
    // sink has said no, and the rest is not worth making.
    bool maybe_flush()
    {
        // Called between elements, which keeps the buffer near one piece however long the score
        // is.
        if (buffer_.size() >= piece_size)
            flush();
        return !stopped_;
    }
    void flush()
    {
        // A refusal is final: the sink is not called again. The buffer is cleared even then, so
        // text still being written by callers that have not yet checked does not pile up. An empty
        // buffer is not handed over.
        if (!stopped_ && !buffer_.empty())
            stopped_ = !sink_(buffer_);
        buffer_.clear();
    }
    bool stopped() const { return stopped_; }

private:
    const text_sink& sink_;
    const bool crlf_;
    bool stopped_ = false;
    std::string buffer_;
};

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte there
// does not start one (overlong forms, surrogates and code points beyond
// U+10FFFF are not valid).
size_t utf8_sequence(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b0 = byte(i);
    const size_t left = text.size() - i;
    // The test against what is left comes first, so a sequence cut off by the end of the text
    // counts as invalid and nothing is read past it.
    const auto continuation = [&](size_t k) { return k < left && (byte(i + k) & 0xC0) == 0x80; };
    // C0 and C1 are missing from the range because they could only begin overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!continuation(1) || !continuation(2))
            return 0;
        const unsigned char b1 = byte(i + 1);
        // After E0 a second byte below A0 would encode a code point under U+0800, which fits in
        // two bytes; after ED one from A0 up would give the surrogates U+D800 to U+DFFF.
        if ((b0 == 0xE0 && b1 < 0xA0) || (b0 == 0xED && b1 >= 0xA0))
            return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3))
            return 0;
        const unsigned char b1 = byte(i + 1);
        // After F0 a second byte below 90 would encode a code point under U+10000, which fits in
        // three bytes; after F4 one from 90 up would pass U+10FFFF.
        if ((b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 >= 0x90))
            return 0;
        return 4;
    }
    return 0;
}

// Appends the text in quotes, as valid UTF-8 whatever bytes come in: printable ASCII is copied,
// control characters are escaped, valid sequences are kept and stray bytes are converted. Each
// turn of the loop moves i past at least one byte.
void append_json_string(std::string& out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (c == '"' || c == '\\')
                out.push_back('\\');
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            default:
                out.append("\\u00");
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
            }
            ++i;
            continue;
        }
        if (const size_t n = utf8_sequence(text, i); n > 0) {
            out.append(text.substr(i, n));
            i += n;
            continue;
        }
        // A stray byte, read as Latin-1: U+0080..U+00FF in two bytes.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        // For 0xE9 the two bytes are C3 and A9, the UTF-8 form of U+00E9.
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        ++i;
    }
    out.push_back('"');
}

// Can append to the buffer directly, without raw's line-end translation, because a line feed
// inside a string has already become the two characters \n.
json_out& json_out::string(std::string_view text)
{
    append_json_string(buffer_, text);
    return *this;
}

// The return after the switch serves a value that is none of the enumerators. Leaving out a
// default case lets compilers warn when an enumerator has no word; the two functions below are
// built alike.
const char* octave_word(octave_choice c)
{
    switch (c) {
    case octave_choice::automatic: return "auto";
    case octave_choice::sounding: return "sounding";
    case octave_choice::written: return "written";
    }
    return "auto";
}

const char* fate_word(note_fate f)
{
    switch (f) {
    case note_fate::played: return "played";
    case note_fate::folded: return "folded";
    case note_fate::merged: return "merged";
    case note_fate::dropped: return "dropped";
    }
    return "dropped";
}

const char* reason_word(drop_reason r)
{
    switch (r) {
    case drop_reason::none: return "none";
    case drop_reason::out_of_range: return "out_of_range";
    case drop_reason::too_many_pitches: return "too_many_pitches";
    case drop_reason::outside_span: return "outside_span";
    case drop_reason::collision: return "collision";
    }
    return "none";
}


// The instrument: its name and string count only when one was asked for
// (`name` "auto" under --instrument auto), so that the guitar of old
// writes what it always has.
void write_guitar(json_out& out, const guitar& g, const std::string& name)
{
    // The clamp bounds the index into g.open in both loops below, so that the numbers and the
    // names cover the same strings.
    const int strings = std::clamp(string_count(g), 1, max_string_count);
    out.raw("{");
    if (!name.empty())
        out.raw("\"instrument\": ").string(name).raw(", \"strings\": ").number(strings).raw(", ");
    out.raw("\"tuning\": ").string(g.tuning).raw(", \"open\": [");
    for (int k = 0; k < strings; ++k)
        out.raw(k == 0 ? "" : ", ").number(int{g.open[static_cast<size_t>(k)]});
    out.raw("], \"open_names\": [");
    for (int k = 0; k < strings; ++k)
        out.raw(k == 0 ? "" : ", ").string(note_name(g.open[static_cast<size_t>(k)]));
    out.raw("], \"capo\": ").number(g.capo).raw(", \"frets\": ").number(g.frets);
    if (g.short_from > 0)
        out.raw(", \"short_from\": ").number(g.short_from);  // a banjo's fifth string starts at this fret
    out.ch('}');
}

// Leaves the outermost object open after the settings; the caller adds the tracks member and the
// last brace. An early return leaves the text incomplete, which does no harm, since it happens
// only when the sink takes no more.
void write_head(json_out& out, const score& s, const playable_request& r)
{
    const arrange_settings& a = r.arrange;
    const guitar& g = a.instrument;
    out.raw("{\n\"file\": ").string(r.file_name);
    out.raw(",\n\"format\": ").number(s.format);
    out.raw(",\n\"division\": ").number(s.division);
    out.raw(",\n\"tempos\": [");
    for (size_t i = 0; i < s.tempos.size(); ++i) {
        const score_tempo& t = s.tempos[i];
        out.raw(i == 0 ? "" : ", ").raw("{\"tick\": ").number(t.tick);
        out.raw(", \"microseconds_per_quarter\": ").number(t.microseconds_per_quarter);
        out.raw(", \"bpm\": ");
        // Beats per minute to two decimals: 60e8 over the tempo is the bpm times 100, which is
        // rounded and divided back. A tempo of 700000 gives 8571.43, then 8571, then 85.71. Zero
        // would divide by zero and is written as null.
        out.real(t.microseconds_per_quarter == 0 ? NAN : std::round(60e8 / t.microseconds_per_quarter) / 100);
        out.ch('}');
        if (!out.maybe_flush())
            return;
    }
    out.raw("],\n\"meters\": [");
    for (size_t i = 0; i < s.meters.size(); ++i) {
        const score_meter& m = s.meters[i];
        out.raw(i == 0 ? "" : ", ").raw("{\"tick\": ").number(m.tick);
        out.raw(", \"numerator\": ").number(m.numerator).raw(", \"denominator\": ");
        // The score holds the denominator as a power of two, so 3 is written as 8. A power of 32
        // or more becomes null, which also keeps the shift within the 64-bit type.
        if (m.denominator_power < 32)
            out.number(uint64_t{1} << m.denominator_power);
        else
            out.raw("null");
        out.ch('}');
        if (!out.maybe_flush())
            return;
    }
    out.raw("],\n\"guitar\": ");
    write_guitar(out, g, a.instrument_auto ? "auto" : g.instrument);
    out.raw(",\n\"settings\": {\"fingering\": ").string(a.method == fingering_method::classic ? "classic" : "playable");
    out.raw(", \"octave\": ").string(octave_word(a.octave));
    out.raw(", \"transpose\": ").number(a.transpose);
    out.raw(", \"strum\": ").number(strum_ticks(a, s.division));
    out.raw(", \"span\": ").number(a.span);
    out.raw(", \"fold\": ").boolean(a.fold);
    out.raw(", \"channels\": [");
    bool first = true;
    for (int c = 0; c < 16; ++c) {
        // Bit 0 stands for channel 1: a mask of 0x201 is written as 1, 10. The flag places the
        // commas, as the lowest channels may be absent.
        if (a.channels & (1u << c)) {
            out.raw(first ? "" : ", ").number(c + 1);
            first = false;
        }
    }
    out.raw("]}");
}

void write_counts(json_out& out, const fate_counts& c)
{
    out.raw("\"counts\": {\"played\": ").number(c.played);
    out.raw(", \"folded\": ").number(c.folded);
    out.raw(", \"merged\": ").number(c.merged);
    out.raw(", \"dropped\": ").number(c.dropped);
    out.raw(", \"left_out\": ").number(c.left_out);
    out.raw(", \"folded_by\": [");
    for (size_t k = 0; k < c.folded_by.size(); ++k)
        out.raw(k == 0 ? "" : ", ").number(c.folded_by[k]);
    out.raw("], \"dropped_by\": {");
    // Slot 0 is left out, so the comma test compares with 1. The index is cast to drop_reason to
    // find its word, so the array must follow the order of the enumerators.
    for (size_t k = 1; k < c.dropped_by.size(); ++k)
        out.raw(k == 1 ? "" : ", ").string(reason_word(static_cast<drop_reason>(k))).raw(": ").number(c.dropped_by[k]);
    out.raw("}}");
}

const char* technique_word(technique_kind k)
{
    switch (k) {
    case technique_kind::bend: return "bend";
    case technique_kind::bend_release: return "bend_release";
    case technique_kind::pre_bend: return "pre_bend";
    case technique_kind::pre_bend_release: return "pre_bend_release";
    case technique_kind::hammer_on: return "hammer_on";
    case technique_kind::pull_off: return "pull_off";
    case technique_kind::slide_up: return "slide_up";
    case technique_kind::slide_down: return "slide_down";
    default: return "none";
    }
}

// Only a note played with a technique has the member.
void write_technique(json_out& out, const arranged_note& n, const note_bend* bend)
{
    if (n.technique == 0)
        return;
    const technique_kind kind = kind_of(n.technique);
    out.raw(", \"technique\": {\"kind\": \"").raw(technique_word(kind)).ch('"');
    // The amounts are written only when the caller found a bend for this note; without one the
    // kind stands alone. The release is added just for the kinds that have one.
    if (is_bend(kind) && bend != nullptr) {
        out.raw(", \"bend\": ").number(int{bend->target});
        if (has_release(kind))
            out.raw(", \"release\": ").number(int{bend->release});
    }
    out.raw(", \"vibrato\": ").raw(has_vibrato(n.technique) ? "true" : "false").ch('}');
}

// Writes one note as an object on a single line. n.source is the note's index in the source
// track's notes and, for a solo, also in solo->origin; both lookups are checked against the size
// first.
void write_note(json_out& out, const score_track& source, const arranged_note& n, const solo_part* solo,
                const note_bend* bend)
{
    out.raw("{\"pitch\": ").number(int{n.pitch}).raw(", \"sounding\": ").number(int{n.sounding});
    // A merged or dropped note gets null for string and fret, whatever its fields hold, and so
    // does a string number outside 1 to max_string_count.
    const bool on_string = n.string >= 1 && n.string <= max_string_count &&
                           (n.fate == note_fate::played || n.fate == note_fate::folded);
    if (on_string)
        out.raw(", \"string\": ").number(int{n.string}).raw(", \"fret\": ").number(int{n.fret});
    else
        out.raw(", \"string\": null, \"fret\": null");
    // The fate, reason, voice and technique words go through raw with quotes of their own, so they
    // must stay free of characters that need escaping.
    out.raw(", \"fate\": \"").raw(fate_word(n.fate)).ch('"');
    if (n.fate == note_fate::folded)
        out.raw(", \"octaves\": ").number(int{n.fold});
    else if (n.fate == note_fate::dropped)
        out.raw(", \"reason\": \"").raw(reason_word(n.reason)).ch('"');
    if (solo && n.source < solo->origin.size()) {
        // A solo's note is named by the track it came from and its place there.
        const note_origin& o = solo->origin[n.source];
        out.raw(", \"source\": ").number(o.source).raw(", \"track\": ").number(o.track + 1);
        out.raw(", \"voice\": \"").raw(solo_voice_name(o.voice)).ch('"');
    } else {
        out.raw(", \"source\": ").number(n.source);
    }
    // These figures come from the source track, which for a solo is the merged one, while the
    // source number written above is then the place in the original track.
    if (n.source < source.notes.size()) {
        const score_note& m = source.notes[n.source];
        out.raw(", \"onset\": ").number(m.onset).raw(", \"duration\": ").number(m.duration);
        out.raw(", \"velocity\": ").number(int{m.velocity}).raw(", \"channel\": ").number(m.channel + 1);
    } else {
        out.raw(", \"onset\": null, \"duration\": null, \"velocity\": null, \"channel\": null");
    }
    write_technique(out, n, bend);
    out.ch('}');
}

// `guitar_of_track`: the track's own instrument, under --instrument auto.
void write_track(json_out& out, const score& s, const arranged_track& t, size_t index, const solo_part* solo = nullptr,
                 const guitar* guitar_of_track = nullptr)
{
    // The index is not checked here. For a solo, s is the merged score and the index is 0, so the
    // track numbers have to come from solo->tracks.
    const score_track& source = s.tracks[index];
    if (solo) {
        // A solo goes by the number of its first track, counted from 1, or 0 when it has none; the
        // full list follows in the solo member.
        out.raw("{\"number\": ").number(solo->tracks.empty() ? 0 : solo->tracks[0] + 1).raw(", \"solo\": [");
        for (size_t k = 0; k < solo->tracks.size(); ++k)
            out.raw(k == 0 ? "" : ", ").number(solo->tracks[k] + 1);
        out.ch(']');
    } else {
        out.raw("{\"number\": ").number(index + 1);
    }
    out.raw(", \"name\": ");
    if (source.name.empty())
        out.raw("null");
    else
        out.string(source.name);
    out.raw(", \"instrument\": ");
    if (const char* name = track_instrument(source))
        out.string(name);
    else
        out.raw("null");
    // The key is written while the arguments are evaluated, so it comes before the object that
    // write_guitar adds.
    if (guitar_of_track)
        write_guitar(out.raw(", \"guitar\": "), *guitar_of_track, guitar_of_track->instrument);
    out.raw(", \"octave_shift\": ").number(t.octave_shift);
    const fate_counts& c = t.counts;
    // With an octave shift the whole track counts as moved, so this is the sum of the four fates;
    // notes left out are not in it.
    out.raw(", \"moved\": ").number(t.octave_shift != 0 ? c.played + c.folded + c.merged + c.dropped : 0).raw(",\n ");
    write_counts(out, t.counts);
    out.raw(",\n \"figures\": {\"cost\": ").real(t.cost);
    out.raw(", \"hand_movement\": ").number(t.hand_movement);
    out.raw(", \"long_shifts\": ").number(t.long_shifts);
    out.raw(", \"hard_stretches\": ").number(t.hard_stretches).ch('}');
    out.raw(",\n \"columns\": [");
    for (size_t c = 0; c < t.columns.size(); ++c) {
        const arranged_column& col = t.columns[c];
        out.raw(c == 0 ? "\n  " : ",\n  ").raw("{\"tick\": ").number(col.tick);
        out.raw(", \"bar\": ").number(col.bar + 1).raw(", \"chord\": ");
        // A negative index, or one beyond the names, is written as null.
        if (col.chord >= 0 && static_cast<size_t>(col.chord) < t.chord_names.size())
            out.string(t.chord_names[static_cast<size_t>(col.chord)]);
        else
            out.raw("null");
        out.raw(", \"notes\": [");
        const size_t first = col.first;
        // A column is a run of t.notes, cut off at the end of the list: first 10 and count 4 with
        // 12 notes writes notes 10 and 11.
        const size_t last = std::min<size_t>(first + col.count, t.notes.size());
        for (size_t k = first; k < last; ++k) {
            out.raw(k == first ? "" : ", ");
            // Bends are looked up by the note's index in t.notes, so k must stay the index in the
            // whole track and not the place in the column.
            write_note(out, source, t.notes[k], solo, find_bend(t.bends, static_cast<uint32_t>(k)));
        }
        out.raw("]}");
        if (!out.maybe_flush())
            return;
    }
    out.raw(t.columns.empty() ? "]}" : "\n ]}");
}

}

std::string json_string(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    append_json_string(out, text);
    return out;
}

std::string write_playable_json(const score& s, const playable_request& request, const track_arranger& arrange,
                                const text_sink& write)
{
    bounded_sink bounded(write, request.budget.text_bytes);
    // Needs a name of its own: json_out keeps a reference, and a lambda passed straight to it
    // would become a temporary text_sink that is gone after that statement. The order of the three
    // declarations matters too, as each one refers to the one before.
    const text_sink sink = [&bounded](std::string_view piece) { return bounded(piece); };
    json_out out(sink, request.text.line_end == "\r\n");
    write_head(out, s, request);
    out.raw(",\n\"tracks\": [");
    bool first = true;
    // Checking for a stop here saves arranging further tracks whose text would be thrown away.
    for (size_t i = 0; i < s.tracks.size() && !out.stopped(); ++i) {
        if (!track_requested(request, i))
            continue;
        // The flag, and not i == 0, decides the comma, since track 0 may not have been requested.
        out.raw(first ? "\n" : ",\n");
        first = false;
        if (request.arrange.instrument_auto) {
            // Kept in a local because write_track takes a pointer to it, which must stay valid
            // through the call.
            const guitar own = settings_for_track(s, i, request.arrange).instrument;
            write_track(out, s, arrange(i), i, nullptr, &own);
        } else {
            write_track(out, s, arrange(i), i);
        }
        out.maybe_flush();
    }
    out.raw(first ? "]\n}\n" : "\n]\n}\n");
    // Hands over the last partial piece, which would otherwise be lost, and must come before the
    // outcome is asked for.
    out.flush();
    return bounded.outcome("JSON");
}

// Picks the source of the arrangement. A solo request writes a single track made from several and
// does not consult track_requested; otherwise the overload above runs with arrange_track as its
// arranger.
std::string write_playable_json(const score& s, const playable_request& request, const text_sink& write)
{
    if (!request.solo.empty()) {
        bounded_sink bounded(write, request.budget.text_bytes);
        const text_sink sink = [&bounded](std::string_view piece) { return bounded(piece); };
        json_out out(sink, request.text.line_end == "\r\n");
        const solo_part part = make_solo(s, request.solo, request.arrange);
        write_head(out, s, request);
        out.raw(",\n\"tracks\": [\n");
        // The head describes the original score, but the track is read from part.merged. Passing
        // the part as well lets each note be traced back to its original track.
        write_track(out, part.merged, arrange_solo(part, request.arrange), 0, &part);
        out.raw("\n]\n}\n");
        out.flush();
        return bounded.outcome("JSON");
    }
    return write_playable_json(s, request, [&](size_t track) { return arrange_track(s, track, request.arrange); },
                               write);
}
