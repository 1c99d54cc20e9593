/*
 * Drives the tab line renderer and compares the bytes it writes with expected text, down to line
 * ends and blank lines. Most tests build columns by hand, copy them into the shared tab_line and
 * capture what render_tab_line prints; the first stores notes and runs a whole track through
 * output_track. The options, tab_line, bar_continued and the list of reported errors are globals,
 * so they are set to a known state before each test. Options that affect the width must be set
 * before a line is rendered, because rendering begins by sizing the line.
 */
#include "tablature/tab_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "chords/chords.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "driver/run.h"
#include "tablature/note_store.h"
#include "tablature/track_output.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/recording_front_end.h"
#include "tests/support/worked_examples.h"

namespace {

class TabLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        tab_options = tab_options_record{};
        reset_engine_state();
        // A line stopped by an unknown label returns before the renderer clears this flag, so a
        // test can end with it still at 1.
        bar_continued = 0;
        reported_errors.clear();
    }
    void TearDown() override { free_tracks(); }
};

// Strings without a fret in the list get -1, not played: {3} is fret 3 on string 1 and nothing on
// the other five. The label is a plain int so that tests can also pass labels that name no kind of
// column.
tab_column column_of(int label, std::vector<int> frets = {}, int channel = -1, char special = ' ')
{
    tab_column column{};
    for (int s = 0; s < 6; ++s)
        column.frets[s] = static_cast<int16_t>(s < static_cast<int>(frets.size()) ? frets[s] : -1);
    column.info_label = static_cast<int16_t>(label);
    column.channel = static_cast<int16_t>(channel);
    column.special = special;
    return column;
}

// reset_line comes first because it sizes the columns to the current setting and puts
// current_column back to 0; the count is therefore stored after it. More columns than the setting
// allows make at() throw.
std::string render(const std::vector<tab_column>& columns)
{
    reset_line();
    for (size_t i = 0; i < columns.size(); ++i)
        tab_line.columns.at(i) = columns[i];
    tab_line.current_column = static_cast<int16_t>(columns.size());
    return capture_output(render_tab_line);
}

// An empty text gives a bare line end, which is how the blank line closing each rendered block is
// expected.
std::string lines(std::initializer_list<const char*> texts)
{
    std::string out;
    for (const char* text : texts)
        out += std::string(text) + "\r\n";
    return out;
}

// The ten-column line of the user guide: chords, a marker, a note below the
// range, a bar in the last column and a note out of reach.
TEST_F(TabLine, TenColumnExampleIsExact)
{
    tab_options.tab_line_count = 10;
    tab_options.show_channel = 1;
    tab_options.show_special = 1;
    tab_options.show_chords = 1;
    start_track();
    store_note(0, 60, 0);
    store_note(0, 64, 0);
    store_note(0, 67, 0);
    store_note(96, 65, 0);
    mark_last_note('C');
    store_note(96, 66, 0);
    store_note(96, 67, 0);
    store_note(96, 40, 9);
    store_note(128, 69, 9);
    store_note(128, 70, 9);
    store_note(128, 71, 9);
    store_note(96, 98, 0);

    std::string text = capture_output([] { output_track(0); });
    // output_track writes the track's heading ahead of the tablature, so the expected text starts
    // with two heading lines and a blank one.
    EXPECT_EQ(text, lines({"Track 1:", "Time Signature: 4/4.", ""}) + ten_column_example);
    EXPECT_EQ(chord_used[0], 1);  // " C "
    EXPECT_EQ(bar_continued, 0);
}

