// Loading and the track views on the headless layer: Open Midifile, the
// note and the Tracks menu, All Tracks, the track items, the 50000-character
// view, Save Tabulature, and every message of these commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
#include "windows/application.h"
#include "windows/loading.h"
#include "windows/tab.h"
#include "windows/test_support/tab_fixture.h"

namespace {

using loading_test = tab_fixture;
using menu_items = std::vector<std::pair<std::string, uint32_t>>;

// Golden views live in windows/testdata; QUINTARO_UPDATE_GOLDEN=1 rewrites
// them from the program's own output.
void expect_golden(const std::string& name, const std::string& actual)
{
    // The path starts from the source directory, not the working directory, so a test that changes
    // the current directory can still find its golden file.
    std::string path = std::string(QUINTARO_SOURCE_DIR) + "/windows/testdata/" + name;
    // The rewrite comes before the read below, so in update mode the comparison checks the text
    // against itself. The unnamed stream closes at the end of its statement, which puts the bytes
    // on disk before they are read back.
    if (std::getenv("QUINTARO_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << actual;
    std::ifstream file(path, std::ios::binary);
    // A failed ASSERT leaves only this helper: the calling test carries on with its next
    // statement.
    ASSERT_TRUE(file) << path;
    // The extra parentheses around the first iterator keep this a variable definition. Without
    // them it would be parsed as a function declaration.
    std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(actual, expected) << name;
}

// The whole path of one successful Open: the dialog record, the conversion, the view, the note and
// the menu. The file has three tracks with the middle one empty, so both forms of the menu label
// occur.
TEST_F(loading_test, open_shows_the_whole_text_notes_the_tracks_and_builds_the_tracks_menu)
{
    write_midi("song.mid", three_track_song());
    open_midi("song.mid");

    ASSERT_EQ(file_dialogs().size(), 1u);
    const shown_file_dialog& dialog = file_dialogs()[0];
    EXPECT_FALSE(dialog.save);
    EXPECT_EQ(dialog.owner, main_window);
    EXPECT_EQ(dialog.title, "Load Midifile");
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_STREQ(dialog.filters[0].description, "MID");
    EXPECT_STREQ(dialog.filters[0].pattern, "*.mid");
    EXPECT_EQ(dialog.filter_index, 1);
    // The two flags of file_dialog together: 0x0800 for a path that must exist and 0x0002 for the
    // overwrite prompt.
    EXPECT_EQ(dialog.flags, 0x0802u);
    EXPECT_EQ(dialog.default_extension, "MID");

    EXPECT_EQ(midi_file_name, "song.mid");
    expect_golden("three_tracks_all.txt", view_text());
    // The temporary file marks the start of each track with the byte 0xFA. load_tab_text must drop
    // it, or it would show up as a stray character.
    EXPECT_EQ(view_text().find('\xFA'), std::string::npos);

    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].owner, main_window);
    EXPECT_EQ(message_boxes()[0].text, "3 tracks read in.");
    EXPECT_EQ(message_boxes()[0].caption, "Note:");
    EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand);

    // Track items count from 1000 and labels from 1, which is why show_track_item subtracts 999:
    // command 1002 becomes track 3.
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}, {"Track 1", 1000}, {"Track 2 (e)", 1001},
                                         {"Track 3", 1002}}));
    // The arrow is set before the result of convert_file is looked at, so a failed run gives the
    // cursor back too.
    ASSERT_EQ(cursor_history().size(), 2u);
    EXPECT_TRUE(is_wait_cursor(cursor_history()[0]));
    EXPECT_EQ(cursor_history()[1], arrow_cursor);
}

