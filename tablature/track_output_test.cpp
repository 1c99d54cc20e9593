/*
 * Runs output_track and lay_out_note against the global note store and compares the captured text,
 * or the state left behind, with values worked out by hand. The fixture puts the shared settings
 * and engine state back before a test and frees the tracks after it. A test sets its options,
 * fills tracks through start_track and store_note, prints through output_of, and often cuts the
 * text down with top_lines to one row per tab line. Options and `division` are globals read while
 * the layout runs, so they have to be set before the output is asked for.
 */
#include "tablature/track_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "chords/chords.h"
#include "core/out_stream.h"
#include "core/run_state.h"
#include "core/settings.h"
#include "driver/run.h"
#include "tablature/note_store.h"
#include "tablature/tab_line.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/recording_front_end.h"
#include "tests/support/worked_examples.h"

namespace {

class TrackOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The options are global: without this, a test that sets raw_track or a short line would
        // change the layout in the tests after it.
        tab_options = tab_options_record{};
        reset_engine_state();
        // lay_out_note_in_full raises this flag when it repeats a bar on a new line; clearing it
        // keeps one test's split bar out of the next test's first line.
        bar_continued = 0;
        reported_errors.clear();
    }
    void TearDown() override
    {
        free_tracks();
        // Puts back the limit of the test that cuts its output short, so that it does not carry
        // over.
        output_limit = 0;
    }
};

struct timed_note {
    int32_t dt;
    int pitch;
};

// One track of notes, each `dt` ticks after the one before.
void store_track(std::initializer_list<timed_note> notes, int numerator = 4, int denominator = 4)
{
    start_track();
    // output_track reads the signature once, when it prints, so it only has to be set before the
    // output, not before the notes.
    current_track->time_sig_numerator = static_cast<int16_t>(numerator);
    current_track->time_sig_denominator = static_cast<int16_t>(denominator);
    for (const timed_note& note : notes)
        store_note(note.dt, note.pitch, 0);
}

// `index` is 0-based, while the header and the error message show it plus one. Text printed while
// the track was being stored falls outside the capture.
std::string output_of(uint32_t index)
{
    return capture_output([index] { output_track(index); });
}

// The last text gets its CR LF too, so a closing "" stands for the empty line after the tab block.
std::string lines(std::initializer_list<const char*> texts)
{
    std::string out;
    for (const char* text : texts)
        out += std::string(text) + "\r\n";
    return out;
}

// The first line of each tab line block: the string 1 line shows the
// columns' kinds well enough (bars, markers, notes on string 1).
std::vector<std::string> top_lines(const std::string& text)
{
    std::vector<std::string> tops;
    size_t start = 0;
    bool block_start = true;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end - start);
        // Header lines such as "Track 1:" fail the test on the first character and leave
        // block_start set, so the string 1 row is still found after them. Once a row is taken, the
        // other rows are passed over until an empty line.
        if (line.empty())
            block_start = true;
        else if (block_start && (line[0] == '|' || line[0] == ' ' || line[0] == '-')) {
            tops.push_back(line);
            block_start = false;
        }
        start = end + 2;
    }
    return tops;
}

TEST_F(TrackOutput, DebugExampleInThreeFour)
{
    tab_options.debug = 1;
    start_track();
    start_track();
    set_track_text(*current_track, text_kind::track_name, "Lead");
    set_track_text(*current_track, text_kind::instrument, "Guitar");
    current_track->time_sig_numerator = 3;
    current_track->time_sig_denominator = 4;
    tab_options.debug = 0;  // the store's own trace is not part of this example
    store_note(0, 64, 0);
    store_note(96, 67, 0);
    // A 3/4 bar at division 96 is 3 * 4 * 96 / 4 = 288 ticks. The notes before it have used 96, so
    // 96 + 480 = 576 crosses two bar lines and leaves current_ticks at 0.
    store_note(480, 69, 0);
    tab_options.debug = 1;

    EXPECT_EQ(output_of(1), three_four_debug_example);
}

TEST_F(TrackOutput, HeaderShowsTheTextsThatAreThere)
{
    start_track();
    set_track_text(*current_track, text_kind::copyright, "(c) 1995");
    set_track_text(*current_track, text_kind::text, "Verse");
    // print_header asks for four kinds of text only, so lyric and marker must not appear. The
    // track name is among the four but was not set, and its line is left out.
    set_track_text(*current_track, text_kind::lyric, "not shown");
    set_track_text(*current_track, text_kind::marker, "not shown");
    store_note(0, 76, 0);
    EXPECT_EQ(output_of(0), lines({"Track 1:",
                                   "Copyright Notice: (c) 1995.",
                                   "Text: Verse.",
                                   "Time Signature: 4/4.",
                                   "",
                                   "|---0---|",
                                   "|K-----K|",
                                   "|I-----I|",
                                   "|R-----R|",
                                   "|U-----U|",
                                   "|-------|",
                                   ""}));

    // Raw mode drops the header lines but keeps the empty line that ends them, hence the leading
    // "".
    tab_options.raw_track = 1;
    EXPECT_EQ(output_of(0), lines({"", "|---0---|", "|K-----K|", "|I-----I|", "|R-----R|", "|U-----U|", "|-------|", ""}));
}

