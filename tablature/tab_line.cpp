#include "tablature/tab_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "chords/chords.h"
#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"

tab_line_record tab_line;
int16_t bar_continued = 0;

namespace {

// The whole rendering of one line is built here and written in one piece;
// kept between lines so that its storage is reused.
std::string block;

// Cells are copied four bytes at a time; the fourth byte is overwritten by
// the next cell or by the line end, and the block keeps room for it.
using cell = char[4];

constexpr cell start_cells[6] = {"|--", "|K-", "|I-", "|R-", "|U-", "|--"};
constexpr cell end_cells[6] = {"--|", "-K|", "-I|", "-R|", "-U|", "--|"};

// Every cell of three characters, by index: the frets -1 (not played) to 99
// at fret + 1, then the marks, the bar and its halves, and the track's start
// and end cells on strings 1 to 6.
constexpr int fret_cell_count = 101;
constexpr int question_cell = 101;
constexpr int bar_cell = 102;
constexpr int last_column_bar_cell = 103;
constexpr int continued_bar_cell = 104;
constexpr int start_cell = 105;
constexpr int end_cell = 111;
constexpr int cell_count = 117;

struct cell_table {
    cell cells[cell_count];
};

constexpr cell_table make_cells()
{
    cell_table table{};
    for (int fret = -1; fret <= 99; ++fret) {
        char* c = table.cells[fret + 1];
        if (fret < 0) {
            c[0] = c[1] = c[2] = '-';
        } else if (fret <= 9) {
            c[0] = '-';
            c[1] = static_cast<char>('0' + fret);
            c[2] = '-';
        } else {
            c[0] = '-';
            c[1] = static_cast<char>('0' + fret / 10);
            c[2] = static_cast<char>('0' + fret % 10);
        }
    }
    const char* const marks[4] = {"-?-", "| |", "|  ", "  |"};
    for (int k = 0; k < 3; ++k) {
        for (int m = 0; m < 4; ++m)
            table.cells[question_cell + m][k] = marks[m][k];
        for (int s = 0; s < 6; ++s) {
            table.cells[start_cell + s][k] = start_cells[s][k];
            table.cells[end_cell + s][k] = end_cells[s][k];
        }
    }
    return table;
}

constexpr cell_table cells = make_cells();

// A column that shows no frets of its own is drawn from a row of stand-in
// "frets", each one less than the index of its cell: at index -label, and
// for a bar at the end of a full line or continuing one at 7 and 8.
struct stand_in_rows {
    int16_t rows[9][6];
};

constexpr stand_in_rows make_stand_in_rows()
{
    stand_in_rows table{};
    for (int s = 0; s < 6; ++s) {
        table.rows[-below_range_column][s] = static_cast<int16_t>(s == 5 ? question_cell - 1 : -1);
        table.rows[-off_fretboard_column][s] = static_cast<int16_t>(s == 0 ? question_cell - 1 : -1);
        table.rows[-bar_column][s] = bar_cell - 1;
        table.rows[-track_start_column][s] = static_cast<int16_t>(start_cell + s - 1);
        table.rows[-track_end_column][s] = static_cast<int16_t>(end_cell + s - 1);
        table.rows[7][s] = last_column_bar_cell - 1;
        table.rows[8][s] = continued_bar_cell - 1;
    }
    return table;
}

constexpr stand_in_rows stand_ins = make_stand_in_rows();

// The widest cell: "-%2d" of a fret no placement gives, up to "-32767".
constexpr size_t widest_cell = 6;
// Lines under the string lines: channel, special, chord names (at most four
// characters, so two lines at most) and the blank line.
constexpr size_t most_extra_lines = 5;

char* put_cell(char* out, const char* c)
{
    std::memcpy(out, c, 4);
    return out + 3;
}

char* put_fret(char* out, int fret)
{
    if (fret >= -1 && fret <= 99)
        return put_cell(out, cells.cells[fret + 1]);
    if (fret < 0)
        return put_cell(out, "---");
    char wide[16];
    const int length = snprintf(wide, sizeof wide, "-%2d", fret);
    std::memcpy(out, wide, static_cast<size_t>(length));
    return out + length;
}

char* put_line_end(char* out)
{
    out[0] = '\r';
    out[1] = '\n';
    return out + 2;
}

void wait_for_return()
{
    // The player reads the line before pressing RETURN.
    if (out_stream != nullptr)
        fflush(out_stream);
    int c;
    do
        c = getchar();
    while (c != '\n' && c != EOF);
}

}