TEST_F(loading_test, each_track_item_shows_the_text_of_its_track_and_all_tracks_brings_the_whole_back)
{
    write_midi("song.mid", three_track_song());
    open_midi("song.mid");
    std::string whole = view_text();
    const char* goldens[] = {"three_tracks_track1.txt", "three_tracks_track2.txt", "three_tracks_track3.txt"};
    // Each item reads the temporary file again and overwrites tab_buffer, so the view and the text
    // that Print Tab uses have to agree after every choice.
    for (uint32_t track = 0; track < 3; ++track) {
        choose_command(main_window, cmd_first_track + track);
        expect_golden(goldens[track], view_text());
        EXPECT_STREQ(tab_buffer, view_text().c_str());
    }
    // All Tracks loads into the kept buffer (allocate 0). The text fits because Open sized that
    // buffer from the same file.
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(view_text(), whole);
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."});
}

// fill_tracks_menu removes the old items by command number before it appends the new ones. With
// four entries in the popup it deletes 1000 to 1002 and leaves All Tracks, which has a number of
// its own.
TEST_F(loading_test, a_second_file_replaces_the_track_items_of_the_first)
{
    open_midi(write_midi("three.mid", three_track_song()));
    open_midi(write_midi("one.mid", midi_file_of(0, 96, {note_on(0, 0, 60, 64) + note_off(96, 0, 60) + end_of_track()})));
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}, {"Track 1", 1000}}));
    EXPECT_EQ(take_message_texts(), (std::vector<std::string>{"3 tracks read in.", "1 tracks read in."}));
}

// Cancel returns before a name is taken over, so nothing is converted: no temporary file appears
// and the buffer stays null, as it was before the first Open.
TEST_F(loading_test, cancelling_the_open_dialog_changes_nothing)
{
    set_window_text(edit_window, "before");
    cancel_file_dialog();
    choose_command(main_window, cmd_open_midifile);
    EXPECT_EQ(view_text(), "before");
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(temp_tab_file));
    EXPECT_EQ(tab_buffer, nullptr);
}

// A missing file is not stopped by the check made for FIFOs and folders. The run itself reports it
// and still counts as a success with no tracks, so the view is emptied and the old track items go.
TEST_F(loading_test, a_name_that_does_not_exist_is_reported_and_still_loads_the_empty_output)
{
    open_midi(write_midi("song.mid", three_track_song()));
    take_message_texts();
    open_midi("missing.mid");
    std::vector<std::string> texts = take_message_texts();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "Can't open MIDI file 'missing.mid'.\r\n");
    EXPECT_EQ(texts[1], "Can't read MIDI header.");
    EXPECT_EQ(texts[2], "0 tracks read in.");
    EXPECT_EQ(view_text(), "");
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}}));
}

// On a failed run show_classic_conversion returns before it loads the text or rebuilds the menu.
// Items of the earlier song therefore remain and can still be chosen, although the file they were
// made from is gone.
TEST_F(loading_test, after_a_failed_run_the_view_and_menu_stay_and_the_old_track_items_show_empty_tracks)
{
    write_midi("song.mid", three_track_song());
    open_midi("song.mid");
    std::string shown = view_text();
    take_message_texts();
    // The second track chunk is not a track chunk.
    bytes broken = header_chunk(1, 2, 96) + track_chunk(end_of_track()) + spell(R"("MTrX" 00 00 00 04 00 FF 2F 00)");
    // The header promises two tracks. The first chunk is good, so the run fails only after it has
    // begun to work through the file.
    open_midi(write_midi("broken.mid", broken));
    std::vector<std::string> texts = take_message_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Can't read MIDI track.");
    EXPECT_EQ(view_text(), shown);
    EXPECT_EQ(tracks_menu().size(), 4u);
    // The failed run's file went at once.
    EXPECT_FALSE(std::filesystem::exists(temp_tab_file));
    // After the failure the track items read the null device, which ends at once. Empty text
    // becomes "Empty Track.", and the call counts as shown, so no error box appears.
    for (uint32_t track = 0; track < 3; ++track) {
        choose_command(main_window, cmd_first_track + track);
        EXPECT_EQ(view_text(), "Empty Track.") << track;
    }
    // The null device reports size 0, so the kept buffer is cut to an empty string. The
    // placeholder belongs to the single-track view alone.
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(view_text(), "");
    EXPECT_TRUE(message_boxes().empty());
    // The next good Open writes and shows its file again.
    open_midi("song.mid");
    EXPECT_EQ(view_text(), shown);
    EXPECT_TRUE(std::filesystem::exists(temp_tab_file));
}