TEST_F(TrackOutput, EmptyAndMissingTracks)
{
    start_track();
    start_track();
    store_note(0, 60, 0);
    // A track without notes returns before its header and is no error; an index past the last
    // track is, and its message goes to report_error rather than into the output.
    EXPECT_EQ(output_of(0), "");
    EXPECT_TRUE(reported_errors.empty());
    EXPECT_EQ(output_of(2), "");
    EXPECT_EQ(reported_errors, std::vector<std::string>{"Can't find track 3 !"});
}

TEST_F(TrackOutput, BarsFallWhereTheTicksPassTheEndOfABar)
{
    tab_options.raw_track = 1;
    const struct {
        const char* what;
        std::initializer_list<timed_note> notes;
        int numerator, denominator;
        // Columns are three characters wide: "|--" starts the track, "-0-" is a note, "| |" a bar
        // and "--|" the end.
        const char* top;
        // Ticks used of the bar the last note falls in. Notes at 100 and 300 make 400, less one
        // bar of 384 leaves 16; without bars nothing is subtracted and the count runs on to 5000.
        int32_t ticks_after;
    } cases[] = {
        {"a bar before each downbeat", {{0, 76}, {384, 76}, {384, 76}}, 4, 4, "|---0-| |-0-| |-0---|", 0},
        {"two bars before a note two bars later", {{0, 76}, {768, 76}}, 4, 4, "|---0-| || |-0---|", 0},
        {"notes without time share a column", {{0, 76}, {0, 64}, {0, 67}}, 4, 4, "|---0---|", 0},
        {"time left over after the bar", {{100, 76}, {300, 76}}, 4, 4, "|---0-| |-0---|", 16},
        {"six-eight has bars of 288 ticks", {{0, 76}, {288, 76}}, 6, 8, "|---0-| |-0---|", 0},
        {"bars first when the first note starts late", {{400, 76}}, 4, 4, "|--| |-0---|", 16},
        {"numerator 0: no bars, the track still ends", {{0, 76}, {5000, 76}}, 0, 4, "|---0--0---|", 5000},
        {"denominator 0: no bars", {{0, 76}, {5000, 76}}, 4, 0, "|---0--0---|", 5000},
    };
    for (const auto& c : cases) {
        // Empties the store so that the track of each case is again at index 0.
        free_tracks();
        store_track(c.notes, c.numerator, c.denominator);
        std::vector<std::string> tops = top_lines(output_of(0));
        // Has to stop the test here, since tops[0] is read next.
        ASSERT_EQ(tops.size(), 1u) << c.what;
        EXPECT_EQ(tops[0], c.top) << c.what;
        EXPECT_EQ(current_ticks, c.ticks_after) << c.what;
    }
}

TEST_F(TrackOutput, BarLengthArithmetic)
{
    const struct {
        int32_t division;
        int16_t numerator, denominator;
        uint32_t bar;
    } cases[] = {
        {96, 4, 4, 384},
        {96, 3, 4, 288},
        {96, 6, 8, 288},
        {480, 7, 8, 1680},
        {96, 0, 4, 0},
        {0, 4, 4, 0},
        {96, 4, 0, 0},
        {96, 16384, 4, 0},                // times four wraps to 0 in 16 bits
        {96, 8192, 4, 1072955392u},       // times four is -32768: the product wraps
        {-96, 4, 4, 1073741440u},         // a negative division gives a huge bar
        {96, 4, -32768, 0},               // a divisor beyond the product
    };
    for (const auto& c : cases) {
        // bar_length takes the division from this global, not from an argument. For 6/8 at 96 it
        // computes 6 * 4 * 96 = 2304, and 2304 / 8 = 288.
        division = c.division;
        EXPECT_EQ(bar_length(c.numerator, c.denominator), c.bar)
            << c.division << " " << c.numerator << "/" << c.denominator;
    }
}

TEST_F(TrackOutput, NegativeDivisionShowsNoBars)
{
    // The bar becomes 1073741440 ticks, far beyond the 100384 these notes add up to, so no bar
    // line is reached.
    division = -96;
    tab_options.raw_track = 1;
    store_track({{0, 76}, {384, 76}, {100000, 76}});
    EXPECT_EQ(top_lines(output_of(0)), std::vector<std::string>{"|---0--0--0---|"});
}

TEST_F(TrackOutput, ABarInTheLastColumnIsSplitOverTwoLines)
{
    tab_options.raw_track = 1;
    // The third note brings the ticks to 96 + 288 = 384, a full bar. The bar takes the fourth and
    // last column, so it prints as "|  " there and as "  |" on the next line.
    tab_options.tab_line_count = 4;
    // start, note, note, bar | bar, note, end
    store_track({{0, 76}, {96, 76}, {288, 76}});
    EXPECT_EQ(top_lines(output_of(0)), (std::vector<std::string>{"|---0--0-|  ", "  |-0---|"}));
}

