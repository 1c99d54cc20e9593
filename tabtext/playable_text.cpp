#include "tabtext/playable_text.h"

#include <algorithm>
#include <array>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "arranger/arrange.h"
#include "arranger/bars.h"
#include "harmony/chord_line.h"
#include "tabtext/rhythm_line.h"
#include "tabtext/solo_text.h"
#include "tabtext/text_format.h"
#include "tabtext/text_score_columns.h"

namespace {

constexpr uint64_t collapse_from = 4;   // empty bars in a row drawn as one "-(N)-|"
constexpr size_t flush_size = 1 << 16;  // bytes gathered before they go to the sink
constexpr uint32_t not_drawn = std::numeric_limits<uint32_t>::max();

// One column as drawn: its frets, the chord above it and the marks below.
struct cell {
    column_frets fret;  // string 1 first
    std::array<uint8_t, max_string_count> technique;  // per string, arranged_note::technique
    std::array<const note_bend*, max_string_count> bend;
    uint8_t width;         // characters of its widest fret and technique, at least 1
    int32_t chord;         // index in the track's chord names, -1 for none
    uint16_t classes;      // pitch classes it sounds on strings (bit k: class k)
    uint64_t bar;
    uint32_t marks_at;     // its marks in the writer's pool
    uint32_t marks_length;
    uint32_t x = 0;        // where bar_fits laid it out
    chord_line::mark named = chord_line::mark::none;  // and what the chord line writes there
    uint32_t column = 0;   // in the track's columns
};

constexpr size_t digits(unsigned value) { return value >= 100 ? 3 : value >= 10 ? 2 : 1; }

// Every fret as it is drawn, padded with '-' to four characters, and
// no_fret as "----": a column writes the same four bytes on each row
// whatever it holds, since the rows past the last column stand filled
// with '-'.
struct fret_glyphs {
    std::array<std::array<char, 4>, 256> text{};
    std::array<uint8_t, 256> width{};
    constexpr fret_glyphs()
    {
        for (unsigned f = 0; f < 256; ++f) {
            std::array<char, 4>& t = text[f];
            t = {'-', '-', '-', '-'};
            if (f == no_fret) {
                width[f] = 1;
                continue;
            }
            size_t d = digits(f), i = 0;
            if (f >= 100)
                t[i++] = static_cast<char>('0' + f / 100);
            if (f >= 10)
                t[i++] = static_cast<char>('0' + f / 10 % 10);
            t[i] = static_cast<char>('0' + f % 10);
            width[f] = static_cast<uint8_t>(d);
        }
    }
};
constexpr fret_glyphs glyphs;

void append_number(std::string& text, unsigned value)
{
    if (value >= 100)
        text += static_cast<char>('0' + value / 100);
    if (value >= 10)
        text += static_cast<char>('0' + value / 10 % 10);
    text += static_cast<char>('0' + value % 10);
}

// Where the next column starts and whether it and what follows it
// (`close` characters) fit within `budget`.
struct layout_state {
    size_t pos = 0;         // characters of the staff so far
    size_t chord_free = 0;  // first position a chord name may take
    size_t marks_free = 0;
    chord_line chords;      // where names are written (harmony/chord_line.h)
};

struct tab_writer {
    const playable_request& request;
    const arranged_track& track;
    const text_sink& write;
    std::vector<std::string> labels;  // one a string, string 1 first
    std::vector<std::string> chord_texts;  // the names as printed
    size_t label_width = 0;
    size_t budget = 0;       // characters a staff may take after its label
    int pitch_offset = 0;    // transpose + 12 x the track's octave shift
    bool marks_on = false;
    bool stopped = false;    // the sink said no: nothing more is made

    std::string out;
    std::vector<std::string> staff;  // one a string, as `labels`
    std::string chords, marks;
    std::vector<std::string> rhythm_text;  // --rhythm: per column its value (tabtext/rhythm_line.h)
    std::string rhythm;
    layout_state at;
    layout_state fitted;     // `at` past the bar that bar_fits laid out
    bool placed = false;     // the current line set holds a column or a bar

    std::vector<cell> cells;  // the bar being laid out
    std::string pool;         // their marks
    std::string technique_text;
    std::vector<uint32_t> drawn_order;                                  // chords in order of first drawing
    std::vector<column_frets> first_frets;                              // per chord, as first drawn
    std::vector<uint32_t> first_drawn;                                  // per chord: its place in drawn_order

