/*
 * Reads a printed tab back and proves it against the score it was made from, stopping at the first
 * difference. The entry point at the end decides whether the text shows single tracks or one
 * merged solo, then hands it to a checker, which goes through the lines once, front to back. For
 * each track it compares the header with lines rebuilt from the request, then walks the staff in
 * step with a reader of the score's columns, one printed column for one score column. Each
 * column's frets, techniques and chord name are proved in that order. Sums gathered on the way are
 * at last held against the track's report line.
 */
#include "tabtext/text_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "harmony/chord_line.h"
#include "harmony/chord_name.h"
#include "tabtext/rhythm_line.h"
#include "tabtext/solo_text.h"
#include "tabtext/text_check_parts.h"
#include "tabtext/text_format.h"
#include "tabtext/text_score_columns.h"

namespace {

using namespace text_check_parts;

// What the tab shows of one column.
struct printed_column {
    column_frets fret;  // string 1 first
    std::array<technique_suffix, max_string_count> suffix{};
    // The letter that joins a fret to the note before it on its string, taken from the position
    // left of the fret; 0 where there is none.
    std::array<char, max_string_count> prefix{};
    // Tells a column with nothing under it from one whose marks were read, since `marks` alone
    // cannot show that.
    bool has_marks = false;
    column_marks marks;
};

// Sums over a track, for its report.
struct track_sums {
    uint64_t notes = 0;          // checked against the tab
    uint64_t on_strings = 0;     // frets printed
    // Counted per note of the score, not per string, so two notes of one pitch that no string
    // sounds add 2.
    uint64_t not_at_pitch = 0;   // notes whose own pitch no string sounds: folded or dropped
    uint64_t sound_nowhere = 0;  // of those, notes no octave of which a string sounds: dropped
    uint64_t marked_folds = 0;
    uint64_t marked_drops = 0;   // 'x'
    uint64_t marked_out = 0;     // '?'
};

using staff_views = std::vector<std::string_view>;  // one a string, string 1 first
using staff_lines = std::vector<size_t>;            // the line number of each

// One checker serves one text: the line reader moves only forward and the result keeps its first
// failure. The score, the request and the solo are held by reference or pointer and must outlive
// it.
class checker {
public:
    // bars_ is built from grid_, and members are initialised in the order they are declared, so
    // grid_ must stay declared before bars_.
    checker(std::string_view text, const score& s, const playable_request& r, const solo_part* solo = nullptr)
        : lines_(text, r.text.line_end), score_(s), request_(r), grid_(make_bar_grid(s)), bars_(grid_), solo_(solo)
    {
    }

    // Goes through the requested tracks in the score's order and ends with the first one that
    // fails. When no track is requested, a text with lines in it fails as text after the last
    // track.
    text_check_result run()
    {
        // The lines are told apart by this string, so an empty one is refused before the first
        // line is taken.
        if (request_.text.line_end.empty()) {
            fail_at(0, 0, "no line end to read the lines by");
            return result_;
        }
        bool first = true;
        for (size_t i = 0; i < score_.tracks.size() && result_.ok; ++i) {
            if (!track_requested(request_, i))
                continue;
            // Counted from 1, which leaves 0 to mean that no track has begun; fail_at then leaves
            // the track out of its message.
            track_number_ = i + 1;
            if (!first)
                expect_blank("the blank line between tracks");
            first = false;
            if (result_.ok)
                check_track(i);
        }
        if (result_.ok && !lines_.at_end())
            fail_at(lines_.number() + 1, 1, "text after the last track: " + quoted(lines_.peek()));
        return result_;
    }

private:
    // check_techniques moves this on at each printed fret. A string that rests keeps its older
    // fret, so a hammer-on may reach back over columns in which the string is silent.
    column_frets last_fret_ = empty_column_frets();  // per string, the fret last printed in the track
    // Optional because it is built anew for each track, by emplace in check_track.
    std::optional<technique_reader> techniques_;
    line_reader lines_;
    const score& score_;
    const playable_request& request_;
    bar_grid grid_;
    forward_bars bars_;
    text_check_result result_;
    size_t track_number_ = 0;
    // Null when the text shows the score's tracks one by one.
    const solo_part* solo_;  // the score is this solo's merged track

    // The track being read.
    arrange_settings settings_;  // the request's, with the track's own instrument under --instrument auto
    guitar guitar_;
    std::vector<std::string> labels_;  // one a string
    size_t label_width_ = 0;
    // Indexed by MIDI pitch, 0 to 127: whether some string sounds it at some fret.
    std::array<bool, 128> on_neck_{};
    bool folds_ = true;   // notes off the neck fold (the setting, on a neck that reaches anything)
    bool marks_ = false;
    uint64_t bar_ = 0;    // of the text, 0-based
    bool mid_bar_ = false;  // the last line set ended inside a bar
    track_sums sums_;
    // From a chord name to its place in chords_; used to tell whether a name shows for the first
    // time.
    std::unordered_map<std::string, size_t> chord_index_;
    // The names the columns' sounds call for (in the key the MIDI file
    // gives or the notes suggest), and where the chord line writes them.
    std::vector<spelling_change> spellings_;
    // The entry of spellings_ in force. It moves only forward within a track, which relies on the
    // columns coming in order of tick.
    size_t spelling_ = 0;
    // Numbers the chord names of a track 0, 1, 2 and so on as they are first heard, so that
    // chord_line can compare names as integers.
    std::unordered_map<std::string, int32_t> name_ids_;
    chord_line chord_line_;
    std::vector<std::pair<std::string, std::array<uint8_t, max_string_count>>> chords_;  // in order of first showing

    // Scratch, kept between columns.
    score_column column_;
    std::vector<token> chord_tokens_, mark_tokens_, rhythm_tokens_;
    // Pairs of a pitch and how many notes have it, for the notes of the column that no string
    // sounds at pitch.
    std::vector<std::pair<int, uint32_t>> rest_;
    fold_matcher matcher_;

    // Keeps the first failure and ignores later ones, so the message names the place where text
    // and score first part. It returns false in either case, which lets callers write `return
    // fail_at(...)`.
    bool fail_at(size_t line, size_t column, const std::string& what)
    {
        if (result_.ok) {
            result_.ok = false;
            result_.mismatch = (track_number_ ? "track " + std::to_string(track_number_) + ", " : std::string()) +
                               "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + what;
        }
        return false;
    }

    // The character column of staff position `x`.
    size_t staff_column(size_t x) const { return label_width_ + x + 1; }

