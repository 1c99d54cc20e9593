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

constexpr char start_cells[6][4] = {"|--", "|K-", "|I-", "|R-", "|U-", "|--"};
constexpr char end_cells[6][4] = {"--|", "-K|", "-I|", "-R|", "-U|", "--|"};

void append_cell(const char* cell)
{
    block.append(cell, 3);
}

void append_fret(int fret)
{
    if (fret < 0) {
        append_cell("---");
    } else if (fret <= 9) {
        const char cell[3] = {'-', static_cast<char>('0' + fret), '-'};
        block.append(cell, 3);
    } else if (fret <= 99) {
        const char cell[3] = {'-', static_cast<char>('0' + fret / 10), static_cast<char>('0' + fret % 10)};
        block.append(cell, 3);
    } else {
        char cell[16];
        snprintf(cell, sizeof cell, "-%2d", fret);
        block.append(cell);
    }
}

// Appends the cell of one string line; false for a label no line can show.
bool append_string_cell(const tab_column& column, int string, int index, int16_t full_count)
{
    switch (column.info_label) {
    case note_column:
        append_fret(column.frets[string]);
        return true;
    case below_range_column:
        append_cell(string == 5 ? "-?-" : "---");
        return true;
    case off_fretboard_column:
        append_cell(string == 0 ? "-?-" : "---");
        return true;
    case bar_column:
        // A bar in the last column of a full line is split: "|  " here and
        // "  |" at the start of the next line make one "| |".
        if (index == full_count - 1)
            append_cell("|  ");
        else if (index == 0 && bar_continued)
            append_cell("  |");
        else
            append_cell("| |");
        return true;
    case track_start_column:
        append_cell(start_cells[string]);
        return true;
    case track_end_column:
        append_cell(end_cells[string]);
        return true;
    default:
        return false;
    }
}

void append_channel_line(int count)
{
    static constexpr char hex_digits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        const int channel = tab_line.columns[i].channel;
        if (channel == -1) {
            append_cell("   ");
        } else {
            const char cell[3] = {' ', hex_digits[channel & 0x0F], ' '};
            block.append(cell, 3);
        }
    }
    block.append(line_end);
}

void append_special_line(int count)
{
    for (int i = 0; i < count; ++i) {
        const char cell[3] = {' ', static_cast<char>(tab_line.columns[i].special), ' '};
        block.append(cell, 3);
    }
    block.append(line_end);
}

// Chord names run down in slices of three characters, one line per slice,
// as many lines as the longest name needs.
void append_chord_lines(int count)
{
    static std::vector<const char*> names;
    names.resize(static_cast<size_t>(count));
    size_t longest = 0;
    for (int i = 0; i < count; ++i) {
        names[i] = recognise_chord(tab_line.columns[i]);
        longest = std::max(longest, strlen(names[i]));
    }
    for (size_t start = 0; start == 0 || start < longest; start += 3) {
        for (const char* name : names) {
            const size_t length = strlen(name);
            const size_t slice = length > start ? std::min<size_t>(length - start, 3) : 0;
            block.append(3 - slice, ' ');
            if (slice > 0)
                block.append(name + start, slice);
        }
        block.append(line_end);
    }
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

int16_t line_column_count()
{
    return tab_options.tab_line_count < 1 ? 1 : tab_options.tab_line_count;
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

    block.clear();
    for (int string = 0; string < 6; ++string) {
        for (int i = 0; i < count; ++i) {
            const tab_column& column = tab_line.columns[i];
            if (!append_string_cell(column, string, i, full_count)) {
                // What came before the bad cell stays written, as it would
                // have been cell by cell; the line stops here.
                out_write(block.data(), block.size());
                report_error(format_error_text("Unknown internal info label %d.", column.info_label));
                return;
            }
        }
        block.append(line_end);
    }
    if (tab_options.show_channel)
        append_channel_line(count);
    if (tab_options.show_special)
        append_special_line(count);
    if (tab_options.show_chords)
        append_chord_lines(count);
    block.append(line_end);
    out_write(block.data(), block.size());

    if (tab_options.wait_return)
        wait_for_return();
    bar_continued = 0;
}