    tab_writer(const playable_request& r, const arranged_track& t, const text_sink& w)
        : request(r), track(t), write(w)
    {
        labels = string_labels(r.arrange.instrument);
        staff.resize(labels.size());
        label_width = labels[0].size();
        size_t width = static_cast<size_t>(std::max(r.text.width, 20));
        budget = width > label_width + 4 ? width - label_width : 4;
        pitch_offset = limited_transpose(r.arrange.transpose) + 12 * t.octave_shift;
        marks_on = r.text.marks;
        for (const std::string& name : t.chord_names) {
            std::string text = ascii_text(name);
            std::replace(text.begin(), text.end(), ' ', '_');
            chord_texts.push_back(text);
        }
        first_drawn.assign(t.chord_names.size(), not_drawn);
        first_frets.resize(t.chord_names.size());
        out.reserve(flush_size + 4096);
    }

    void line(std::string_view text)
    {
        out += text;
        out += request.text.line_end;
    }

    void flush_output()
    {
        if (!stopped && !out.empty())
            stopped = !write(out);
        out.clear();
    }

    // A column of the arrangement as drawn; false when nothing of it shows
    // (a column without notes).
    bool make_cell(size_t index, cell& c)
    {
        const arranged_column& column = track.columns[index];
        c.fret = empty_column_frets();
        c.technique.fill(0);
        c.bend.fill(nullptr);
        c.width = 1;
        c.chord = column.chord >= 0 && static_cast<size_t>(column.chord) < chord_texts.size() ? column.chord : -1;
        c.classes = 0;
        c.bar = column.bar;
        c.column = static_cast<uint32_t>(index);
        c.marks_at = static_cast<uint32_t>(pool.size());
        c.marks_length = 0;
        bool on_string = false, marked = false;
        const size_t begin = std::min<size_t>(track.notes.size(), column.first);
        const size_t end = std::min<size_t>(track.notes.size(), size_t{column.first} + column.count);
        for (size_t i = begin; i < end; ++i) {
            const arranged_note& n = track.notes[i];
            bool sounds = n.fate == note_fate::played || n.fate == note_fate::folded;
            if (sounds && n.string >= 1 && n.string <= labels.size() && c.fret[n.string - 1u] == no_fret &&
                n.fret != no_fret) {
                c.fret[n.string - 1u] = n.fret;
                c.width = std::max(c.width, glyphs.width[n.fret]);
                if (n.technique != 0) {
                    const note_bend* bend = find_bend(track.bends, static_cast<uint32_t>(i));
                    c.technique[n.string - 1u] = n.technique;
                    c.bend[n.string - 1u] = bend;
                    c.width = std::max<uint8_t>(c.width, static_cast<uint8_t>(glyphs.width[n.fret] +
                                                                              technique_suffix_size(n.fret, n.technique, bend)));
                }
                c.classes = static_cast<uint16_t>(c.classes | (1u << (n.sounding % 12)));
                on_string = true;
            }
            marked = marked || n.fate != note_fate::played;
        }
        // A column with nothing on a string shows its marks whether or not
        // they were asked for: every column of the arrangement is seen.
        if ((marks_on && marked) || !on_string)
            mark(begin, end, c);
        return on_string || c.marks_length != 0;
    }

    // What became of the column's notes that are not played at their pitch.
    void mark(size_t begin, size_t end, cell& c)
    {
        column_marks m;
        for (size_t i = begin; i < end; ++i) {
            const arranged_note& n = track.notes[i];
            if (n.fate == note_fate::dropped) {
                ++(n.reason == drop_reason::out_of_range ? m.out_of_range : m.dropped);
            } else {
                // Merged notes too: one that merged with a fold's pitch moved as far.
                int moved = int{n.sounding} - (int{n.pitch} + pitch_offset);
                if (moved != 0 && moved % 12 == 0)
                    ++m.folds[static_cast<size_t>(std::clamp(moved / 12, -marks_max_octaves, marks_max_octaves) +
                                                  marks_max_octaves)];
            }
        }
        if (!m.empty()) {
            append_marks(pool, m);
            c.marks_length = static_cast<uint32_t>(pool.size() - c.marks_at);
        }
    }

