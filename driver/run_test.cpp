/*
 * Runs whole conversions on small MIDI files built in the tests, then compares the text, the
 * reported errors and the result. Settings, file name and selection are process-wide, so tests
 * that call convert_file directly set them up first. The last group covers run_selection, which
 * its fixture puts back after each test. Expected texts use the form written without
 * desktop_build: no apostrophe after note names and a blank line after the suggestion.
 */
#include "driver/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/settings.h"
#include "tablature/note_store.h"
#include "tests/support/conversion_harness.h"
#include "tests/support/recording_front_end.h"

using testing::HasSubstr;

namespace {

// The title has 20 characters, hence (80 - 20) / 2 = 30 blanks; the empty line gets 40. The two
// last line ends are print_banner's own.
const std::string banner = std::string(30, ' ') + "QUINTARO Version 1.9\r\n" + std::string(40, ' ') + "\r\n\r\n\r\n";

TEST(print_banner, centres_the_title_and_an_empty_line)
{
    EXPECT_EQ(capture_output_of(print_banner), banner);
    // At 90 characters the blank count is negative, so no padding may appear and nothing may be
    // cut.
    EXPECT_EQ(capture_output([] { center_line(std::string(90, 'x').c_str()); }), std::string(90, 'x') + "\r\n");
}

TEST(convert_file, zero_tracks_give_banner_summary_and_an_empty_line)
{
    conversion_result r = convert_bytes(header_chunk(1, 0, 96));
    // The last line end is the one write_tablature adds after its track loop, which runs zero
    // times here.
    std::string summary = "Filename:     " + midi_file_name + "\r\nType:         Multiple Simultaneous Tracks\r\n"
                          "Tracks:       0\r\nEmpty Tracks: 0\r\n\r\n\r\n";
    EXPECT_EQ(r.output, banner + summary);
    EXPECT_EQ(r.result, 1);
}

TEST(convert_file, without_tab_printing_the_analysis_follows_the_banner)
{
    // Note 40 is 3 * 12 + 4, so "E3", and lies 52 - 40 = 12 below the lowest open string. With tab
    // printing off, the file summary must be missing too.
    conversion_result r = convert_bytes(midi_file_of(0, 96, {note_on(0, 0, 40, 9) + end_of_track()}), {.analyze = 1, .print_tab = 0});
    EXPECT_EQ(r.output, banner + "Notes:\r\n------\r\n\r\nLowest note:  E3.\r\nHighest note: E3.\r\n"
                                 "Lowest note is low!  Suggest option: '-t 12'.\r\n\r\n");
}

TEST(convert_file, the_version_setting_reads_no_file)
{
    tab_options = {};
    tab_options.show_version = 1;
    // Opening this name would fail, so a result of 1 with just the version line shows that the run
    // returned before the header was read.
    midi_file_name = "/nonexistent.mid";
    begin_capture();
    EXPECT_EQ(convert_file(), 1);
    EXPECT_EQ(finish_capture(), "\r\nThis is version 1.9 of QUINTARO, completed 05/18/95.\r\n");
    tab_options = {};
}

// The first run leaves two tracks, a chord, a range and a changed tuning in the globals; each
// expectation on the second run checks that one of these is gone.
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
    // The single note 62 gives 52 - 62 = -10. With tuning 1 left over, the lowest string would be
    // 50 and the suggestion -12.
    EXPECT_THAT(b.output, HasSubstr("Suggest option: '-t -10'."));
    // Row 0 puts string 6 at 52, where row 1 has 50.
    EXPECT_EQ(open_strings[5], 52);
}

TEST(convert_file, the_summary_counts_empty_tracks_and_the_output_loop_follows_the_header)
{
    // Three chunks, one of them empty and one of length 0.
    conversion_result r = convert_bytes(header_chunk(1, 3, 96) + track_chunk(end_of_track()) + track_chunk({}) +
                                        track_chunk(note_on(0, 0, 60, 9) + end_of_track()));
    // A track holding just its end event and a chunk of length 0 both count as empty, yet both
    // keep their place, so the note is printed under track 3.
    EXPECT_THAT(r.output, HasSubstr("Tracks:       3\r\nEmpty Tracks: 2\r\n\r\n"));
    EXPECT_THAT(r.output, HasSubstr("Track 3:\r\n"));
    EXPECT_TRUE(r.errors.empty());
}

// The format is checked after the file name is written, so the output has to end right after that
// line, with no type or track count.
TEST(convert_file, an_unknown_format_stops_at_the_summary)
{
    conversion_result r = convert_bytes(midi_file_of(3, 96, {note_on(0, 0, 60, 9) + end_of_track()}), {.override_errors = 1});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0], "Unknown MIDI file type '3'.");
    EXPECT_EQ(r.result, 0);
    // The reader has already taken in the whole track by now; the stop comes from write_tablature.
    EXPECT_THAT(r.output, testing::EndsWith("Filename:     " + midi_file_name + "\r\n"));
}

}

namespace {

TEST(convert_file, a_header_of_billions_of_tracks_reports_the_first_missing_one_only)
{
    // 0xFFFF announced tracks count as 4294967295; the file ends inside the first.
    conversion_result r = convert_bytes(header_chunk(1, 0xFFFF, 96) + spell("\"MTrk\" 00 00 00 10 00 90 3C 40 60 90 3E"));
    ASSERT_EQ(r.errors.size(), 1u);
    // Track 1 exists and is printed; track 2 is the first one missing, and the output loop must
    // stop there instead of going on to 4294967295.
    EXPECT_EQ(r.errors[0], "Can't find track 2 !");
    EXPECT_EQ(r.result, 1);
    // The summary shows the count as a signed 16-bit value, where 0xFFFF is -1.
    EXPECT_THAT(r.output, HasSubstr("Tracks:       -1\r\n"));
}

}