TEST_F(TabLine, CellsOfEveryKindOfColumn)
{
    struct cell_case {
        const char* what;
        tab_column column;
        // Only bars depend on it: index 0 can continue a bar from the line before, and index 3 is
        // the last column, where a bar is split.
        int index;        // where the column stands in a line of 4 columns
        int continued;    // bar_continued
        const char* cells[6];
    };
    const cell_case cases[] = {
        {"frets 0, 9, 10, 21 and none", column_of(note_column, {0, 9, 10, 21, -1, 5}), 1, 0,
         {"-0-", "-9-", "-10", "-21", "---", "-5-"}},
        {"below the range", column_of(below_range_column, {3, 3, 3, 3, 3, 3}), 1, 0,
         {"---", "---", "---", "---", "---", "-?-"}},
        {"off the fretboard", column_of(off_fretboard_column, {3}), 1, 0,
         {"-?-", "---", "---", "---", "---", "---"}},
        {"bar inside the line", column_of(bar_column), 1, 1, {"| |", "| |", "| |", "| |", "| |", "| |"}},
        {"bar opening a line", column_of(bar_column), 0, 0, {"| |", "| |", "| |", "| |", "| |", "| |"}},
        {"bar continued from the line before", column_of(bar_column), 0, 1,
         {"  |", "  |", "  |", "  |", "  |", "  |"}},
        {"bar in the last column", column_of(bar_column), 3, 1, {"|  ", "|  ", "|  ", "|  ", "|  ", "|  "}},
        {"track start", column_of(track_start_column), 1, 0, {"|--", "|K-", "|I-", "|R-", "|U-", "|--"}},
        {"track end", column_of(track_end_column), 1, 0, {"--|", "-K|", "-I|", "-R|", "-U|", "--|"}},
    };
    tab_options.tab_line_count = 4;
    for (const cell_case& c : cases) {
        std::vector<tab_column> columns(4, column_of(note_column));
        columns[c.index] = c.column;
        bar_continued = static_cast<int16_t>(c.continued);
        std::string text = render(columns);
        for (int s = 0; s < 6; ++s) {
            // Four cells of three characters and the line end make 14 bytes, so string s starts at
            // s * 14 and the cell at index 3 covers bytes 9 to 11.
            std::string line = text.substr(static_cast<size_t>(s) * 14, 14);
            EXPECT_EQ(line.substr(static_cast<size_t>(c.index) * 3, 3), c.cells[s]) << c.what << ", string " << s + 1;
            EXPECT_EQ(line.substr(12), "\r\n") << c.what;
        }
        // The two bytes beyond the six string lines are the blank line; the default options add no
        // other.
        EXPECT_EQ(text.size(), 6u * 14 + 2) << c.what;
        EXPECT_EQ(bar_continued, 0) << c.what;
    }
}

// No placement gives such frets, but a cell shows whatever a column holds:
// a wide one makes its string line longer and leaves the others as they are.
TEST_F(TabLine, FretsBeyondTwoDigitsWidenTheirCell)
{
    // Fret 123 does not fit a three-character cell, so the fast drawing gives up and the line is
    // drawn again with cells of varying width. Below -1 a fret shows as unplayed, and 32767 fills
    // the widest cell, six characters.
    std::string text = render({column_of(note_column, {123, -7, 99, 32767}), column_of(note_column, {1, 2, 3, 4, 5, 6})});
    EXPECT_EQ(text, lines({"-123-1-", "----2-", "-99-3-", "-32767-4-", "----5-", "----6-", ""}));
}

TEST_F(TabLine, ChannelAndSpecialLines)
{
    tab_options.show_channel = 1;
    tab_options.show_special = 1;
    std::string text = render({column_of(track_start_column), column_of(note_column, {0}, 0, 'C'),
                               column_of(note_column, {1}, 9), column_of(bar_column, {}, -1, 'W'),
                               column_of(below_range_column, {}, 10, 'P'), column_of(note_column, {2}, 15, 'V')});
    // Six columns make string lines of 20 bytes, so the channel line starts at 120. Channels 10
    // and 15 show as A and F, and -1 leaves a blank.
    EXPECT_EQ(text.substr(6 * 20), lines({"    0  9     A  F ", "    C     W  P  V ", ""}));
}

TEST_F(TabLine, FourCharacterChordNamesTakeASecondLine)
{
    tab_options.show_chords = 1;
    const tab_column c_sharp_minor_seventh = column_of(note_column, {0, 1, 1, 11});  // E, C, G#, C#
    const tab_column c_major = column_of(note_column, {0, 1, 0, 2, 3});
    std::string text = render({column_of(track_start_column), c_sharp_minor_seventh, c_major, column_of(bar_column)});
    // Names are cut into slices of three from the left and each slice is right-aligned: C#m7 gives
    // "C#m" and then "  7", while the shorter names are blank on the second line.
    EXPECT_EQ(text.substr(6 * 14), lines({"   C#m C    ", "     7      ", ""}));
    EXPECT_EQ(chord_used[37], 1);
    EXPECT_EQ(chord_used[0], 1);
}

TEST_F(TabLine, WithoutExtraLinesALineIsSixStringsAndABlankLine)
{
    std::string text = render({column_of(track_start_column), column_of(note_column, {0}), column_of(track_end_column)});
    EXPECT_EQ(text, lines({"|---0---|", "|K-----K|", "|I-----I|", "|R-----R|", "|U-----U|", "|-------|", ""}));
}