// A bar of one tick and a delta of 2^28 - 1 ticks ask for gigabytes of bar
// columns: the run stops where its output passes the limit, and what it
// wrote goes. (The limit is a gigabyte; lowered here to keep the test fast.)
TEST_F(loading_test, a_run_whose_output_passes_the_limit_stops_and_leaves_no_file)
{
    // The limit is a global that this test changes, so its normal value is checked first and put
    // back at the end.
    EXPECT_EQ(output_limit, tab_output_limit);
    open_midi(write_midi("song.mid", three_track_song()));
    std::string shown = view_text();
    take_message_texts();
    // One mebibyte: enough for the ordinary song, which is already converted by now, and soon
    // passed by the runaway one.
    output_limit = 1 << 20;
    bytes runaway = midi_file_of(0, 1, {time_signature(0, 1, 2) + note_on(0, 0, 64, 90) + spell("FF FF FF 7F 90 43 5A") +
                                        end_of_track()});
    open_midi(write_midi("runaway.mid", runaway));
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Can't write MIDI output."});
    EXPECT_FALSE(std::filesystem::exists(temp_tab_file));
    EXPECT_EQ(view_text(), shown);
    // Reached even when a check above fails, because EXPECT, unlike ASSERT, does not leave the
    // test.
    output_limit = tab_output_limit;
}

TEST_F(loading_test, a_fifo_a_device_or_a_folder_is_refused_at_once_and_the_view_stays)
{
    open_midi(write_midi("song.mid", three_track_song()));
    std::string shown = view_text();
    take_message_texts();
    std::string fifo = path_of("pipe.mid");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // One of each kind that may_be_read refuses. The device would never come to an end if it were
    // read, and the FIFO has no writer.
    for (const std::string& name : {fifo, std::string("/dev/zero"), path_of("")}) {
        open_midi(name);  // a FIFO would hold open() until some writer came
        EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Can't open MIDI file '" + name + "'.\r\n"}) << name;
        EXPECT_EQ(view_text(), shown) << name;
        // The name is assigned only after the check, so a refused choice leaves the earlier song
        // as the current one.
        EXPECT_EQ(midi_file_name, path_of("song.mid")) << name;
        EXPECT_EQ(tracks_menu().size(), 4u) << name;
    }
    EXPECT_EQ(message_boxes().size(), 0u);
}

// show_track_text gives the placeholder both for blank text after a separator and for a track
// number beyond the last separator, so the views come out the same whether or not the separators
// are written.
TEST_F(loading_test, with_the_tab_output_suppressed_every_track_item_shows_an_empty_track)
{
    tab_options.print_tab = 0;
    open_midi(write_midi("song.mid", three_track_song()));
    for (uint32_t track = 0; track < 3; ++track) {
        choose_command(main_window, cmd_first_track + track);
        EXPECT_EQ(view_text(), "Empty Track.") << track;
    }
}

TEST_F(loading_test, an_unwritable_temporary_file_stops_open_with_the_core_message)
{
    // A folder cannot be opened for writing, so the run fails before any output. load_tab_text is
    // not reached, which is why the buffer is still null below.
    std::filesystem::create_directory(temp_tab_file);  // a folder in its place
    open_midi(write_midi("song.mid", three_track_song()));
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Can't open temporary MIDI output file."});
    EXPECT_EQ(tab_buffer, nullptr);
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}}));
}