    // Takes the next line, and fails when there is none, when the line lacks its line end or when
    // it holds a stray line-end character. `what` names the line that was due, for the message.
    bool next_line(std::string_view& line, const std::string& what)
    {
        // The missing line would follow the last one taken, hence the number plus one.
        if (lines_.at_end())
            return fail_at(lines_.number() + 1, 1, "the text ends where " + what + " should be");
        bool terminated = false;
        line = lines_.take(terminated);
        if (!terminated)
            return fail_at(lines_.number(), line.size() + 1, "the last line has no line end");
        // (find_first_of would look each character up in the set.)
        const size_t stray = std::min(line.find('\r'), line.find('\n'));
        // npos is the largest size_t, so the minimum is the earlier of the two characters when
        // either is there. A line that reads "abc\r" fails at column 4.
        if (stray != std::string_view::npos)
            return fail_at(lines_.number(), stray + 1, "a line-end character inside a line (the lines end with " +
                                                          std::string(request_.text.line_end == "\r\n" ? "CR LF" : "LF") + ")");
        return true;
    }

    // Holds a line to its expected text character by character; blanks and letter case count.
    bool expect_line(const std::string& expected, const std::string& what)
    {
        std::string_view line;
        if (!next_line(line, what))
            return false;
        if (line == expected)
            return true;
        // Finds the first character that differs, for the message: "Capo: 3" against "Capo: 2"
        // agrees on six characters and fails at column 7. If one text is the start of the other,
        // the column is one past the shorter.
        size_t at = 0;
        while (at < line.size() && at < expected.size() && line[at] == expected[at])
            ++at;
        return fail_at(lines_.number(), at + 1, what + " should read " + quoted(expected) + ", not " + quoted(line));
    }

    bool expect_blank(const std::string& what)
    {
        std::string_view line;
        if (!next_line(line, what))
            return false;
        return line.empty() || fail_at(lines_.number(), 1, "expected " + what + ", found " + quoted(line));
    }

    // ---- the header -------------------------------------------------------
    bool check_tuning()
    {
        // The notes are read first and the whole line compared after, so that a line with
        // unreadable or missing notes gets a message of its own.
        std::string_view line;
        if (!next_line(line, "the tuning"))
            return false;
        if (!starts_with(line, "Tuning: "))
            return fail_at(lines_.number(), 1, "expected the tuning, found " + quoted(line));
        // The notes stand either right after "Tuning: " or in the last pair of parentheses. From
        // "x (E2 A2)", 9 characters with the opening at 1, the substring of 5 characters from
        // position 3 is "E2 A2".
        std::string_view notes = line.substr(8);
        size_t open = notes.rfind(" (");
        if (open != std::string_view::npos && !notes.empty() && notes.back() == ')')
            notes = notes.substr(open + 2, notes.size() - open - 3);
        const guitar& asked = settings_.instrument;
        static constexpr const char* words[] = {"no", "one", "two", "three", "four", "five",
                                                "six", "seven", "eight", "nine", "ten"};
        // The clamp keeps the count within `pitches`, which has max_string_count places.
        const size_t strings = static_cast<size_t>(std::clamp(string_count(asked), 1, max_string_count));
        const std::string not_named = std::string("the tuning does not name ") + words[strings] +
                                      (strings == 1 ? " note: " : " notes: ") + quoted(line);
        std::array<uint8_t, max_string_count> pitches{};
        size_t count = 0;
        // The loop runs up to and including notes.size(), so that an empty text, or the nothing
        // after a trailing blank, is still looked up as a note name and not passed over. The last
        // name sets i to size + 1, which ends it.
        for (size_t i = 0; i <= notes.size();) {
            size_t end = std::min(notes.find(' ', i), notes.size());
            int pitch = pitch_of_note_name(notes.substr(i, end - i));
            // A name too many is refused before it is stored, which keeps the write below inside
            // the array.
            if (pitch < 0 || count == strings)
                return fail_at(lines_.number(), 9, not_named);
            pitches[count++] = static_cast<uint8_t>(pitch);
            i = end + 1;
        }
        if (count != strings)
            return fail_at(lines_.number(), 9, not_named);
        // The pitches alone would let a wrong tuning name or spacing through, so the line must
        // also equal the one tuning_line writes.
        if (pitches != asked.open || line != tuning_line(asked))
            return fail_at(lines_.number(), 9,
                           "the header's tuning " + quoted(line) + " is not the one asked for, " + quoted(tuning_line(asked)));
        return true;
    }

    // Reads "Capo: none" as 0 and one to three digits as a fret, then compares with the instrument
    // of this track's settings.
    bool check_capo()
    {
        std::string_view line;
        if (!next_line(line, "the capo"))
            return false;
        int capo = -1;
        if (line == "Capo: none") {
            capo = 0;
        } else if (starts_with(line, "Capo: ") && line.size() > 6 && line.size() <= 9) {
            capo = 0;
            // A character that is not a digit turns the value to -1, and the test for capo >= 0
            // keeps it there: "12" goes 0, 1, 12, while "1x2" goes 1, -1, -1.
            for (char c : line.substr(6))
                capo = is_digit(c) && capo >= 0 ? capo * 10 + (c - '0') : -1;
            if (capo == 0)
                capo = -1;  // "Capo: 0" is written "none"
        }
        if (capo < 0)
            return fail_at(lines_.number(), 1, "expected the capo, found " + quoted(line));
        if (capo != settings_.instrument.capo)
            return fail_at(lines_.number(), 7, "the header puts the capo at fret " + std::to_string(capo) +
                                                   ", the arrangement at " + std::to_string(settings_.instrument.capo));
        return true;
    }

    // Checks that the line states the kind of octave choice asked for, and passes its shift on. An
    // automatic shift is taken as the text gives it; check_track then moves the score's notes by
    // it.
    bool check_octave(int& shift)
    {
        std::string_view line;
        if (!next_line(line, "the octave"))
            return false;
        octave_reading o;
        if (!parse_octave_line(line, o))
            return fail_at(lines_.number(), 1, "expected the octave, found " + quoted(line));
        // A choice that is neither automatic nor written must be stated as neither, with a shift
        // of 0.
        const octave_choice asked = request_.arrange.octave;
        bool fits = asked == octave_choice::automatic ? o.automatic
                    : asked == octave_choice::written ? o.written
                                                      : !o.automatic && !o.written && o.shift == 0;
        if (!fits)
            return fail_at(lines_.number(), 9, "the octave " + quoted(line) + " is not the choice asked for");
        shift = o.shift;
        return true;
    }

    // ---- a track ----------------------------------------------------------
    void begin_track()
    {
        // Sets up the state that belongs to one track. settings_ must hold the track's instrument
        // by now, since the labels, the neck and folding all come from it.
        guitar_ = settings_.instrument;
        labels_ = string_labels(guitar_);
        // Each string's line is cut at this one width, so the labels must all be as long as the
        // first.
        label_width_ = labels_[0].size();
        on_neck_.fill(false);
        bool any = false;
        for (int string = 1; string <= string_count(guitar_); ++string)
            for (int fret = 0; fret <= top_fret(guitar_); ++fret) {
                // A string that starts partway up the neck has no sound at its lower frets; those
                // must not count as reachable.
                if (!fret_on_string(guitar_, string, fret))
                    continue;
                int p = sounding_pitch(guitar_, string, fret);
                if (p >= 0 && p <= 127)
                    any = on_neck_[static_cast<size_t>(p)] = true;
            }
        folds_ = request_.arrange.fold && any;
        marks_ = request_.text.marks;
        bar_ = 0;
        // The new track's ticks begin at the start of the score again, so the bar lookup has to go
        // back as well.
        bars_.restart();
        mid_bar_ = false;
        sums_ = {};
        chord_index_.clear();
        chords_.clear();
        spelling_ = 0;
        name_ids_.clear();
        chord_line_ = {};
    }