TEST_F(TabLine, UnknownLabelStopsTheLineWhereItStands)
{
    // Labels are negated and must then lie between 1 and 6: 0 and 7 fall below that range, -7
    // above it.
    for (int label : {0, 7, -7}) {
        reported_errors.clear();
        tab_options.show_channel = 1;
        bar_continued = 1;
        std::string text = render({column_of(track_start_column), column_of(note_column, {0}),
                                   column_of(label), column_of(note_column, {1})});
        // Two cells of the first string line and no line end: the other strings and the channel
        // line asked for above are never written.
        EXPECT_EQ(text, "|---0-") << label;
        EXPECT_EQ(reported_errors, std::vector<std::string>{"Unknown internal info label " + std::to_string(label) + "."});
        // The flag is cleared only at the end of a completed line.
        EXPECT_EQ(bar_continued, 1);
    }
}

TEST_F(TabLine, UnknownLabelAfterAWideCellStopsTheLineWhereItStands)
{
    // The wide fret stands before the bad label, so the fast drawing gives up without reaching the
    // label and the error is reported once, by the wide drawing.
    std::string text = render({column_of(track_start_column), column_of(note_column, {123}), column_of(0),
                               column_of(note_column, {1})});
    EXPECT_EQ(text, "|---123");
    EXPECT_EQ(reported_errors, std::vector<std::string>{"Unknown internal info label 0."});
}

TEST_F(TabLine, ResetSizesTheLineToTheSetting)
{
    // Settings below 1 still give one column; 32767 is the largest an int16_t holds.
    const struct {
        int setting;
        size_t columns;
    } cases[] = {{26, 26}, {10, 10}, {60, 60}, {1, 1}, {0, 1}, {-5, 1}, {32767, 32767}};
    for (const auto& c : cases) {
        tab_options.tab_line_count = static_cast<int16_t>(c.setting);
        // Values other than 0, so that the checks below show reset_line clearing them.
        hand_fret = 9;
        tab_line.current_column = 4;
        reset_line();
        ASSERT_EQ(tab_line.columns.size(), c.columns) << c.setting;
        EXPECT_EQ(line_column_count(), static_cast<int16_t>(c.columns));
        EXPECT_EQ(tab_line.current_column, 0);
        EXPECT_EQ(hand_fret, 0);
        const tab_column& last = tab_line.columns.back();
        EXPECT_EQ(last.info_label, empty_column);
        EXPECT_EQ(last.channel, -1);
        EXPECT_EQ(last.special, ' ');
        EXPECT_EQ(last.frets[5], -1);
    }
}

TEST_F(TabLine, LinesLongerThanFiftyColumnsArePrintedWhole)
{
    tab_options.tab_line_count = 60;
    std::vector<tab_column> columns(60, column_of(note_column, {5}));
    columns[59] = column_of(bar_column);
    std::string text = render(columns);
    std::string first = text.substr(0, text.find("\r\n"));
    // 60 cells of three characters; the last one starts at 177 and holds the left half of the
    // split bar.
    ASSERT_EQ(first.size(), 180u);
    EXPECT_EQ(first.substr(0, 3), "-5-");
    EXPECT_EQ(first.substr(177), "|  ");
}

// The pause after each line takes one line of input, or the end of input.
TEST_F(TabLine, WaitReturnReadsOneLineOfInput)
{
    // Standard input is replaced by a pipe for this test, and the saved descriptor puts it back at
    // the end.
    int saved = dup(STDIN_FILENO);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const char typed[] = "go on\nrest";
    ASSERT_EQ(write(pipe_ends[1], typed, sizeof typed - 1), static_cast<ssize_t>(sizeof typed - 1));
    // With both writing ends gone, reading past "rest" gives the end of input instead of blocking.
    close(pipe_ends[1]);
    dup2(pipe_ends[0], STDIN_FILENO);
    close(pipe_ends[0]);
    clearerr(stdin);

    tab_options.wait_return = 1;
    render({column_of(track_start_column)});
    // The pause took "go on" and its newline and nothing more, so the next character is the first
    // of "rest".
    EXPECT_EQ(getchar(), 'r');
    render({column_of(track_start_column)});  // "est" and then the end of input
    EXPECT_EQ(getchar(), EOF);

    dup2(saved, STDIN_FILENO);
    close(saved);
    // The end of input reached above stays flagged on stdin until it is cleared, even though the
    // descriptor has been restored.
    clearerr(stdin);
}

}