TEST_F(loading_test, a_long_file_name_is_kept_whole)
{
    // With its extension the name has 154 characters. It has to survive in midi_file_name and in
    // the heading of the text.
    std::string name(150, 'n');
    name += ".mid";
    write_midi(name, three_track_song());
    open_midi(name);
    EXPECT_EQ(midi_file_name, name);
    EXPECT_NE(view_text().find("Filename:     " + name + "\r\n"), std::string::npos);
}

TEST_F(loading_test, the_track_views_keep_working_after_the_current_directory_changes)
{
    open_midi(write_midi("song.mid", three_track_song()));
    std::filesystem::create_directory(path_of("elsewhere"));
    // Moving away after the conversion shows that the temporary file is found again without help
    // from the current directory.
    std::filesystem::current_path(path_of("elsewhere"));
    choose_command(main_window, cmd_first_track + 2);
    EXPECT_NE(view_text().find("Bass"), std::string::npos);
    choose_command(main_window, cmd_all_tracks);
    EXPECT_NE(view_text().find("Filename:     " + path_of("song.mid")), std::string::npos);
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."});
}

// Two states are tried: before any Open, when there is no buffer, and after an Open whose
// temporary file has since been removed.
TEST_F(loading_test, all_tracks_and_the_track_items_report_what_they_cannot_show)
{
    // All Tracks tests the buffer first and so can ask for a file. A track item has no such test
    // and gives its general message for either cause.
    choose_command(main_window, cmd_all_tracks);
    choose_command(main_window, cmd_first_track);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[0].text, "Open a MIDI file first.");
    EXPECT_EQ(message_boxes()[0].owner, main_window);
    EXPECT_EQ(message_boxes()[0].caption, "Error");
    EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand);
    EXPECT_EQ(message_boxes()[1].text, "Can't read single track.");
    EXPECT_EQ(message_boxes()[1].owner, main_window);
    EXPECT_EQ(message_boxes()[1].icon(), mb_iconhand);
    clear_message_boxes();

    open_midi(write_midi("song.mid", three_track_song()));
    clear_message_boxes();
    // The buffer still exists, so All Tracks gets past its first check and fails on opening the
    // file instead.
    std::filesystem::remove(temp_tab_file);
    choose_command(main_window, cmd_all_tracks);
    choose_command(main_window, cmd_first_track);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[0].text, "Can't read temporary tab file.");
    // This message goes through report_error, whose box belongs to the view. The boxes of note_box
    // belong to the main window.
    EXPECT_EQ(message_boxes()[0].owner, edit_window);
    EXPECT_EQ(message_boxes()[1].text, "Can't read single track.");
}

TEST_F(loading_test, track_items_past_the_thousandth_get_numbers_the_window_ignores)
{
    build_tracks_menu(main_window, 1002);
    menu_items items = tracks_menu();
    ASSERT_EQ(items.size(), 1003u);
    // Entry 0 is All Tracks, so entry 1000 is track 1000 with command 1000 + 999 = 1999.
    EXPECT_EQ(items[1000], (std::pair<std::string, uint32_t>{"Track 1000 (e)", 1999}));
    EXPECT_EQ(items[1002], (std::pair<std::string, uint32_t>{"Track 1002 (e)", 2001}));
    // Open rebuilds the popup from 1003 entries: it deletes commands 1000 to 2001, then adds the
    // three of this song.
    open_midi(write_midi("song.mid", three_track_song()));
    clear_message_boxes();
    std::string shown = view_text();
    choose_command(main_window, 2000);
    EXPECT_EQ(view_text(), shown);
    EXPECT_TRUE(message_boxes().empty());
    // Rebuilding removes every earlier track item.
    build_tracks_menu(main_window, 0);
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}}));
}

// load_tab_file and show_track on files the test writes itself.
class view_file_test : public tab_fixture {
protected:
    int16_t load(const std::string& content, int16_t allocate = 1)
    {
        // The path is a temporary string whose characters last until the end of the full
        // expression, so they stay valid throughout the call.
        return load_tab_file(main_window, edit_window, write_file("view.tmp", content).c_str(), allocate);
    }
};