    bool on_neck(int pitch) const { return pitch >= 0 && pitch <= 127 && on_neck_[static_cast<size_t>(pitch)]; }

    void check_track(size_t track)
    {
        // A merged solo is checked under the request's own settings; a single track may bring its
        // own instrument.
        settings_ = solo_ ? request_.arrange : settings_for_track(score_, track, request_.arrange);
        const arrange_settings& a = settings_;
        // Each operand takes its line from the text, and || stops at the first that fails, so the
        // order here is the order of the header's lines. The instrument has a line only when it is
        // named.
        if (!expect_line(file_line(request_), "the file line") ||
            !expect_line(solo_ ? solo_header_line(*solo_) : track_line(score_, track, a.channels), "the track line") ||
            (!a.instrument.instrument.empty() && !expect_line(instrument_line(a.instrument), "the instrument")) ||
            !check_tuning() || !check_capo())
            return;
        // A transposition of 0 has no line at all; a line about it would be read as the tempo and
        // fail there.
        if (a.transpose != 0 && !expect_line(transpose_line(a.transpose), "the transposition"))
            return;
        int shift = 0;
        if (!expect_line(tempo_line(score_), "the tempo") || !expect_line(meter_line(score_), "the meter") ||
            !check_octave(shift))
            return;
        // Must come before the staff is read, which needs the labels, the neck and a bar count of
        // 0.
        begin_track();
        last_fret_ = empty_column_frets();
        techniques_.emplace(score_, track);
        spellings_ = chord_spellings(score_, track, a);
        // In semitones: a transposition of 2 with an octave shift of -1 gives -10. The reader gets
        // the offset, so the columns arrive at the pitches the tab should sound.
        const int offset = limited_transpose(a.transpose) + 12 * shift;
        score_column_reader columns(score_.tracks[track], a.channels, strum_ticks(a, score_.division), offset);

        // When the report follows the header at once, there is no blank line, tab or diagram to
        // read. The report is still checked, with the sums at 0.
        if (!starts_with(lines_.peek(), "No notes")) {
            if (!expect_blank("the blank line after the header") || !check_tab(columns) || !check_diagrams())
                return;
        }
        check_report(columns, shift);
    }

    // Reads line sets until the diagrams or the report begin. The tab must then have closed its
    // last bar and used up the score's columns.
    bool check_tab(score_column_reader& columns)
    {
        for (;;) {
            if (lines_.at_end())
                return fail_at(lines_.number() + 1, 1, "the text ends inside the tab");
            std::string_view next = lines_.peek();
            // Only peeks, so the line that ends the tab is left for check_diagrams or check_report
            // to take.
            if (starts_with(next, "Chords (") || starts_with(next, "Notes: ") || starts_with(next, "No notes"))
                break;
            if (!check_line_set(columns))
                return false;
        }
        if (mid_bar_)
            return fail_at(lines_.number(), 1, "the tab ends inside a bar");
        // A column still to come is one that the tab left out; column_ then gives its tick for the
        // message.
        if (columns.next(column_))
            return fail_at(lines_.number() + 1, 1, "the tab ends before the notes at tick " + std::to_string(column_.tick));
        return true;
    }

    // Takes the lines of one set before judging the staff. `line` is handed along: each reader of
    // an optional line either leaves it alone or consumes it and moves on to the next, so the
    // order of the calls is the order on the page.
    bool check_line_set(score_column_reader& columns)
    {
        std::string_view line;
        if (!next_line(line, "a line set"))
            return false;
        // Line numbers for messages; 0 means that the set has no such line.
        size_t chord_line = 0, marks_line = 0;
        // The views of several lines are held at once, so a view that the line reader gives must
        // stay valid after the next line is taken.
        staff_views staff(labels_.size());
        staff_lines staff_line(labels_.size());
        if (!read_rhythm_line(line) || !read_chord_line(line, chord_line) || !read_staff(line, staff, staff_line) ||
            !read_marks_line(marks_line) ||
            !expect_blank("the blank line after a line set"))
            return false;
        return check_staff(staff, staff_line, chord_line, marks_line, columns);
    }

    // A line set may open with the rhythm line of --rhythm: values in
    // lower-case letters (tabtext/rhythm_line.h), which no chord name
    // starts with. They restate the ticks the staff is checked against.
    bool read_rhythm_line(std::string_view& line)
    {
        // The first token decides: if it is no note value, the line is left for read_chord_line.
        // Once it is one, the other tokens must be note values too.
        if (!starts_with(line, " ") || !tokens_of(line, label_width_, rhythm_tokens_) || rhythm_tokens_.empty() ||
            !is_rhythm_token(rhythm_tokens_[0].text))
            return true;
        // Noted before the next line is taken, as the reader's number moves with it.
        const size_t at = lines_.number();
        for (const token& t : rhythm_tokens_)
            if (!is_rhythm_token(t.text))
                return fail_at(at, staff_column(t.at), "expected a note value on the rhythm line, found " + quoted(t.text));
        return next_line(line, "the chord line or string 1's line");
    }

    // A line set may open with a line of chord names (it starts with a
    // blank, as no string label does); `line` is then moved on to string
    // 1's line.
    bool read_chord_line(std::string_view& line, size_t& chord_line)
    {
        // Cleared before the early return, or a set without chord names would be checked against
        // the names of the set before.
        chord_tokens_.clear();
        if (!starts_with(line, " "))
            return true;
        chord_line = lines_.number();
        if (!tokens_of(line, label_width_, chord_tokens_))
            return fail_at(chord_line, 1, "expected chord names or string 1's line, found " + quoted(line));
        return next_line(line, "string 1's line");
    }

    // The six string lines, headed by their labels and all of one length;
    // `line` holds string 1's already.
    bool read_staff(std::string_view line, staff_views& staff,
                    staff_lines& staff_line)
    {
        for (size_t s = 0; s < staff.size(); ++s) {
            if (s > 0 && !next_line(line, string_name(s + 1) + "'s line"))
                return false;
            staff_line[s] = lines_.number();
            // A label with nothing after it is refused, so the staff has at least one position and
            // check_staff may look at position 0.
            if (!starts_with(line, labels_[s]) || line.size() == labels_[s].size())
                return fail_at(staff_line[s], 1, "expected the line of " + string_name(s + 1) + ", headed " +
                                                     quoted(labels_[s]) + ", found " + quoted(line));
            staff[s] = line.substr(label_width_);
            // Equal lengths let check_staff use one position x on all strings without testing each
            // row's end.
            if (staff[s].size() != staff[0].size())
                return fail_at(staff_line[s], 1, "the lines of a line set differ in length");
        }
        return true;
    }

