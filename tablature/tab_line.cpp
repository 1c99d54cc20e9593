#include "tablature/tab_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "chords/chords.h"
#include "core/front_end.h"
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

// The cell of every fret a cell of three characters can show: -1 (not
// played) to 99, at index fret + 1.
struct fret_cell_table {
    cell cells[101];
};

constexpr fret_cell_table make_fret_cells()
{
    fret_cell_table table{};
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
    return table;
}

constexpr fret_cell_table fret_cells = make_fret_cells();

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
        return put_cell(out, fret_cells.cells[fret + 1]);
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

void reset_line()
{
    tab_column fresh{};
    for (int16_t& fret : fresh.frets)
        fret = -1;
    fresh.info_label = empty_column;
    fresh.channel = -1;
    fresh.special = ' ';
    tab_line.columns.assign(static_cast<size_t>(line_column_count()), fresh);
    tab_line.current_column = 0;
    hand_fret = 0;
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

    // Each string line is built in a stretch of its own, column by column,
    // and the six are closed up afterwards, since a cell may be wider than
    // three characters.
    const size_t stretch = widest_cell * static_cast<size_t>(count) + 4;
    const size_t needed = stretch * (6 + most_extra_lines);
    if (block.size() < needed)
        block.resize(needed);
    char* const base = block.data();
    char* string_end[6];
    for (int s = 0; s < 6; ++s)
        string_end[s] = base + stretch * static_cast<size_t>(s);

    for (int i = 0; i < count; ++i) {
        const tab_column& column = columns[i];
        switch (column.info_label) {
        case note_column:
            for (int s = 0; s < 6; ++s)
                string_end[s] = put_fret(string_end[s], column.frets[s]);
            break;
        case below_range_column:
            for (int s = 0; s < 6; ++s)
                string_end[s] = put_cell(string_end[s], s == 5 ? "-?-" : "---");
            break;
        case off_fretboard_column:
            for (int s = 0; s < 6; ++s)
                string_end[s] = put_cell(string_end[s], s == 0 ? "-?-" : "---");
            break;
        case bar_column: {
            // A bar in the last column of a full line is split: "|  " here
            // and "  |" at the start of the next line make one "| |".
            const char* bar = "| |";
            if (i == full_count - 1)
                bar = "|  ";
            else if (i == 0 && bar_continued)
                bar = "  |";
            for (int s = 0; s < 6; ++s)
                string_end[s] = put_cell(string_end[s], bar);
            break;
        }
        case track_start_column:
            for (int s = 0; s < 6; ++s)
                string_end[s] = put_cell(string_end[s], start_cells[s]);
            break;
        case track_end_column:
            for (int s = 0; s < 6; ++s)
                string_end[s] = put_cell(string_end[s], end_cells[s]);
            break;
        default:
            // What came before the bad cell stays written, as it would have
            // been cell by cell: the first string line up to this column.
            out_write(base, static_cast<size_t>(string_end[0] - base));
            report_error(format_error_text("Unknown internal info label %d.", column.info_label));
            return;
        }
    }

    char* out = put_line_end(string_end[0]);
    for (int s = 1; s < 6; ++s) {
        const char* from = base + stretch * static_cast<size_t>(s);
        const size_t length = static_cast<size_t>(string_end[s] - from);
        std::memmove(out, from, length);
        out = put_line_end(out + length);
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
    if (tab_options.show_chords) {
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
            const char* text = recognise_chord(columns[i]);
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