    // What the chord line writes above `c` after `s`, leaving `s` as it is.
    static chord_line::mark chord_mark(const cell& c, const layout_state& s)
    {
        chord_line line = s.chords;
        return line.next(c.chord, c.classes, c.bar);
    }

    std::string_view chord_text(const cell& c, chord_line::mark m) const
    {
        if (m == chord_line::mark::no_chord)
            return no_chord_mark;
        return m == chord_line::mark::name ? std::string_view(chord_texts[static_cast<size_t>(c.chord)]) : "";
    }

    // Moves `s` past the column; true when it fits with `close` characters after it.
    bool advance(const cell& c, layout_state& s, size_t close, size_t* column_at = nullptr) const
    {
        const chord_line::mark m = s.chords.next(c.chord, c.classes, c.bar);
        const bool named = m != chord_line::mark::none;
        const size_t name_length = chord_text(c, m).size();
        size_t p = s.pos + 1;
        if (named)
            p = std::max(p, s.chord_free);
        if (c.marks_length)
            p = std::max(p, s.marks_free);
        size_t end = std::max({p + c.width + close, p + name_length, p + size_t{c.marks_length}});
        s.pos = p + c.width;
        if (column_at)
            *column_at = p;
        if (named) {
            s.chord_free = p + name_length + 1;
        }
        if (c.marks_length)
            s.marks_free = p + c.marks_length + 1;
        return end <= budget;
    }

    // Lays the bar's cells out from `at` into `fitted` and the cells'
    // places; true when the bar fits on the line.
    bool bar_fits()
    {
        fitted = at;
        for (size_t i = 0; i < cells.size(); ++i) {
            cell& c = cells[i];
            c.named = chord_mark(c, fitted);
            size_t x = 0;
            if (!advance(c, fitted, i + 1 == cells.size() ? 2 : 1, &x))
                return false;
            c.x = static_cast<uint32_t>(x);
        }
        return true;
    }

    bool column_fits(const cell& c, size_t close) const
    {
        layout_state s = at;
        return advance(c, s, close);
    }

    // Room for `more` characters on every string's row. The rows stand
    // filled with '-', so that a column only writes its frets.
    void reserve_rows(size_t more)
    {
        if (at.pos + more <= staff[0].size())
            return;
        for (std::string& row : staff)
            row.resize(std::max(2 * row.size(), at.pos + more + 16), '-');
    }

    void begin_line_set(bool at_bar_start)
    {
        for (std::string& row : staff)
            std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(std::min(row.size(), at.pos)), '-');
        at.pos = 0;
        reserve_rows(budget + 8);
        if (at_bar_start)
            for (std::string& row : staff)
                row[0] = '|';
        chords.clear();
        marks.clear();
        rhythm.clear();
        at.pos = at_bar_start ? 1 : 0;
        at.chord_free = 0;
        at.marks_free = 0;
        placed = false;
    }

    // A value over its column; one that the value before still covers
    // moves right, a space after it.
    void place_rhythm(const std::string& token, size_t p)
    {
        if (rhythm.size() < p)
            rhythm.append(p - rhythm.size(), ' ');
        else if (!rhythm.empty())
            rhythm += ' ';
        rhythm += token;
    }

    void end_line_set()
    {
        if (!rhythm.empty()) {
            out.append(label_width, ' ');
            line(rhythm);
        }
        if (!chords.empty()) {
            out.append(label_width, ' ');
            line(chords);
        }
        for (size_t s = 0; s < staff.size(); ++s) {
            out += labels[s];
            line(std::string_view(staff[s].data(), at.pos));
        }
        if (!marks.empty()) {
            out.append(label_width, ' ');
            line(marks);
        }
        line("");
        if (out.size() >= flush_size)
            flush_output();
    }

    void staff_text(std::string_view text)
    {
        reserve_rows(text.size());
        for (std::string& row : staff)
            std::copy(text.begin(), text.end(), row.begin() + static_cast<std::ptrdiff_t>(at.pos));
        at.pos += text.size();
        placed = true;
    }

    void place(const cell& c)
    {
        layout_state before = at;
        size_t p = 0;
        advance(c, at, 0, &p);
        if (p + std::max<size_t>(4, c.width) > staff[0].size()) {
            at.pos = before.pos;
            reserve_rows(p + std::max<size_t>(4, c.width) - before.pos);
            at.pos = p + c.width;
        }
        draw(c, p, chord_mark(c, before));
    }