    // The marks line under the staff, when the line after it is not blank.
    bool read_marks_line(size_t& marks_line)
    {
        // Cleared first for the same reason as the chord names: marks of the last set must not
        // carry over.
        mark_tokens_.clear();
        // A blank line is left in place, since check_line_set takes it next.
        if (lines_.at_end() || lines_.peek().empty())
            return true;
        std::string_view line;
        if (!next_line(line, "the marks line"))
            return false;
        marks_line = lines_.number();
        if (!tokens_of(line, label_width_, mark_tokens_))
            return fail_at(marks_line, 1, "expected marks, found " + quoted(line));
        return true;
    }

    // Walks the staff from left to right and settles what each position is: filler, the start of a
    // column, a joining letter, a bar line or a count of empty bars. bar_ moves along with it, so
    // that check_column can hold each column against the meter.
    bool check_staff(const staff_views& staff,
                     const staff_lines& staff_line, size_t chord_line, size_t marks_line,
                     score_column_reader& columns)
    {
        const size_t length = staff[0].size();
        auto all = [&](size_t x, char c) {
            return std::all_of(staff.begin(), staff.end(), [&](std::string_view s) { return s[x] == c; });
        };
        size_t x = 0;
        // The opening bar line does not move bar_, because bars are counted at the line that
        // closes them. A set must open with it exactly when the last set ended on a bar line.
        if (all(0, '|')) {
            if (mid_bar_)
                return fail_at(staff_line[0], staff_column(0), "a bar line opens the line set, but the last one ended inside a bar");
            x = 1;
        } else if (!mid_bar_) {
            return fail_at(staff_line[0], staff_column(0), "the line set neither opens with a bar line nor goes on with a bar");
        }
        auto blank = [&](size_t x) { return all(x, '-'); };
        // A bar carried over from the last set counts as one with columns, so no count of empty
        // bars may stand in its rest.
        bool columns_in_bar = mid_bar_;
        bool empty_run = false;  // a count of empty bars waits for its bar line
        size_t next_chord = 0, next_mark = 0;
        while (x < length) {
            // A name is used up only by a column that starts at its very position. Once x has gone
            // past it, no column can claim it.
            if (next_chord < chord_tokens_.size() && chord_tokens_[next_chord].at < x)
                return fail_at(chord_line, staff_column(chord_tokens_[next_chord].at),
                               "the chord name " + quoted(chord_tokens_[next_chord].text) + " is not above a column");
            if (next_mark < mark_tokens_.size() && mark_tokens_[next_mark].at < x)
                return fail_at(marks_line, staff_column(mark_tokens_[next_mark].at),
                               "the marks " + quoted(mark_tokens_[next_mark].text) + " are not under a column");
            const bool marked = next_mark < mark_tokens_.size() && mark_tokens_[next_mark].at == x;
            // A marked position where all strings show '-' is still a column: its notes reached no
            // string, and only the marks tell of them.
            if (!marked && blank(x)) {
                ++x;
                continue;
            }
            // One digit on one string is enough to start a column; check_column then judges what
            // the other strings hold there.
            const bool digit = std::any_of(staff.begin(), staff.end(), [&](std::string_view s) { return is_digit(s[x]); });
            if (digit || marked) {
                if (empty_run)
                    return fail_at(staff_line[0], staff_column(x), "a column inside a count of empty bars");
                const std::string_view* name = nullptr;
                if (next_chord < chord_tokens_.size() && chord_tokens_[next_chord].at == x)
                    name = &chord_tokens_[next_chord++].text;
                const token* marks = marked ? &mark_tokens_[next_mark++] : nullptr;
                size_t width = 0;
                if (!check_column(staff, staff_line, x, name, marks, marks_line, columns, width))
                    return false;
                columns_in_bar = true;
                // Steps over the whole column, or the second digit of a 12 would be taken for a
                // new column.
                x += width;
            } else if (all(x, '-') || joins_next(staff, x)) {
                // Joining letters such as the 'h' of "h7" are passed over here. The column at the
                // next position looks back one place to read them.
                ++x;
            } else if (all(x, '|')) {
                // A bar line closes its bar. The count stays at its maximum instead of wrapping to
                // 0.
                bar_ = bar_ == std::numeric_limits<uint64_t>::max() ? bar_ : bar_ + 1;
                columns_in_bar = false;
                empty_run = false;
                ++x;
            } else if (all(x, '(')) {
                if (columns_in_bar)
                    return fail_at(staff_line[0], staff_column(x), "a count of empty bars inside a bar with columns");
                size_t end = x + 1;
                uint64_t count = 0;
                // At most 19 digits are read, which a uint64_t can hold, and the test below lets
                // no more than 18 pass, so the count cannot overflow.
                while (end < length && is_digit(staff[0][end]) && end - x <= 19)
                    count = count * 10 + static_cast<uint64_t>(staff[0][end++] - '0');
                if (end >= length || staff[0][end] != ')' || end == x + 1 || end - x > 19 || count == 0)
                    return fail_at(staff_line[0], staff_column(x), "cannot read the count of empty bars");
                for (size_t s = 1; s < staff.size(); ++s)
                    if (staff[s].substr(x, end + 1 - x) != staff[0].substr(x, end + 1 - x))
                        return fail_at(staff_line[s], staff_column(x), "the count of empty bars differs between strings");
                // One less than the count, because the bar line that must follow adds the last
                // bar. "(12)" at bar_ 3 gives 14, and its bar line makes that 15.
                bar_ = bar_ > std::numeric_limits<uint64_t>::max() - count ? std::numeric_limits<uint64_t>::max()
                                                                            : bar_ + count - 1;
                empty_run = true;
                x = end + 1;
            } else {
                // Picks the message: a character that has no place on a staff is named with its
                // string; otherwise the strings disagree about a bar line or a count.
                for (size_t s = 0; s < staff.size(); ++s) {
                    char c = staff[s][x];
                    if (c != '-' && c != '|' && c != '(')
                        return fail_at(staff_line[s], staff_column(x), "unexpected " + quoted(std::string_view(&c, 1)) + " on the staff");
                }
                return fail_at(staff_line[0], staff_column(x), "a bar line or count that does not cross all six strings");
            }
        }
        // The loop ended before x could pass these, so names and marks beyond the last column are
        // caught here.
        if (next_chord < chord_tokens_.size())
            return fail_at(chord_line, staff_column(chord_tokens_[next_chord].at),
                           "the chord name " + quoted(chord_tokens_[next_chord].text) + " is not above a column");
        if (next_mark < mark_tokens_.size())
            return fail_at(marks_line, staff_column(mark_tokens_[next_mark].at),
                           "the marks " + quoted(mark_tokens_[next_mark].text) + " are not under a column");
        // A set that does not end on a bar line leaves its bar open, and the next set must go on
        // with it without an opening line.
        mid_bar_ = length == 0 || staff[0][length - 1] != '|';
        if (mid_bar_ && empty_run)
            return fail_at(staff_line[0], staff_column(length), "a count of empty bars without its bar line");
        return true;
    }