namespace {

// What a front end may leave out of a run; every test puts the defaults back.
class Selection : public ::testing::Test {
protected:
    // A run reads the selection without putting it back, so a mask left here would silently drop
    // notes in later tests.
    void TearDown() override { run_selection = run_selection_record{}; }
};

// Show that a channel left out is as if its events were not in the file: its
// notes' time goes on to the next note kept, its markers mark nothing, and
// its pitches are not in the analysis.
TEST_F(Selection, a_channel_left_out_converts_as_the_file_without_its_events)
{
    // The times of the dropped events have to add up: 48 + 0 + 48 gives the 96 before note 64, 96
    // + 0 the 96 before note 67, and 384 + 0 the 384 before note 72.
    const bytes with_drums = midi_file_of(0, 96, {note_on(0, 0, 60, 9) + note_on(48, 9, 36, 9) + vlq(0) + bytes{0xB9, 7, 100} +
                                                  note_on(48, 0, 64, 9) + note_on(96, 9, 90, 9) + note_on(0, 0, 67, 9) +
                                                  note_on(384, 9, 38, 9) + note_on(0, 0, 72, 9) + end_of_track()});
    const bytes without = midi_file_of(0, 96, {note_on(0, 0, 60, 9) + note_on(96, 0, 64, 9) + note_on(96, 0, 67, 9) +
                                               note_on(384, 0, 72, 9) + end_of_track()});
    const tab_options_record options{.analyze = 1, .show_channel = 1, .show_special = 1};
    const conversion_result expected = convert_bytes(without, options);
    // Clears bit 9 alone, giving 0xFDFF; channels count from 0.
    run_selection.channel_mask = static_cast<uint16_t>(~(1u << 9));
    conversion_result r = convert_bytes(with_drums, options);
    // The file names differ; everything after them is the same.
    auto after_name = [](const std::string& text) { return text.substr(text.find("\r\nType:")); };
    EXPECT_EQ(after_name(r.output), after_name(expected.output));
    // Note 72 is "C6". The dropped channel's 90 is higher and would show as "F#7" if it still
    // reached the analysis.
    EXPECT_THAT(r.output, HasSubstr("Highest note: C6."));
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(Selection, a_track_left_out_prints_nothing_and_is_not_in_the_analysis)
{
    const bytes song = midi_file_of(1, 96, {meta_text(0, 0x03, "Low") + note_on(0, 0, 40, 9) + end_of_track(),
                                            meta_text(0, 0x03, "High") + note_on(0, 1, 81, 9) + end_of_track(),
                                            meta_text(0, 0x03, "Middle") + note_on(0, 2, 64, 9) + end_of_track()});
    // Two entries for three tracks: index 2 lies past the end of the list, which leaves the third
    // track out just as false does for the first.
    run_selection.tracks = {false, true};
    conversion_result r = convert_bytes(song, {.analyze = 1});
    EXPECT_THAT(r.output, HasSubstr("Track 2:\r\nName: High."));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("Track 1:")));
    EXPECT_THAT(r.output, testing::Not(HasSubstr("Track 3:")));
    // Note 81 is 6 * 12 + 9, so "A6"; being both lowest and highest, it shows that 40 and 64 were
    // not counted.
    EXPECT_THAT(r.output, HasSubstr("Lowest note:  A6.\r\nHighest note: A6.\r\n"));
    // The summary is of the file; a track left out is not an empty one.
    EXPECT_THAT(r.output, HasSubstr("Tracks:       3\r\nEmpty Tracks: 0\r\n"));
    EXPECT_TRUE(r.errors.empty());
}

TEST_F(Selection, the_chord_line_and_the_diagrams_go_apart)
{
    const bytes c_major = midi_file_of(0, 96, {note_on(0, 0, 60, 9) + note_on(0, 0, 64, 9) + note_on(0, 0, 67, 9) + end_of_track()});
    // The blanks around the name tell the chord line from the diagram block, where the chord is
    // written " C :".
    const std::string chord_line = "    C  ";
    const std::string diagrams = "Chords:\r\n\r\n C :";
    struct {
        bool line, diagrams;
    } cases[] = {{true, true}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.line << ", diagrams " << c.diagrams);
        run_selection.chord_line = c.line;
        run_selection.chord_diagrams = c.diagrams;
        // show_chords stays on in each case, so a part that is missing was switched off by
        // run_selection.
        conversion_result r = convert_bytes(c_major, {.show_chords = 1});
        EXPECT_EQ(r.output.find(chord_line) != std::string::npos, c.line);
        EXPECT_EQ(r.output.find(diagrams) != std::string::npos, c.diagrams);
    }
}

// Calls convert_file directly because the printed name has to be "-" while the bytes come from a
// temporary file.
TEST_F(Selection, the_run_can_open_another_path_than_the_name_it_prints)
{
    const std::string path = write_temp_file(midi_file_of(0, 96, {note_on(0, 0, 60, 9) + end_of_track()}));
    run_selection.open_path = path;
    tab_options = {};
    midi_file_name = "-";
    // Errors recorded by earlier tests would otherwise fail the check for none below.
    reported_errors.clear();
    begin_capture();
    EXPECT_EQ(convert_file(), 1);
    const std::string output = finish_capture();
    EXPECT_THAT(output, HasSubstr("Filename:     -\r\n"));
    EXPECT_THAT(output, HasSubstr("Track 1:"));
    EXPECT_TRUE(reported_errors.empty());
    // The test wrote the temporary file, so it also removes it, after the run has finished
    // reading.
    unlink(path.c_str());
}

}