TEST_F(view_file_test, a_file_of_exactly_50000_bytes_is_read_whole_and_one_more_is_truncated)
{
    // The limit is inclusive: 50000 bytes are not "greater than" it, so no warning comes. The
    // extra byte in the second load brings the warning and is left out.
    ASSERT_EQ(load(std::string(50000, 'a')), 1);
    EXPECT_EQ(view_text().size(), 50000u);
    EXPECT_TRUE(message_boxes().empty());

    ASSERT_EQ(load(std::string(50000, 'a') + "b"), 1);
    EXPECT_EQ(view_text(), std::string(50000, 'a'));
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].text, "Tabulature truncated.  View tracks individually.\n");
    EXPECT_EQ(message_boxes()[0].caption, "Edit Buffer");
    EXPECT_EQ(message_boxes()[0].flags, mb_ok);
    EXPECT_EQ(message_boxes()[0].owner, main_window);
    // The allocation is the limit plus 80 bytes, not the file size plus 80. The spare room takes
    // the terminator, a late LF and the "Empty Track." text.
    EXPECT_EQ(tab_buffer_size, 50080u);
}

TEST_F(view_file_test, a_line_end_on_the_last_place_is_read_whole)
{
    // The CR has index 49999, the last place within the limit. Reading it raises the limit to
    // 50001, so the LF at index 50000 is taken and reading stops there.
    std::string text = std::string(49999, 'a') + "\r\nnext line\r\n";
    ASSERT_EQ(load(text), 1);
    EXPECT_EQ(std::string(tab_buffer), std::string(49999, 'a'));  // the CR LF, then trimmed
    // The LF came along, but nothing of the next line.
    EXPECT_EQ(view_text().find("next"), std::string::npos);
}

TEST_F(view_file_test, separators_are_dropped_and_do_not_count_against_the_limit)
{
    // A separator is stored but not counted, so the next character overwrites it. The file has
    // 50003 bytes, which brings the warning although no letter is lost.
    std::string text = "\xFA" + std::string(25000, 'a') + "\xFA" + std::string(25000, 'b') + "\xFA";
    ASSERT_EQ(load(text), 1);
    EXPECT_EQ(view_text(), std::string(25000, 'a') + std::string(25000, 'b'));
    ASSERT_EQ(message_boxes().size(), 1u);  // the file on disk is larger than 50000
}

TEST_F(view_file_test, trailing_blank_lines_and_spaces_never_reach_the_view_and_line_ends_stay_cr_lf)
{
    // Only the end of the whole text is trimmed, so the blank after "one" stays. Byte 0x1A does
    // not end the reading in binary mode, and it is not white space, so the trim stops at it.
    ASSERT_EQ(load("one \r\ntwo\x1A\r\n  \r\n\r\n\t \r\n"), 1);
    EXPECT_EQ(view_text(), "one \r\ntwo\x1A");
}