    // The column that starts at staff position `x`: its cells, then the
    // score's column it stands for.
    bool check_column(const staff_views& staff,
                      const staff_lines& staff_line, size_t x, const std::string_view* name,
                      const token* marks, size_t marks_line, score_column_reader& columns, size_t& width)
    {
        // Works in two passes over the strings, as the width is known only after all cells are
        // read. Frets "12" and "3" give a width of 2, and the second string must then show '-' at
        // its second place.
        const size_t length = staff[0].size();
        printed_column printed;
        printed.fret = empty_column_frets();
        std::array<size_t, max_string_count> run{};
        width = 1;
        for (size_t s = 0; s < staff.size(); ++s) {
            size_t end = x;
            unsigned value = 0;
            // Takes up to four digits, one more than allowed, so that a number too long is noticed
            // while the value stays small.
            while (end < length && is_digit(staff[s][end]) && end - x < 4)
                value = value * 10 + static_cast<unsigned>(staff[s][end++] - '0');
            run[s] = end - x;
            if (run[s] > 3)
                return fail_at(staff_line[s], staff_column(x), "a fret of more than three digits");
            if (run[s]) {
                // The letter stands left of the column, at a position that check_staff has already
                // stepped over.
                printed.prefix[s] = x > 0 && is_technique_prefix(staff[s][x - 1]) ? staff[s][x - 1] : 0;
                // The letters and numbers of a technique after the fret belong to the cell, so
                // they count towards the column's width.
                run[s] += parse_technique_suffix(staff[s].substr(end), printed.suffix[s]);
            }
            if (run[s] == 0 && staff[s][x] != '-')
                return fail_at(staff_line[s], staff_column(x), "a column starts here, but " + string_name(s + 1) +
                                                                   " holds " + quoted(staff[s].substr(x, 1)));
            // Capped before it is narrowed to eight bits, where 300 would turn into 44 and could
            // pass for a real fret. At 254 it goes on to the test against the top fret.
            if (run[s])
                printed.fret[s] = static_cast<uint8_t>(std::min(value, 254u));
            width = std::max(width, run[s]);
        }
        for (size_t s = 0; s < staff.size(); ++s) {
            // The shorter cells must be filled up with '-'. A digit found there gets its own
            // message, as it means that two columns overlap.
            for (size_t y = x + run[s]; y < x + width; ++y)
                if (y >= length || staff[s][y] != '-')
                    return fail_at(staff_line[s], staff_column(std::min(y, length)),
                                   is_digit(y < length ? staff[s][y] : '-') ? "a fret that starts inside another column"
                                                                            : "the column is not filled with '-'");
            // Something has to part two columns, or their digits would run together. That is '-',
            // or a letter joining the next fret, and it is required even ahead of a bar line.
            if (x + width >= length || (staff[s][x + width] != '-' && !joins_next_on(staff[s], x + width)))
                return fail_at(staff_line[s], staff_column(x + width), "no '-' after the column");
        }
        if (marks) {
            printed.has_marks = true;
            if (!parse_marks(marks->text, printed.marks))
                return fail_at(marks_line, staff_column(x), "cannot read the marks " + quoted(marks->text));
            // Without marks asked for, they are allowed only under a column whose strings are all
            // silent, where they are the one sign of its dropped notes.
            const bool blank = std::all_of(printed.fret.begin(), printed.fret.end(), [](uint8_t f) { return f == no_fret; });
            if (!marks_ && !blank)
                return fail_at(marks_line, staff_column(x), "marks under a column that plays, but no marks were asked for");
        }
        // Takes one score column for one printed column. This keeps text and score in step, so a
        // column too many or too few shows up at a definite tick.
        if (!columns.next(column_))
            return fail_at(staff_line[0], staff_column(x), "a column more than the track has notes for");
        // Both bar numbers count from 0; the message adds 1 to each.
        const uint64_t bar = bars_.bar_of(column_.tick);
        if (bar != bar_)
            return fail_at(staff_line[0], staff_column(x), "the notes at tick " + std::to_string(column_.tick) +
                                                               " stand in bar " + std::to_string(bar_ + 1) +
                                                               ", their meter puts them in bar " + std::to_string(bar + 1));
        // The pitches come first: the techniques and the chord name work from the printed frets
        // and need them to be on the neck.
        if (!check_pitches(printed, staff_line, x, marks_line) || !check_techniques(printed, staff_line, x))
            return false;
        return check_chord_name(printed, staff_line[0], x, name);
    }

    // Whether staff position `x` of a row holds the letter that joins the
    // fret right after it to the note before on its string.
    static bool joins_next_on(std::string_view row, size_t x)
    {
        // The letter needs a digit right after it; on its own it joins nothing and is refused as a
        // stray character.
        return x + 1 < row.size() && is_technique_prefix(row[x]) && is_digit(row[x + 1]);
    }
    static bool joins_next(const staff_views& staff, size_t x)
    {
        // Every string must show '-' or a joining letter here, and at least one the letter, so a
        // row of '-' alone gives false.
        bool any = false;
        for (std::string_view row : staff) {
            if (row[x] != '-' && !joins_next_on(row, x))
                return false;
            any = any || row[x] != '-';
        }
        return any;
    }