namespace {

// A line of fresh columns, kept at the size of the last line begun: a new
// line is then one copy, where filling it column by column cost more.
std::vector<tab_column> fresh_line;

}

void reset_line()
{
    const size_t count = static_cast<size_t>(line_column_count());
    if (fresh_line.size() != count) {
        tab_column fresh{};
        for (int16_t& fret : fresh.frets)
            fret = -1;
        fresh.info_label = empty_column;
        fresh.channel = -1;
        fresh.special = ' ';
        fresh_line.assign(count, fresh);
    }
    static_assert(std::is_trivially_copyable_v<tab_column>);
    if (tab_line.columns.size() == count)
        std::memcpy(tab_line.columns.data(), fresh_line.data(), count * sizeof(tab_column));
    else
        tab_line.columns = fresh_line;
    tab_line.current_column = 0;
    hand_fret = 0;
}

namespace {

enum class drawing { done, needs_wide_cells, stopped };

// What a column's cells are drawn from: its own frets for a note column, or
// a row of stand-ins. Null for a label no line can show, after reporting it
// and writing what came before it, as cell by cell: the first string line up
// to this column, `first_line` bytes.
const int16_t* frets_to_draw(const tab_column& column, int index, int16_t full_count, const char* base,
                             size_t first_line, bool& is_note)
{
    const int kind = -column.info_label;
    if (kind < 1 || kind > 6) {
        out_write(base, first_line);
        report_error(format_error_text("Unknown internal info label %d.", column.info_label));
        return nullptr;
    }
    // A bar in the last column of a full line is split: "|  " here and "  |"
    // at the start of the next line make one "| |".
    int bar_row = -bar_column;
    if (index == full_count - 1)
        bar_row = 7;
    else if (index == 0 && bar_continued)
        bar_row = 8;
    // Note columns and columns of unplayable notes follow each other without
    // a pattern a branch could learn: the source is picked by index.
    const int is_bar = kind == -bar_column;
    const int row = kind + ((bar_row - kind) & -is_bar);
    is_note = kind == -note_column;
    const int16_t* const sources[2] = {stand_ins.rows[row], column.frets};
    return sources[is_note];
}

// The six string lines, each cell three characters wide, written where they
// end up: line s at s times the line's length. Needs a wider cell for a fret
// beyond 99 or below -1, which no placement gives; nothing is written then.
drawing draw_string_lines(char* base, const tab_column* columns, int count, int16_t full_count)
{
    const size_t line = 3 * static_cast<size_t>(count) + 2;
    for (int i = 0; i < count; ++i) {
        bool is_note;
        const int16_t* const frets = frets_to_draw(columns[i], i, full_count, base, 3 * static_cast<size_t>(i), is_note);
        if (frets == nullptr)
            return drawing::stopped;
        // A note's fret must stay among the fret cells; stand-ins go beyond.
        const unsigned last_index = is_note ? fret_cell_count - 1 : cell_count - 1;
        char* const out = base + 3 * static_cast<size_t>(i);
        for (int s = 0; s < 6; ++s) {
            const unsigned index = static_cast<unsigned>(frets[s] + 1);
            if (index > last_index)
                return drawing::needs_wide_cells;
            std::memcpy(out + line * static_cast<size_t>(s), cells.cells[index], 4);
        }
    }
    for (int s = 0; s < 6; ++s)
        put_line_end(base + line * static_cast<size_t>(s) + 3 * static_cast<size_t>(count));
    return drawing::done;
}

// The six string lines when some cell is wider than three characters: each
// built in a stretch of its own, column by column, and closed up afterwards.
// Returns where they end, or null when a bad label stopped the line.
char* draw_string_lines_of_any_width(char* base, const tab_column* columns, int count, int16_t full_count)
{
    const size_t stretch = widest_cell * static_cast<size_t>(count) + 4;
    char* string_end[6];
    for (int s = 0; s < 6; ++s)
        string_end[s] = base + stretch * static_cast<size_t>(s);
    for (int i = 0; i < count; ++i) {
        bool is_note;
        const int16_t* const frets =
            frets_to_draw(columns[i], i, full_count, base, static_cast<size_t>(string_end[0] - base), is_note);
        if (frets == nullptr)
            return nullptr;
        for (int s = 0; s < 6; ++s)
            string_end[s] = is_note ? put_fret(string_end[s], frets[s]) : put_cell(string_end[s], cells.cells[frets[s] + 1]);
    }
    char* out = put_line_end(string_end[0]);
    for (int s = 1; s < 6; ++s) {
        const char* from = base + stretch * static_cast<size_t>(s);
        const size_t length = static_cast<size_t>(string_end[s] - from);
        std::memmove(out, from, length);
        out = put_line_end(out + length);
    }
    return out;
}
}