    // The cell's frets, chord name and marks at column `p`, with room for
    // four characters on every row.
    void draw(const cell& c, size_t p, chord_line::mark named)
    {
        for (size_t s = 0; s < staff.size(); ++s)
            std::copy_n(glyphs.text[c.fret[s]].data(), 4, staff[s].data() + p);
        for (size_t s = 0; s < staff.size(); ++s)
            if (c.technique[s] != 0)
                draw_technique(c, s, p);
        if (named != chord_line::mark::none) {
            chords.append(p - chords.size(), ' ');
            chords += chord_text(c, named);
        }
        if (c.column < rhythm_text.size() && !rhythm_text[c.column].empty())
            place_rhythm(rhythm_text[c.column], p);
        if (c.marks_length) {
            marks.append(p - marks.size(), ' ');
            marks.append(pool, c.marks_at, c.marks_length);
        }
        placed = true;
        // A diagram shows a name as the tab first writes it.
        if (named == chord_line::mark::name && first_drawn[static_cast<size_t>(c.chord)] == not_drawn) {
            first_drawn[static_cast<size_t>(c.chord)] = static_cast<uint32_t>(drawn_order.size());
            drawn_order.push_back(static_cast<uint32_t>(c.chord));
            first_frets[static_cast<size_t>(c.chord)] = c.fret;
        }
    }

    // A note's technique around its fret: the letter that joins it to the
    // note before on its string in the '-' before the column (there is
    // always one: a column starts a character after what precedes it).
    void draw_technique(const cell& c, size_t s, size_t p)
    {
        if (const char prefix = technique_prefix(c.technique[s]); prefix != 0 && p > 0)
            staff[s][p - 1] = prefix;
        technique_text.clear();
        append_technique_suffix(technique_text, c.fret[s], c.technique[s], c.bend[s]);
        std::copy(technique_text.begin(), technique_text.end(), staff[s].begin() + static_cast<std::ptrdiff_t>(p + glyphs.width[c.fret[s]]));
    }

    void empty_bars(uint64_t count)
    {
        if (count == 0)
            return;
        if (count >= collapse_from) {
            std::string token = "-(" + std::to_string(count) + ")-|";
            if (at.pos + token.size() > budget && placed) {
                end_line_set();
                begin_line_set(true);
            }
            staff_text(token);
            return;
        }
        for (uint64_t i = 0; i < count; ++i) {
            if (at.pos + 3 > budget && placed) {
                end_line_set();
                begin_line_set(true);
            }
            staff_text("--|");
        }
    }

    // The bar whose visible columns are in `cells`: whole on this line set
    // or the next, or column by column when no line holds it.
    void draw_bar()
    {
        bool fits = bar_fits();
        if (!fits && placed) {
            end_line_set();
            begin_line_set(true);
            fits = bar_fits();
        }
        if (fits) {
            for (const cell& c : cells)
                draw(c, c.x, c.named);
            at = fitted;
            placed = true;
        } else {
            for (size_t i = 0; i < cells.size(); ++i) {
                if (!column_fits(cells[i], i + 1 == cells.size() ? 2 : 1) && placed) {
                    staff_text("-");
                    end_line_set();
                    begin_line_set(false);
                }
                place(cells[i]);
            }
        }
        staff_text("-|");
    }

    void tab()
    {
        begin_line_set(true);
        uint64_t next_bar = 0;   // the first bar not drawn yet
        uint64_t bar = 0;
        size_t i = 0;
        while (i < track.columns.size() && !stopped) {
            bar = std::max(bar, track.columns[i].bar);
            cells.clear();
            pool.clear();
            for (; i < track.columns.size() && track.columns[i].bar <= bar; ++i) {
                cells.emplace_back();
                if (!make_cell(i, cells.back()))
                    cells.pop_back();
            }
            if (cells.empty())
                continue;  // drawn as an empty bar with those before the next one
            empty_bars(bar - next_bar);
            draw_bar();
            next_bar = bar + 1;
        }
        if (!track.columns.empty())
            empty_bars(bar + 1 - next_bar);
        if (placed)
            end_line_set();
    }