    // A technique names the fret before its letters, which check_pitches
    // proved; what it adds must hold too: a hammer-on or slide up comes
    // from a lower fret on its string, a pull-off or slide down from a
    // higher one; a bend goes up, a release comes down no lower than the
    // fret; and a bend is one the pitch wheel makes of a note of the column
    // at that pitch or an octave of it (arranger/technique.h's rule).
    bool check_techniques(const printed_column& printed, const staff_lines& staff_line, size_t x)
    {
        for (size_t s = 0; s < printed.fret.size(); ++s) {
            const unsigned fret = printed.fret[s];
            if (fret == no_fret)
                continue;
            // The older fret is kept aside before last_fret_ is overwritten, because the joining
            // letter compares the two.
            const unsigned before = last_fret_[s];
            last_fret_[s] = fret;
            if (const char prefix = printed.prefix[s]; prefix != 0) {
                // 'h' and '/' lead up, the other joining letters lead down. "h7" after fret 5
                // holds, "h5" after fret 5 does not, since equal frets fail both ways.
                const bool up = prefix == 'h' || prefix == '/';
                if (before == no_fret || (up ? before >= fret : before <= fret))
                    return fail_at(staff_line[s], staff_column(x - 1),
                                   quoted(std::string_view(&prefix, 1)) + " joins fret " + std::to_string(fret) + " on " +
                                       string_name(s + 1) + " to " +
                                       (before == no_fret ? std::string("no note before it")
                                                          : "fret " + std::to_string(before) + (up ? ", not a lower one" : ", not a higher one")));
            }
            const technique_suffix& t = printed.suffix[s];
            if (!is_bend(t.kind))
                continue;
            // A bend reaches 1 to 24 frets above its own, and a release ends between the fret and
            // just under the target. Fret 7 bent to 9 and released to 7 passes; released to 9 it
            // fails.
            if (t.target <= fret || t.target > fret + 24 || (has_release(t.kind) && (t.release < fret || t.release >= t.target)))
                return fail_at(staff_line[s], staff_column(x), "the bend of fret " + std::to_string(fret) + " on " +
                                                                   string_name(s + 1) + " to " + std::to_string(t.target) +
                                                                   (has_release(t.kind) ? " and " + std::to_string(t.release) : "") +
                                                                   " does not go up and back within it");
            const int pitch = sounding_pitch(guitar_, static_cast<int>(s) + 1, static_cast<int>(fret));
            bool made = false;
            for (size_t k = 0; k < column_.notes.size() && !made; ++k) {
                // The notes and the bases run in parallel, one index for both. A remainder of 0
                // means a whole number of octaves whether the difference is positive or negative.
                if ((pitch - column_.bases[k]) % 12 != 0)
                    continue;
                const note_shape shape = techniques_->shape_of(*column_.notes[k]);
                // The shape's steps are relative to the note, the printed ones are frets: a shape
                // with target 2 on fret 7 must read 9. One fitting note is enough.
                made = shape.kind == t.kind && fret + shape.target == t.target &&
                       (!has_release(t.kind) || fret + shape.release == t.release);
            }
            if (!made)
                return fail_at(staff_line[s], staff_column(x), "the pitch wheel makes no such bend of fret " +
                                                                   std::to_string(fret) + " on " + string_name(s + 1) +
                                                                   " at tick " + std::to_string(column_.tick));
        }
        return true;
    }

    // The name above the column, if any, is the one its printed pitches
    // make, written where the chord line writes names; and no name is
    // missing.
    bool check_chord_name(const printed_column& printed, size_t string_1_line, size_t x, const std::string_view* name)
    {
        // The chord is named from what the strings sound, not from the score's notes, so dropped
        // notes have no part in it.
        std::vector<int> pitches;
        uint16_t classes = 0;
        for (size_t s = 0; s < printed.fret.size(); ++s) {
            if (printed.fret[s] == no_fret)
                continue;
            const int pitch = sounding_pitch(guitar_, static_cast<int>(s) + 1, printed.fret[s]);
            pitches.push_back(pitch);
            // One bit per pitch class: pitch 64 is class 4 and sets bit 4, value 16. Adding 12
            // before the second remainder keeps a negative pitch from giving a negative shift.
            classes = static_cast<uint16_t>(classes | (1u << (((pitch % 12) + 12) % 12)));
        }
        // Moves on to the last change at or before this column's tick.
        while (spelling_ + 1 < spellings_.size() && spellings_[spelling_ + 1].tick <= column_.tick)
            ++spelling_;
        const accidentals spelling = spellings_.empty() ? accidentals::sharps : spellings_[spelling_].spelling;
        // A single pitch makes no chord and goes without a name.
        const std::string sound = pitches.size() >= 2 ? chord_name(pitches, spelling) : std::string();
        int32_t id = -1;
        // emplace leaves a known name's number as it is and gives a new name the next one; -1
        // stands for no name.
        if (!sound.empty())
            id = name_ids_.emplace(sound, static_cast<int32_t>(name_ids_.size())).first->second;
        // Called once for every column, named or not, because chord_line_ is kept from column to
        // column and its answer may depend on what came before.
        const chord_line::mark due = chord_line_.next(id, classes, bar_);
        const std::string expected = due == chord_line::mark::name       ? sound
                                     : due == chord_line::mark::no_chord ? std::string(no_chord_mark)
                                                                         : std::string();
        // A name stands on the line just above string 1's.
        const size_t chords_line = string_1_line - 1;
        if (name == nullptr && !expected.empty())
            return fail_at(string_1_line, staff_column(x), "no chord name above the notes at tick " +
                                                             std::to_string(column_.tick) + ", which call for " +
                                                             quoted(expected));
        if (name != nullptr && expected.empty())
            return fail_at(chords_line, staff_column(x), "the chord name " + quoted(*name) +
                                                             " above the notes at tick " + std::to_string(column_.tick) +
                                                             ", where the name in force holds");
        if (name != nullptr && *name != expected)
            return fail_at(chords_line, staff_column(x), "the chord name " + quoted(*name) + " above the notes at tick " +
                                                             std::to_string(column_.tick) + ", which sound " +
                                                             quoted(expected));
        // Only the first showing adds an entry, with the frets of that column; check_diagrams
        // expects the diagrams in this order and with these frets. The no-chord mark gets none.
        if (due == chord_line::mark::name && chord_index_.emplace(expected, chords_.size()).second)
            chords_.emplace_back(expected, printed.fret);
        return true;
    }