TEST_F(view_file_test, nothing_is_read_without_a_name_or_a_file)
{
    // All four calls return before the buffer is replaced, so it is still null afterwards. They
    // also stay silent: telling the user is left to the caller.
    EXPECT_EQ(load_tab_file(main_window, edit_window, nullptr, 1), 0);
    EXPECT_EQ(load_tab_file(main_window, edit_window, "", 1), 0);
    EXPECT_EQ(load_tab_file(main_window, edit_window, path_of("none.tmp").c_str(), 1), 0);
    EXPECT_EQ(load_tab_file(main_window, edit_window, path_of("view.tmp").c_str(), 0), 0);  // no buffer yet
    EXPECT_EQ(tab_buffer, nullptr);
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(view_file_test, reloading_a_grown_file_into_the_kept_buffer_stays_inside_it)
{
    ASSERT_EQ(load("short\r\n"), 1);
    // Seven bytes of text plus the spare 80.
    ASSERT_EQ(tab_buffer_size, 87u);
    // With allocate 0 the buffer keeps its size, so the limit drops from 5000 to 86 and the last
    // byte is left for the terminator. There is no warning, since 5000 is below the view limit.
    ASSERT_EQ(load(std::string(5000, 'x'), 0), 1);
    EXPECT_EQ(view_text(), std::string(86, 'x'));
    EXPECT_EQ(tab_buffer_size, 87u);
}

TEST_F(view_file_test, show_track_takes_the_text_between_its_separator_and_the_next)
{
    // The banner stands before the first separator and belongs to no track. A hex escape swallows
    // any hex digits that follow it, so text placed directly after \xFA must not begin with a
    // digit or a letter from a to f.
    std::string file = write_file("view.tmp", "banner\r\n\xFAone\r\n\r\n\xFA  \r\n\xFAthree\r\ntrailer\r\n\r\n");
    // show_track never allocates: it needs the buffer that this load creates.
    ASSERT_EQ(load_tab_file(main_window, edit_window, file.c_str(), 1), 1);
    struct case_t {
        int16_t track;
        const char* view;
    };
    // Track 2 holds only blanks, which the trim removes. Track 3 has no separator after it and
    // runs to the end of the file. For track 4 the search meets the end of the file first, which
    // still counts as shown.
    for (case_t c : {case_t{1, "one"}, case_t{2, "Empty Track."}, case_t{3, "three\r\ntrailer"},
                     case_t{4, "Empty Track."}}) {
        ASSERT_EQ(show_track(edit_window, file.c_str(), c.track), 1) << c.track;
        EXPECT_EQ(view_text(), c.view) << c.track;
    }
    EXPECT_EQ(show_track(edit_window, path_of("none.tmp").c_str(), 1), 0);
    EXPECT_EQ(show_track(edit_window, "", 1), 0);
    free_tab_buffer();
    // The file opens, but without a buffer there is nowhere to put the text, so it is closed again
    // and 0 returned.
    EXPECT_EQ(show_track(edit_window, file.c_str(), 1), 0);
}

TEST_F(view_file_test, a_track_keeps_its_first_50000_characters)
{
    // The buffer has 50080 bytes, yet the view limit caps a track at 50000. The other 10000
    // characters are read and dropped until the next separator.
    std::string file = write_file("view.tmp", "\xFA" + std::string(60000, 't') + "\xFA" + "next");
    ASSERT_EQ(load_tab_file(main_window, edit_window, file.c_str(), 1), 1);
    ASSERT_EQ(show_track(edit_window, file.c_str(), 1), 1);
    EXPECT_EQ(view_text(), std::string(50000, 't'));
}

class save_test : public tab_fixture {
protected:
    void save_as(const std::string& path)
    {
        // The answer must be queued first, because the dialog runs inside choose_command.
        answer_file_dialog(path);
        choose_command(main_window, cmd_save_tabulature);
    }
};

TEST_F(save_test, save_tabulature_writes_the_view_with_its_edits_and_cr_lf_line_ends)
{
    open_midi(write_midi("song.mid", three_track_song()));
    clear_message_boxes();
    // An empty selection at position 0 puts the caret at the start, so the typed line goes in
    // ahead of the text.
    send_message(edit_window, em_setsel, 0, 0);
    type_into_view(edit_window, "My song\r\n");
    std::string edited = view_text();
    save_as(path_of("song.tab"));

    const shown_file_dialog& dialog = file_dialogs().back();
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.title, "Save Tabulature");
    EXPECT_STREQ(dialog.filters[0].description, "TAB");
    EXPECT_STREQ(dialog.filters[0].pattern, "*.tab");
    EXPECT_EQ(dialog.flags, 0x0802u);
    EXPECT_EQ(dialog.default_extension, "TAB");

    EXPECT_EQ(read_file(path_of("song.tab")), edited);
    EXPECT_EQ(edited.rfind("My song\r\nQUINTARO", 0), std::string::npos);  // the banner line starts with blanks
    // Saving copies the view back into the buffer, so the edits reach Print Tab as well.
    EXPECT_STREQ(tab_buffer, edited.c_str());  // what Print Tab prints afterwards
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(save_test, a_view_grown_past_its_buffer_is_saved_whole)
{
    open_midi(write_midi("song.mid", three_track_song()));
    std::string more(20000, 'm');
    // Selecting from 0 to -1 takes the whole text, so the typed characters replace it. The save
    // then needs 20001 bytes with the terminator, and the buffer is enlarged if it is smaller.
    send_message(edit_window, em_setsel, 0, -1);
    type_into_view(edit_window, more);
    save_as(path_of("big.tab"));
    EXPECT_EQ(read_file(path_of("big.tab")), more);
}

// Clear Buffer empties the view but leaves the buffer allocated. With a null buffer the save would
// stop at its first message and write nothing.
TEST_F(save_test, after_clear_buffer_an_empty_file_is_written)
{
    open_midi(write_midi("song.mid", three_track_song()));
    choose_command(main_window, cmd_clear_buffer);
    save_as(path_of("empty.tab"));
    ASSERT_TRUE(std::filesystem::exists(path_of("empty.tab")));
    EXPECT_EQ(read_file(path_of("empty.tab")), "");
}

TEST_F(save_test, its_messages_and_a_cancelled_dialog)
{
    choose_command(main_window, cmd_save_tabulature);
    EXPECT_TRUE(file_dialogs().empty());
    open_midi(write_midi("song.mid", three_track_song()));
    // Queued after open_midi, which uses a dialog of its own. The cancelled save adds no message
    // to the list below.
    cancel_file_dialog();
    choose_command(main_window, cmd_save_tabulature);
    // Opening a file for writing does not create folders, so the missing one makes fopen fail.
    save_as(path_of("no/such/folder.tab"));
    std::vector<std::string> texts = take_message_texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"No tabulature to write out.", "3 tracks read in.",
                                               "Can't open tabulature file for write."}));
    EXPECT_FALSE(std::filesystem::exists(path_of("no")));
}