    void diagrams()
    {
        if (!request.text.chord_diagrams || drawn_order.empty())
            return;
        size_t width = 0;
        for (uint32_t chord : drawn_order)
            width = std::max(width, chord_texts[chord].size());
        line(diagrams_head(request.arrange.instrument));
        std::string text;
        for (uint32_t chord : drawn_order) {
            text.assign("  ");
            text += chord_texts[chord];
            text.append(width + 2 - chord_texts[chord].size(), ' ');
            const auto& frets = first_frets[chord];
            for (size_t s = labels.size(); s-- > 0;) {
                if (frets[s] == no_fret)
                    text += 'x';
                else
                    append_number(text, frets[s]);
                if (s)
                    text += ' ';
            }
            line(text);
        }
        line("");
    }
};

// The track's text into a sink that may say no; false when it did.
bool write_one_track(const score& s, const playable_request& asked, const arranged_track& track,
                     const text_sink& write, const solo_part* solo = nullptr)
{
    playable_request request = asked;
    if (!solo)
        request.arrange = settings_for_track(s, track.index, asked.arrange);
    tab_writer w(request, track, write);
    if (request.text.rhythm)
        w.rhythm_text = rhythm_tokens(s, track, make_bar_grid(s));
    const arrange_settings& a = request.arrange;
    w.line(file_line(request));
    w.line(solo ? solo_header_line(*solo) : track_line(s, track.index, a.channels));
    if (!a.instrument.instrument.empty())
        w.line(instrument_line(a.instrument));
    w.line(tuning_line(a.instrument));
    w.line(capo_line(a.instrument));
    if (a.transpose != 0)
        w.line(transpose_line(a.transpose));
    w.line(tempo_line(s));
    w.line(meter_line(s));
    w.line(octave_line(a.octave, track.octave_shift));
    if (!track.columns.empty()) {
        w.line("");
        w.tab();
        if (w.stopped)
            return false;
        w.diagrams();
    }
    w.line(report_line(track.counts, a.channels));
    if (const std::string moved = moved_line(track.counts, track.octave_shift); !moved.empty())
        w.line(moved);
    if (solo)
        w.line(solo_voices_line(*solo));
    w.flush_output();
    return !w.stopped;
}

}  // namespace

std::string write_track_text(const score& s, const playable_request& request, const arranged_track& track,
                             const text_sink& write)
{
    bounded_sink bounded(write, request.budget.text_bytes);
    write_one_track(s, request, track, [&bounded](std::string_view piece) { return bounded(piece); });
    return bounded.outcome("text");
}

std::string write_playable_text(const score& s, const playable_request& request, const text_sink& write)
{
    bounded_sink bounded(write, request.budget.text_bytes);
    const text_sink sink = [&bounded](std::string_view piece) { return bounded(piece); };
    if (!request.solo.empty()) {
        const solo_part part = make_solo(s, request.solo, request.arrange);
        write_one_track(part.merged, request, arrange_solo(part, request.arrange), sink, &part);
        return bounded.outcome("text");
    }
    const bar_grid bars = make_bar_grid(s);
    std::vector<size_t> tracks;
    for (size_t i = 0; i < s.tracks.size(); ++i)
        if (track_requested(request, i))
            tracks.push_back(i);
    auto arrange = [&](size_t k) { return arrange_track(s, tracks[k], request.arrange, bars); };
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    // No threads here: one track at a time, its arrangement gone before the
    // next is made.
    for (size_t k = 0; k < tracks.size(); ++k) {
        if (k > 0 && !sink(request.text.line_end))
            break;
        if (!write_one_track(s, request, arrange(k), sink))
            break;
    }
#else
    // The next track is arranged while this one is written: at most two
    // arrangements are held at once, and every byte is written from this
    // thread, in track order. Once the sink says no, the track being
    // arranged is waited for (the future's end) and none is started.
    // A short track is arranged on this thread when it is needed: starting
    // a thread costs more than arranging a few thousand notes, and a file
    // of tens of thousands of tiny tracks would start as many.
    const auto start = [&](size_t k) {
        const bool short_track = s.tracks[tracks[k]].notes.size() < 4096;
        return std::async(short_track ? std::launch::deferred : std::launch::async, arrange, k);
    };
    std::future<arranged_track> next;
    if (!tracks.empty())
        next = start(0);
    for (size_t k = 0; k < tracks.size(); ++k) {
        arranged_track track = next.get();
        if (k + 1 < tracks.size())
            next = start(k + 1);
        if (k > 0 && !sink(request.text.line_end))
            break;
        if (!write_one_track(s, request, track, sink))
            break;
    }
#endif
    return bounded.outcome("text");
}