    // Every printed fret sounds a note of the column (at pitch or by
    // octaves), and with marks every note is accounted for.
    bool check_pitches(const printed_column& printed, const staff_lines& staff_line,
                       size_t x, size_t marks_line)
    {
        // Works from both sides: first each printed fret must belong to some note, then each note
        // is sorted by whether a string sounds it, and marks, if due, must explain the others.
        const std::vector<int>& bases = column_.bases;
        auto where = [&] { return "the notes at tick " + std::to_string(column_.tick); };
        std::array<int, max_string_count> pitches{};
        size_t count = 0;
        for (size_t s = 0; s < printed.fret.size(); ++s) {
            const uint8_t fret = printed.fret[s];
            if (fret == no_fret)
                continue;
            if (fret > top_fret(guitar_))
                return fail_at(staff_line[s], staff_column(x), "fret " + std::to_string(fret) + " on " + string_name(s + 1) +
                                                                   " lies beyond the neck's top fret " + std::to_string(top_fret(guitar_)));
            if (!fret_on_string(guitar_, static_cast<int>(s) + 1, fret))
                return fail_at(staff_line[s], staff_column(x), "fret " + std::to_string(fret) + " on " + string_name(s + 1) +
                                                                   " lies below where the short string starts, fret " +
                                                                   std::to_string(guitar_.short_from));
            const int pitch = sounding_pitch(guitar_, static_cast<int>(s) + 1, fret);
            // Only the pitches gathered so far are compared, so the later string of a pair is the
            // one reported.
            for (size_t other = 0; other < count; ++other)
                if (pitches[other] == pitch)
                    return fail_at(staff_line[s], staff_column(x), "two strings sound " + note_name(pitch) + " in one column");
            bool octave = std::any_of(bases.begin(), bases.end(), [&](int b) { return (pitch - b) % 12 == 0; });
            if (!octave)
                return fail_at(staff_line[s], staff_column(x), "fret " + std::to_string(fret) + " on " + string_name(s + 1) +
                                                                   " sounds " + note_name(pitch) + ", which none of " +
                                                                   where() + " is, nor an octave of one");
            pitches[count++] = pitch;
        }
        auto printed_pitch = [&](int b) {
            // Searches the first `count` places only; the unused ones hold 0 and would match a
            // note of pitch 0.
            return std::find(pitches.begin(), pitches.begin() + static_cast<long>(count), b) != pitches.begin() + static_cast<long>(count);
        };
        rest_.clear();
        uint64_t at_pitch = 0, nowhere = 0, off_neck = 0;
        // Counts notes, not pitches. With notes 60, 60, 64 and 72 and a string sounding 60, two
        // are at pitch and two are left: 64 sounds nowhere, 72 sounds by its octave.
        for (int b : bases) {
            if (printed_pitch(b)) {
                ++at_pitch;
                continue;
            }
            bool octave = false;
            for (size_t i = 0; i < count; ++i)
                octave = octave || (pitches[i] - b) % 12 == 0;
            nowhere += !octave;
            off_neck += !on_neck(b);
            rest_.emplace_back(b, 1);
        }
        const uint64_t rest = bases.size() - at_pitch;
        // Added before the return below, since the report is held against these sums even when no
        // marks were asked for.
        sums_.notes += bases.size();
        sums_.on_strings += count;
        sums_.not_at_pitch += rest;
        sums_.sound_nowhere += nowhere;
        // Without marks asked for, only a column with nothing on its strings
        // has them (what it dropped), and they must say so of all its notes.
        if (!marks_ && !printed.has_marks)
            return true;

        const column_marks& m = printed.marks;
        uint64_t folds = 0;
        for (uint32_t n : m.folds)
            folds += n;
        // When marks are due but the column has none, the failure is placed on string 1's line.
        const size_t mark_at = printed.has_marks ? marks_line : staff_line[0];
        // Marks and leftover notes must balance. For notes 48, 60, 64 and 67 over strings sounding
        // 60, 64 and 67, one note is left, so the marks must add up to exactly 1.
        if (folds + m.dropped + m.out_of_range != rest)
            return fail_at(mark_at, staff_column(x),
                           where() + ": " + std::to_string(bases.size()) + " notes, " + std::to_string(at_pitch) +
                               " at a printed pitch and " + std::to_string(folds + m.dropped + m.out_of_range) +
                               " marked folded or dropped, " + std::to_string(rest) + " needed");
        // (The classic placement keeps a range of its own.)
        if (request_.arrange.method == fingering_method::playable && m.out_of_range > off_neck)
            return fail_at(mark_at, staff_column(x), where() + ": " + std::to_string(m.out_of_range) +
                                                         " marked out of range, but " + std::to_string(off_neck) + " are off the neck");
        if (folds) {
            // The matcher gets each pitch once with its number of notes. Sorting brings equal
            // pitches together, and the loop packs them in place: 48, 48, 52 becomes (48, 2), (52,
            // 1).
            std::sort(rest_.begin(), rest_.end());
            size_t distinct = 0;
            for (size_t i = 0; i < rest_.size(); ++i) {
                if (distinct && rest_[distinct - 1].first == rest_[i].first)
                    ++rest_[distinct - 1].second;
                else
                    rest_[distinct++] = rest_[i];
            }
            rest_.resize(distinct);
            // The matcher must be able to place every marked fold on a sounding string; a smaller
            // number means that the marks claim too much.
            if (matcher_.match(m, rest_, pitches, count) != folds)
                return fail_at(mark_at, staff_column(x), where() + ": the marks fold more notes than sound by octaves on the strings");
        }
        // A string that sounds none of the notes at its pitch plays a fold.
        for (size_t i = 0; i < count; ++i) {
            // A string that sounds a note of the score at pitch needs no fold to explain it.
            if (std::find(bases.begin(), bases.end(), pitches[i]) != bases.end())
                continue;
            bool folded_here = false;
            // Index k of the folds stands for a move of k - marks_max_octaves octaves. Note 48
            // moved by one octave explains a string that sounds 60. With no folds marked, nothing
            // explains it and the column fails.
            for (size_t k = 0; k < m.folds.size() && !folded_here; ++k)
                if (m.folds[k])
                    for (const auto& [b, n] : rest_)
                        folded_here = folded_here || b + 12 * (static_cast<int>(k) - marks_max_octaves) == pitches[i];
            if (!folded_here)
                return fail_at(mark_at, staff_column(x), note_name(pitches[i]) + " sounds by an octave fold that the marks do not show");
        }
        // Reached only when the column's marks have held, so these sums contain proved marks
        // alone.
        sums_.marked_folds += folds;
        sums_.marked_drops += m.dropped;
        sums_.marked_out += m.out_of_range;
        return true;
    }

    // The diagrams must be there exactly when they were asked for and the tab named a chord.
    // chords_ is complete by now, as the whole tab has been read.
    bool check_diagrams()
    {
        if (!starts_with(lines_.peek(), "Chords (")) {
            if (request_.text.chord_diagrams && !chords_.empty())
                return fail_at(lines_.number() + 1, 1, "no diagrams of the chords named");
            return true;
        }
        if (!expect_line(diagrams_head(guitar_), "the head of the chord diagrams"))
            return false;
        if (!request_.text.chord_diagrams || chords_.empty())
            return fail_at(lines_.number(), 1, request_.text.chord_diagrams ? "chord diagrams, but no chord is named"
                                                                            : "chord diagrams, but none were asked for");
        // The names are padded to the longest plus two blanks, so the frets line up: beside "Am7",
        // the name "C" is followed by four blanks.
        size_t width = 0;
        for (const auto& chord : chords_)
            width = std::max(width, chord.first.size());
        for (const auto& [name, frets] : chords_) {
            std::string expected = "  " + name + std::string(width + 2 - name.size(), ' ');
            // Runs from the last string down to string 1, while frets are stored string 1 first:
            // 0, 1, 0, 2, 3 and a silent sixth string print as "x 3 2 0 1 0". Testing before the
            // decrement keeps the unsigned index from wrapping.
            for (size_t s = labels_.size(); s-- > 0;) {
                expected += frets[s] == no_fret ? std::string("x") : std::to_string(frets[s]);
                if (s)
                    expected += ' ';
            }
            if (!expect_line(expected, "the diagram of " + name + " as first played"))
                return false;
        }
        return expect_blank("the blank line after the chord diagrams");
    }