void render_tab_line()
{
    const int16_t full_count = line_column_count();
    int count = tab_line.current_column;
    if (count < 0)
        count = 0;
    if (count > static_cast<int>(tab_line.columns.size()))
        count = static_cast<int>(tab_line.columns.size());
    const tab_column* const columns = tab_line.columns.data();

    const size_t needed = (widest_cell * static_cast<size_t>(count) + 4) * (6 + most_extra_lines);
    if (block.size() < needed)
        block.resize(needed);
    char* const base = block.data();
    char* out = base + 6 * (3 * static_cast<size_t>(count) + 2);
    switch (draw_string_lines(base, columns, count, full_count)) {
    case drawing::done:
        break;
    case drawing::stopped:
        return;
    case drawing::needs_wide_cells:
        out = draw_string_lines_of_any_width(base, columns, count, full_count);
        if (out == nullptr)
            return;
        break;
    }

    if (tab_options.show_channel) {
        // A blank for no channel (-1), else its hexadecimal digit; notes and
        // markers alternate without a pattern, so the blank is picked by
        // index rather than by a branch.
        static constexpr char channel_chars[] = " 0123456789ABCDEF";
        for (int i = 0; i < count; ++i) {
            const int channel = columns[i].channel;
            out[0] = ' ';
            out[1] = channel_chars[((channel & 0x0F) + 1) & -static_cast<int>(channel != -1)];
            out[2] = ' ';
            out += 3;
        }
        out = put_line_end(out);
    }
    if (tab_options.show_special) {
        for (int i = 0; i < count; ++i) {
            out[0] = ' ';
            out[1] = static_cast<char>(columns[i].special);
            out[2] = ' ';
            out += 3;
        }
        out = put_line_end(out);
    }
    if (tab_options.show_chords && !run_selection.chord_line) {
        // The diagrams after the tablature still name every chord played.
        for (int i = 0; i < count; ++i)
            recognise_chord(columns[i].frets);
    } else if (tab_options.show_chords) {
        // Names run down in slices of three characters, right-aligned, one
        // line per slice, as many lines as the longest name needs.
        struct chord_name {
            const char* text;
            size_t length;
        };
        static std::vector<chord_name> names;
        names.resize(static_cast<size_t>(count));
        size_t longest = 0;
        for (int i = 0; i < count; ++i) {
            const char* text = recognise_chord(columns[i].frets);
            // The names have three or four characters: counted here, they
            // cost less than a call of strlen.
            size_t length = 0;
            while (length < 8 && text[length] != '\0')
                ++length;
            if (length == 8)
                length = strlen(text);
            names[i] = {text, length};
            longest = std::max(longest, length);
        }
        for (size_t start = 0; start == 0 || start < longest; start += 3) {
            for (const chord_name& name : names) {
                if (name.length >= start + 3) {
                    // Three characters and the one after them, at least the end.
                    out = put_cell(out, name.text + start);
                    continue;
                }
                const size_t slice = name.length > start ? name.length - start : 0;
                std::memset(out, ' ', 3 - slice);
                std::memcpy(out + 3 - slice, name.text + start, slice);
                out += 3;
            }
            out = put_line_end(out);
        }
    }
    out = put_line_end(out);
    out_write(block.data(), static_cast<size_t>(out - block.data()));

    if (tab_options.wait_return)
        wait_for_return();
    bar_continued = 0;
}