TEST_F(TrackOutput, ALineFullOfNotesFollowedByABarOpensWithAWholeBar)
{
    tab_options.raw_track = 1;
    // Here the line is already full of notes when the bar falls due. It is printed first, and the
    // bar then goes whole into column 0 of the new line, with nothing to repeat.
    tab_options.tab_line_count = 3;
    // start, note, note | bar, note, end
    store_track({{0, 76}, {96, 76}, {288, 76}});
    EXPECT_EQ(top_lines(output_of(0)), (std::vector<std::string>{"|---0--0-", "| |-0---|"}));
}

TEST_F(TrackOutput, OneColumnLinesPrintEveryColumnAlone)
{
    tab_options.raw_track = 1;
    // The bar fills its one-column line and is repeated on the next, which it fills as well, so it
    // is printed twice.
    tab_options.tab_line_count = 1;
    store_track({{0, 76}, {384, 76}});
    EXPECT_EQ(top_lines(output_of(0)),
              (std::vector<std::string>{"|--", "-0-", "|  ", "|  ", "-0-", "--|"}));
}

TEST_F(TrackOutput, ASettingBelowOneIsTakenAsOne)
{
    tab_options.raw_track = 1;
    tab_options.tab_line_count = 0;
    store_track({{0, 76}});
    EXPECT_EQ(top_lines(output_of(0)), (std::vector<std::string>{"|--", "-0-", "--|"}));
}

TEST_F(TrackOutput, ABarCarriesTheMarkerOfTheNoteAfterIt)
{
    tab_options.raw_track = 1;
    tab_options.show_special = 1;
    tab_options.show_channel = 1;
    start_track();
    store_note(0, 76, 3);
    store_note(384, 76, 4);
    // Marks the note stored just before, so it must follow that store_note. In the expected rows
    // the bar column repeats the P but shows no channel.
    mark_last_note('P');
    std::string text = output_of(0);
    EXPECT_NE(text.find("\r\n    3     4    \r\n       P  P    \r\n"), std::string::npos) << text;
}

TEST_F(TrackOutput, LongTracksFillLineAfterLine)
{
    tab_options.raw_track = 1;
    start_track();
    // The 99 steps of 96 ticks come to 9504, which holds 24 whole bars of 384.
    for (int i = 0; i < 100; ++i)
        store_note(i == 0 ? 0 : 96, 76, 0);
    std::vector<std::string> tops = top_lines(output_of(0));
    // Four notes and a bar make five columns, so every bar after the fifth
    // falls into a last column and opens the next line again: 1 start, 100
    // notes, 24 bars, 4 repeated bars and 1 end are five full lines.
    ASSERT_EQ(tops.size(), 5u);
    for (size_t i = 0; i < tops.size(); ++i) {
        // 26 columns of three characters.
        EXPECT_EQ(tops[i].size(), 78u) << i;
        EXPECT_EQ(tops[i].substr(0, 3), i == 0 ? "|--" : "  |") << i;
        EXPECT_EQ(tops[i].substr(75), i == 4 ? "--|" : "|  ") << i;
    }
}

// Bars of one tick, and notes 2^28 ticks apart: each note asks for some
// 5 GB of bar columns. The layout ends with the output at its limit.
TEST_F(TrackOutput, StopsWhenTheOutputStops)
{
    division = 1;
    start_track();
    current_track->time_sig_numerator = 1;
    // With division 1 this gives 1 * 4 * 1 / 4 = 1 tick per bar.
    current_track->time_sig_denominator = 4;
    store_note(0, 76, 0);
    for (int i = 0; i < 1000; ++i)
        store_note(0x0FFFFFFF, 76, 0);
    output_limit = 1 << 20;
    const auto start = std::chrono::steady_clock::now();
    const std::string text = output_of(0);
    // The bar loop asks output_stopped on each round; without that, a single note would keep it
    // going for some 268 million rounds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(output_stopped());
    EXPECT_LE(text.size(), 1u << 20);
    EXPECT_GT(text.size(), (1u << 20) - 1000) << "every line that fits is written";
}

TEST_F(TrackOutput, LayOutNoteOnItsOwnStartsALine)
{
    tab_line.columns.clear();
    // Column 0 is a valid number, but with no columns it still reaches the vector's size, and that
    // is what sends the note to the path that calls reset_line.
    tab_line.current_column = 0;
    lay_out_note(76, 2, 'C', 0, 4, 4);
    ASSERT_EQ(tab_line.columns.size(), 26u);
    // The note lands in column 0, since output_track, which places the start column, was not
    // involved and a `dt` of 0 does not move on.
    EXPECT_EQ(tab_line.columns[0].info_label, note_column);
    EXPECT_EQ(tab_line.columns[0].frets[0], 0);
    EXPECT_EQ(tab_line.columns[0].channel, 2);
}

}