    // Proves the counts against the score first and the tab second, then the lines that may follow
    // the report. Needs the sums of the whole track, so it comes last.
    bool check_report(const score_column_reader& columns, int shift)
    {
        std::string_view line;
        if (!next_line(line, "the report"))
            return false;
        const size_t at = lines_.number();
        fate_counts c;
        uint64_t total = 0;
        if (!parse_report_line(line, request_.arrange.channels, c, total))
            return fail_at(at, 1, "cannot read the report " + quoted(line));
        // Both helpers return the rest of a sentence that begins "the report", or an empty string
        // when they find nothing.
        std::string wrong = report_against_track(c, total, columns);
        if (wrong.empty())
            wrong = report_against_tab(c);
        if (!wrong.empty())
            return fail_at(at, 1, "the report " + wrong);
        // A moved track says so under its report, an unmoved one does not.
        const std::string moved = moved_line(c, shift);
        if (!moved.empty() && !expect_line(moved, "the line of the track's move"))
            return false;
        if (moved.empty() && starts_with(lines_.peek(), "Moved: "))
            return fail_at(lines_.number() + 1, 1, "the track is not moved, but the text says " + quoted(lines_.peek()));
        if (solo_ && !expect_line(solo_voices_line(*solo_), "the solo's voices"))
            return false;
        // Added only once the track has passed in full, so a track that fails adds nothing to the
        // number of notes checked.
        result_.notes_checked += sums_.notes;
        return true;
    }

    // What is wrong with the report's counts against themselves and the
    // track's notes; empty when nothing is.
    static std::string report_against_track(const fate_counts& c, uint64_t total, const score_column_reader& columns)
    {
        uint64_t folded_by = 0, dropped_by = 0;
        for (uint64_t n : c.folded_by)
            folded_by += n;
        for (uint64_t n : c.dropped_by)
            dropped_by += n;
        if (total != arranged_total(c))
            return "counts " + std::to_string(total) + " notes, its parts " + std::to_string(arranged_total(c));
        if (total != columns.arranged())
            return "counts " + std::to_string(total) + " notes, the track has " + std::to_string(columns.arranged()) +
                   " on the arranged channels";
        if (c.left_out != columns.left_out())
            return "leaves out " + std::to_string(c.left_out) + " notes, the track has " +
                   std::to_string(columns.left_out()) + " on the other channels";
        // The details are compared only where their count is not 0: 3 folded notes may be detailed
        // as 2 and 1, not as 2 and 2.
        if ((c.folded && folded_by != c.folded) || (c.dropped && dropped_by != c.dropped))
            return "gives details that do not add up to its counts";
        return {};
    }

    // What is wrong with the report's counts against what the tab printed
    // (and marked); empty when nothing is.
    std::string report_against_tab(const fate_counts& c) const
    {
        // Played and folded notes each take up a string, so together they must equal the frets
        // printed.
        const uint64_t on_strings = c.played + c.folded;
        if (on_strings != sums_.on_strings)
            return "plays " + std::to_string(on_strings) + " notes on strings, the tab " + std::to_string(sums_.on_strings);
        // A lower limit, not an equality: a note may be dropped although an octave of it sounds.
        // With the next test, 5 notes not at pitch, 2 of them sounding nowhere, and 2 folds leave
        // 2 or 3 drops.
        if (c.dropped < sums_.sound_nowhere)
            return "drops " + std::to_string(c.dropped) + " notes, but " + std::to_string(sums_.sound_nowhere) +
                   " sound nowhere in the tab";
        // A note that a string sounds at its own pitch can be neither folded nor dropped, which
        // sets the upper limit.
        if (c.folded + c.dropped > sums_.not_at_pitch)
            return "folds or drops " + std::to_string(c.folded + c.dropped) + " notes, but only " +
                   std::to_string(sums_.not_at_pitch) + " are not at a printed pitch";
        if (!folds_ && c.folded)
            return "folds " + std::to_string(c.folded) + " notes, but folding is off";
        // Without marks the limits above are all that the tab can prove; the exact split below
        // needs them.
        if (!marks_)
            return {};
        const uint64_t out_of_range = c.dropped_by[static_cast<size_t>(drop_reason::out_of_range)];
        // Out-of-range drops have a mark of their own, so the two kinds are compared one by one
        // and not just as a sum.
        if (out_of_range != sums_.marked_out || c.dropped - out_of_range != sums_.marked_drops)
            return "drops " + std::to_string(c.dropped) + " notes, the marks " +
                   std::to_string(sums_.marked_drops + sums_.marked_out);
        // A merge into octaves is marked as the fold it is.
        if (sums_.marked_folds != c.folded + c.merged_octaves)
            return "folds " + std::to_string(c.folded + c.merged_octaves) + " notes, the marks " +
                   std::to_string(sums_.marked_folds);
        return {};
    }
};

}  // namespace

// Chooses what the text is checked against: the score itself, or a merged track when the request
// or the text's second line names a solo.
text_check_result check_playable_text(std::string_view text, const score& s, const playable_request& request)
{
    // A solo is proved against the merged track of the tracks its header
    // names (or the request asks for), rebuilt from the score.
    std::vector<size_t> tracks = request.solo;
    // The request's own solo comes first. Otherwise the first line is skipped and the second tried
    // as a solo header; if it yields no tracks, the text is checked track by track.
    if (tracks.empty()) {
        // A line end is needed just to look for the header, so "\n" stands in for an empty one.
        // The checker still refuses the empty one later.
        line_reader lines(text, request.text.line_end.empty() ? std::string_view("\n") : std::string_view(request.text.line_end));
        bool terminated = false;
        lines.take(terminated);
        if (!lines.at_end())
            parse_solo_header(lines.take(terminated), tracks);
    }
    if (tracks.empty())
        return checker(text, s, request).run();
    // Done before the merge, as the numbers may come from the text and are used as indices into
    // the score's tracks. They count from 0, the message from 1.
    for (size_t t : tracks)
        if (t >= s.tracks.size())
            return {false, "line 2, column 1: the solo names track " + std::to_string(t + 1) + ", the file has " +
                               std::to_string(s.tracks.size()),
                    0};
    // A solo the request does not name proves the tracks it asks for only
    // if it holds every one of them that has notes to arrange.
    if (request.solo.empty())
        for (size_t i = 0; i < s.tracks.size(); ++i) {
            // The channels are a bit mask: a note on channel 9 counts when bit 9, value 512, is
            // set. Masking with 15 keeps the shift within 16 bits.
            const bool notes = std::any_of(s.tracks[i].notes.begin(), s.tracks[i].notes.end(), [&](const score_note& n) {
                return (request.arrange.channels >> (n.channel & 15u)) & 1u;
            });
            if (notes && track_requested(request, i) && std::find(tracks.begin(), tracks.end(), i) == tracks.end())
                return {false, "line 2, column 1: the solo leaves out track " + std::to_string(i + 1) + ", which has notes", 0};
        }
    // The checker keeps a reference to part.merged and a pointer to part, so part has to live
    // until run returns.
    const solo_part part = make_solo(s, tracks, request.arrange);
    playable_request merged = request;
    // The track choices number the original score's tracks and mean nothing for the merged score,
    // so both lists are emptied before it is checked.
    merged.tracks.clear();
    merged.solo.clear();
    return checker(text, part.merged, merged, &part).run();
}
