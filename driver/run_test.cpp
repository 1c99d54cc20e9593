#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tablature/note_store.h"
#include "tests/support/conversion_harness.h"

using testing::HasSubstr;

namespace {

const std::string banner = std::string(30, ' ') + "QUINTARO Version 1.9\r\n" + std::string(40, ' ') + "\r\n\r\n\r\n";

TEST(print_banner, centres_the_title_and_an_empty_line)
{
    EXPECT_EQ(capture_output_of(print_banner), banner);
    EXPECT_EQ(capture_output([] { center_line(std::string(90, 'x').c_str()); }), std::string(90, 'x') + "\r\n");
}

TEST(convert_file, zero_tracks_give_banner_summary_and_an_empty_line)
{
    conversion_result r = convert_bytes(header_chunk(1, 0, 96));
    std::string summary = "Filename:     " + midi_file_name + "\r\nType:         Multiple Simultaneous Tracks\r\n"
                          "Tracks:       0\r\nEmpty Tracks: 0\r\n\r\n\r\n";
    EXPECT_EQ(r.output, banner + summary);
    EXPECT_EQ(r.result, 1);
}

TEST(convert_file, without_tab_printing_the_analysis_follows_the_banner)
{
    conversion_result r = convert_bytes(midi_file_of(0, 96, {note_on(0, 0, 40, 9) + end_of_track()}), {.analyze = 1, .print_tab = 0});
    EXPECT_EQ(r.output, banner + "Notes:\r\n------\r\n\r\nLowest note:  E3.\r\nHighest note: E3.\r\n"
                                 "Lowest note is low!  Suggest option: '-t 12'.\r\n\r\n");
}

TEST(convert_file, the_version_setting_reads_no_file)
{
    tab_options = {};
    tab_options.show_version = 1;
    midi_file_name = "/nonexistent.mid";
    begin_capture();
    EXPECT_EQ(convert_file(), 1);
    EXPECT_EQ(finish_capture(), "\r\nThis is version 1.9 of QUINTARO, completed 05/18/95.\r\n");
    tab_options = {};
}

TEST(convert_file, a_second_run_keeps_nothing_of_the_first)
{
    bytes first = midi_file_of(1, 96, {note_on(0, 0, 60, 9) + note_on(0, 0, 64, 9) + note_on(0, 0, 67, 9) + end_of_track(),
                                       note_on(0, 0, 50, 9) + end_of_track()});
    conversion_result a = convert_bytes(first, {.analyze = 1, .show_chords = 1, .tuning = 1});
    EXPECT_THAT(a.output, HasSubstr(" C :"));
    EXPECT_THAT(a.output, HasSubstr("Track 2:"));
    conversion_result b = convert_bytes(midi_file_of(0, 96, {note_on(0, 0, 62, 9) + end_of_track()}), {.analyze = 1, .show_chords = 1});
    EXPECT_THAT(b.output, testing::Not(HasSubstr("Track 2:")));
    EXPECT_THAT(b.output, HasSubstr("Chords:\r\n\r\n  None.\r\n\r\n"));
    EXPECT_THAT(b.output, HasSubstr("Lowest note:  D5.\r\nHighest note: D5.\r\n"));
    EXPECT_THAT(b.output, HasSubstr("Suggest option: '-t -10'."));
    EXPECT_EQ(open_strings[5], 52);
}

TEST(convert_file, the_summary_counts_empty_tracks_and_the_output_loop_follows_the_header)
{
    // Three chunks, one of them empty and one of length 0.
    conversion_result r = convert_bytes(header_chunk(1, 3, 96) + track_chunk(end_of_track()) + track_chunk({}) +
                                        track_chunk(note_on(0, 0, 60, 9) + end_of_track()));
    EXPECT_THAT(r.output, HasSubstr("Tracks:       3\r\nEmpty Tracks: 2\r\n\r\n"));
    EXPECT_THAT(r.output, HasSubstr("Track 3:\r\n"));
    EXPECT_TRUE(r.errors.empty());
}

TEST(convert_file, an_unknown_format_stops_at_the_summary)
{
    conversion_result r = convert_bytes(midi_file_of(3, 96, {note_on(0, 0, 60, 9) + end_of_track()}), {.override_errors = 1});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "Unknown MIDI file type '3'.");
    EXPECT_EQ(r.result, 0);
    EXPECT_THAT(r.output, testing::EndsWith("Filename:     " + midi_file_name + "\r\n"));
}

}

namespace {

TEST(convert_file, a_header_of_billions_of_tracks_reports_the_first_missing_one_only)
{
    // 0xFFFF announced tracks count as 4294967295; the file ends inside the first.
    conversion_result r = convert_bytes(header_chunk(1, 0xFFFF, 96) + spell("\"MTrk\" 00 00 00 10 00 90 3C 40 60 90 3E"));
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "Can't find track 2 !");
    EXPECT_EQ(r.result, 1);
    EXPECT_THAT(r.output, HasSubstr("Tracks:       -1\r\n"));
}

}