// Characters typed that the 8-bit text cannot hold would be saved as '?'
// without a word: the user is asked first, and Cancel writes nothing.
TEST_F(save_test, typed_characters_the_text_cannot_hold_are_announced_before_saving)
{
    open_midi(write_midi("song.mid", three_track_song()));
    clear_message_boxes();
    send_message(edit_window, em_setsel, 0, 0);
    type_unheld_into_view(edit_window, 2);
    answer_message_box(idcancel);
    // The first save stops at the warning, so this answer stays in the queue and serves the second
    // save.
    answer_file_dialog(path_of("kept.tab"));
    choose_command(main_window, cmd_save_tabulature);
    ASSERT_EQ(message_boxes().size(), 1u);
    EXPECT_EQ(message_boxes()[0].text,
              "2 typed characters cannot be kept in a tab file, which holds only Latin-1 characters; they are "
              "written as '?'.  Save anyway?");
    EXPECT_EQ(message_boxes()[0].flags, mb_okcancel | mb_iconexclamation);
    EXPECT_EQ(message_boxes()[0].caption, "Save Tabulature");
    EXPECT_TRUE(file_dialogs().size() == 1u);  // only Open's: no save dialog came
    EXPECT_FALSE(std::filesystem::exists(path_of("kept.tab")));

    answer_message_box(idok);
    choose_command(main_window, cmd_save_tabulature);  // the queued answer names the file
    // Searching backwards from position 0 can match only at the start: the two characters typed
    // there were each written as one question mark.
    EXPECT_EQ(read_file(path_of("kept.tab")).rfind("??", 0), 0u);
}

}  // namespace
