// The Arrange menu on the headless layer: its place and marks, the
// playable view of a small file and its track views, the Tuning, Capo and
// Suggest dialogs, the MusicXML export, the kept choice, and the classic
// view left as it always was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "arranger/suggest.h"
#include "core/settings.h"
#include "musicxml/musicxml.h"
#include "windows/application.h"
#include "windows/fingering_menu.h"
#include "windows/loading.h"
#include "windows/tab.h"
#include "windows/temp_file.h"
#include "windows/test_support/playable_expectation.h"
#include "windows/test_support/tab_fixture.h"
#include "windows/user_config.h"

namespace {

using menu_items = std::vector<std::pair<std::string, uint32_t>>;

// Drives the Arrange menu through the main window's commands, as a user would. A dialog runs
// inside the command that opens it, so its answer is registered first, and the text, marks and
// choice can be checked as soon as choose_command returns.
class arrange_test : public tab_fixture {
protected:
    // Looked up at each call, not kept, so that it belongs to main_window as it stands after a
    // restart().
    menu_handle arrange_popup() const { return get_sub_menu(get_menu(main_window), arrange_popup_position); }
    // Asks by command id, not position, so the same call reaches items of the other popups too,
    // such as cmd_open_midifile.
    uint32_t state(uint32_t command) const { return get_menu_state(get_menu(main_window), command, mf_bycommand); }
    std::string config_path() const { return path_of("config/quintaro/tab.conf"); }
    // The song on view under the playable fingering, its boxes taken.
    void open_playable_song()
    {
        // Chosen before the Open, so that the song is converted under the playable fingering from
        // the start. The change of fingering also writes the configuration, so a test that calls
        // this no longer starts without one.
        choose_command(main_window, cmd_playable_fingering);
        open_midi(write_midi("song.mid", three_track_song()));
        // The Open leaves its "3 tracks read in." box; taking it here lets a later check for no
        // boxes speak of the test's own steps only.
        take_message_texts();
    }
    // A restart of the program on the same configuration folder.
    void restart()
    {
        // The text buffer of the old run goes before the headless layer is reset and
        // init_application() starts anew. The files under the test's folder stay, and so the kept
        // choice is there to be read back.
        free_tab_buffer();
        headless_reset();
        // An ASSERT in a helper returns from the helper only: the calling test is marked failed
        // but runs on.
        ASSERT_EQ(init_application(instance_handle{1}, sw_shownormal), 1);
        drain_messages();
    }
    // Picks a tuning by its name in the list and accepts it. With octave_button 0 no octave button
    // is clicked, and the one the dialog came up with stays in force.
    void pick_tuning(const std::string& name, int octave_button = 0)
    {
        answer_dialog([name, octave_button](window_handle dialog) {
            std::vector<std::string> entries = list_entries(dialog, id_tuning_list);
            // The index is searched for on each use, since a tuning spelled as six notes in the
            // configuration adds an entry at the head and moves the named ones down by one.
            auto at = std::find(entries.begin(), entries.end(), name);
            ASSERT_NE(at, entries.end()) << name;
            EXPECT_TRUE(choose_list_entry(dialog, id_tuning_list, static_cast<int>(at - entries.begin())));
            if (octave_button != 0)
                click_control(dialog, octave_button);
            click_control(dialog, idok);
        });
        choose_command(main_window, cmd_choose_tuning);
    }
    // The fret is text, typed as the user would. It has to be one from 0 to 12: a refused fret
    // leaves the dialog open, and this answer has no second try.
    void pick_capo(const std::string& fret)
    {
        answer_dialog([fret](window_handle dialog) {
            type_into_field(dialog, id_capo_fret, fret);
            click_control(dialog, idok);
        });
        choose_command(main_window, cmd_choose_capo);
    }
};

// Positions count from 0, so the ninth popup is number 8, one after Help at 7.
TEST_F(arrange_test, the_arrange_popup_follows_every_other_with_classic_fingering_marked)
{
    menu_handle bar = get_menu(main_window);
    ASSERT_EQ(get_menu_item_count(bar), 9);
    EXPECT_EQ(get_menu_string(bar, 7, mf_byposition), "&Help");
    EXPECT_EQ(get_menu_string(bar, 8, mf_byposition), "&Arrange");
    menu_handle popup = arrange_popup();
    // The ids stand here as numbers, not by their cmd_ names, so that a renumbering shows up.
    // Order and id do not run together: 40008 comes third, before 40002.
    const menu_items expected = {{"&Playable fingering", 40000}, {"&Classic fingering", 40001},
                                 {"&Instrument...", 40008},      {"&Tuning...", 40002},
                                 {"C&apo...", 40003},            {"&Suggest...", 40004},
                                 {"&Export MusicXML...", 40005}, {"Each track a pa&rt", 40006},
                                 {"&One guitar (all tracks)", 40007}};
    ASSERT_EQ(get_menu_item_count(popup), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(get_menu_string(popup, static_cast<uint32_t>(i), mf_byposition), expected[static_cast<size_t>(i)].first);
        EXPECT_EQ(get_menu_item_id(popup, i), expected[static_cast<size_t>(i)].second);
    }
    EXPECT_EQ(state(cmd_classic_fingering), mf_checked);
    EXPECT_EQ(state(cmd_playable_fingering), mf_unchecked);
    // Items that open a dialog carry no mark, nor does an item of another popup: the check marks
    // belong to the choices in force.
    for (uint32_t command : {cmd_choose_tuning, cmd_choose_capo, cmd_open_midifile})
        EXPECT_EQ(state(command), mf_unchecked) << command;
    EXPECT_EQ(arranger_view, arranger_choice{});
    // Nothing is written until the user changes something.
    EXPECT_FALSE(std::filesystem::exists(config_path()));
}

// The song is opened under the classic fingering first, so the switch has to reconvert a file
// already loaded, and the classic text saved at the start serves to check the way back.
TEST_F(arrange_test, playable_fingering_reconverts_the_view_and_the_tracks_menu_shows_each_track)
{
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));
    std::string classic = view_text();
    take_message_texts();

    choose_command(main_window, cmd_playable_fingering);
    EXPECT_EQ(state(cmd_playable_fingering), mf_checked);
    EXPECT_EQ(state(cmd_classic_fingering), mf_unchecked);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}));
    EXPECT_NE(view_text(), classic);
    // The text is held both in tab_buffer and in the edit window, and a conversion has to leave
    // the two alike.
    EXPECT_STREQ(tab_buffer, view_text().c_str());
    EXPECT_TRUE(take_message_texts().empty());
    // Track 2 has no notes and is listed with "(e)" rather than left out, which keeps each item's
    // id at 1000 plus its 0-based track: Track 3 is 1002 whether or not Track 2 has notes.
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}, {"Track 1", 1000}, {"Track 2 (e)", 1001},
                                         {"Track 3", 1002}}));

    for (int track = 0; track < 3; ++track) {
        // The command carries the 0-based track while the menu's name is 1-based: 1000 + 2 shows
        // "Track 3", and track_on_view() then gives 2.
        choose_command(main_window, cmd_first_track + static_cast<uint32_t>(track));
        EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}, track)) << track;
        EXPECT_EQ(track_on_view(), track);
    }
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}));
    EXPECT_TRUE(take_message_texts().empty());

    // And back: the classic view, byte for byte.
    choose_command(main_window, cmd_classic_fingering);
    EXPECT_EQ(view_text(), classic);
    EXPECT_EQ(state(cmd_classic_fingering), mf_checked);
    EXPECT_TRUE(take_message_texts().empty());
}

// Starts from a fingering chosen with no file loaded, then opens two files in turn; text, Tracks
// menu and loaded name all have to follow the second.
TEST_F(arrange_test, under_playable_fingering_open_reads_the_file_and_a_second_file_replaces_the_first)
{
    choose_command(main_window, cmd_playable_fingering);
    EXPECT_EQ(view_text(), "");  // nothing loaded yet
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}));
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."});

    // One track where the first file had three, so the Tracks menu has to lose two items and not
    // merely rename them.
    bytes other = midi_file_of(0, 480, {note_on(0, 0, 52, 90) + note_off(480, 0, 52) + end_of_track()});
    open_midi(write_midi("other.mid", other));
    EXPECT_EQ(view_text(), expected_text(other, path_of("other.mid"), {}));
    EXPECT_EQ(tracks_menu(), (menu_items{{"&All Tracks", 515}, {"Track 1", 1000}}));
    EXPECT_EQ(loaded_midi_file(), path_of("other.mid"));
    take_message_texts();
    // Command 1001 was a valid item for the first file. With a single track its 0-based track 1 is
    // past the end, and the command answers with a box.
    choose_command(main_window, cmd_first_track + 1);  // no such track now
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Can't read single track."});
}

// The view is put on the third track first, to show that neither opening the Tuning dialog nor
// changing the tuning sends it back to all tracks.
TEST_F(arrange_test, the_tuning_dialog_lists_every_tuning_and_its_choice_changes_the_view)
{
    bytes song = three_track_song();
    open_playable_song();
    choose_command(main_window, cmd_first_track + 2);  // the view stays on its track

    std::vector<std::string> listed;
    // A list with nothing selected answers -1, so -2 tells a dialog that never came from one that
    // had no selection.
    int chosen = -2;
    unsigned automatic = 0;
    answer_dialog([&](window_handle dialog) {
        listed = list_entries(dialog, id_tuning_list);
        chosen = static_cast<int>(send_dlg_item_message(dialog, id_tuning_list, cb_getcursel, 0, 0));
        automatic = is_dlg_button_checked(dialog, id_octave_auto);
        // Escape ends the dialog with result 0, and the view is checked below to be as before.
        press_escape(dialog);
    });
    choose_command(main_window, cmd_choose_tuning);
    EXPECT_EQ(listed, tuning_names());
    ASSERT_GE(chosen, 0);
    EXPECT_EQ(listed[static_cast<size_t>(chosen)], "standard");
    EXPECT_EQ(automatic, 1u);
    EXPECT_EQ(dialogs_shown().back().id, dlg_tuning);
    EXPECT_EQ(dialogs_shown().back().caption, "Tuning");
    EXPECT_EQ(dialogs_shown().back().result, 0);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}, 2));

    pick_tuning("drop-d", id_octave_written);
    guitar_choice drop_d{"drop-d", 0, octave_choice::written};
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), drop_d, 2));
    // Guards the check above: if both choices gave this track the same text, a dialog that applied
    // nothing would pass as well.
    EXPECT_NE(view_text(), expected_text(song, path_of("song.mid"), {}, 2));
    EXPECT_EQ(arranger_view.tuning, "drop-d");
    EXPECT_EQ(arranger_view.octave, octave_choice::written);
    EXPECT_TRUE(take_message_texts().empty());
    // Tuning and octave hold for the view as a whole, not for the track on which they were chosen.
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), drop_d));
}

// Show that Instrument lists every instrument, that a bass chosen there
// arranges the view on four strings with the bass's own tunings in the
// Tuning dialog, and that the choice is kept for the next start.
TEST_F(arrange_test, the_instrument_dialog_puts_the_view_on_another_instrument_and_keeps_it)
{
    open_playable_song();
    std::vector<std::string> listed;
    answer_dialog([&](window_handle dialog) {
        listed = list_entries(dialog, id_instrument_list);
        auto at = std::find(listed.begin(), listed.end(), "bass");
        // A failed ASSERT leaves only this answer function, before OK is clicked; the checks after
        // the command still run.
        ASSERT_NE(at, listed.end());
        EXPECT_TRUE(choose_list_entry(dialog, id_instrument_list, static_cast<int>(at - listed.begin())));
        click_control(dialog, idok);
    });
    choose_command(main_window, cmd_choose_instrument);
    EXPECT_EQ(listed, instrument_names());
    EXPECT_EQ(arranger_view.instrument, "bass");
    EXPECT_EQ(arranger_view.tuning, "standard");
    EXPECT_NE(view_text().find("Instrument: bass (4 strings)"), std::string::npos) << view_text();
    // The guitar has a "standard" tuning as well, so the name alone proves little; the four notes
    // printed beside it show that the bass's own is meant.
    EXPECT_NE(view_text().find("Tuning: standard (E1 A1 D2 G2)"), std::string::npos);

    std::vector<std::string> tunings;
    answer_dialog([&](window_handle dialog) {
        tunings = list_entries(dialog, id_tuning_list);
        press_escape(dialog);
    });
    choose_command(main_window, cmd_choose_tuning);
    EXPECT_EQ(tunings, tuning_names("bass"));
    pick_tuning("drop-d");
    EXPECT_NE(view_text().find("Tuning: drop-d (D1 A1 D2 G2)"), std::string::npos);

    restart();
    // "drop-d" is a name the guitar's list has too, so the instrument has to come back with the
    // tuning for it to mean D1 A1 D2 G2 again.
    EXPECT_EQ(arranger_view.instrument, "bass");
    EXPECT_EQ(arranger_view.tuning, "drop-d");
}

// Refusals and the accepted fret go through one and the same dialog, which has to stay open after
// each refusal.
TEST_F(arrange_test, the_capo_dialog_takes_a_fret_from_0_to_12_and_refuses_anything_else)
{
    bytes song = three_track_song();
    open_playable_song();
    std::string shown_first;
    std::vector<std::string> refusals;
    answer_dialog([&](window_handle dialog) {
        char text[16] = {};
        get_dlg_item_text(dialog, id_capo_fret, text, sizeof text);
        shown_first = text;
        // One past the top, one below the bottom, a word and an empty field: the last two check
        // that text which is no number is refused and not read as 0.
        for (const char* wrong : {"13", "-1", "two", ""}) {
            type_into_field(dialog, id_capo_fret, wrong);
            click_control(dialog, idok);
        }
        // Read while the dialog is still open, so the boxes are known to come before it closes.
        // Exactly four are expected below, which holds because open_playable_song() took the box
        // of the Open.
        for (const auto& box : message_boxes())
            refusals.push_back(box.text);
        type_into_field(dialog, id_capo_fret, "3");
        // Enter has to work as OK does; the result of 1 below confirms it.
        press_enter(dialog);
    });
    choose_command(main_window, cmd_choose_capo);
    EXPECT_EQ(shown_first, "0");
    EXPECT_EQ(refusals, std::vector<std::string>(4, "The capo goes on a fret from 0 to 12 (0: no capo)."));
    EXPECT_EQ(dialogs_shown().back().id, dlg_capo);
    EXPECT_EQ(dialogs_shown().back().result, 1);
    EXPECT_EQ(arranger_view.capo, 3);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {"standard", 3}));

    // Cancel keeps the fret.
    answer_dialog([](window_handle dialog) {
        type_into_field(dialog, id_capo_fret, "7");
        click_control(dialog, idcancel);
    });
    choose_command(main_window, cmd_choose_capo);
    EXPECT_EQ(arranger_view.capo, 3);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {"standard", 3}));
}

// The test ranks the song itself with rank_guitars() and holds the dialog's three rows against
// that list, then applies the second, cancels once, and finally accepts the first.
TEST_F(arrange_test, suggest_shows_the_best_three_and_applies_the_one_chosen)
{
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));  // under the classic fingering
    take_message_texts();
    score_reading reading = score_of(song);
    // All three tracks go in, the empty one included, as the dialog is opened from the All Tracks
    // view.
    std::vector<suggestion> best = rank_guitars(reading.value, {0, 1, 2}, expected_request("", {}, -1, 3).arrange);
    ASSERT_GE(best.size(), 3u);

    std::vector<std::string> titles, figures;
    answer_dialog([&](window_handle dialog) {
        // The rows' controls have consecutive ids, so row i is the first row's id plus i, for the
        // title and the figures alike.
        for (int i = 0; i < 3; ++i) {
            char text[200] = {};
            get_dlg_item_text(dialog, id_suggest_choice + i, text, sizeof text);
            titles.push_back(text);
            get_dlg_item_text(dialog, id_suggest_figures + i, text, sizeof text);
            figures.push_back(text);
        }
        EXPECT_EQ(is_dlg_button_checked(dialog, id_suggest_choice), 1u);
        // The second row, not the first, which is already marked: a dialog that ignored the click
        // and applied its default would otherwise pass.
        click_control(dialog, id_suggest_choice + 1);
        click_control(dialog, idok);
    });
    choose_command(main_window, cmd_suggest_guitar);
    for (size_t i = 0; i < 3; ++i) {
        const suggestion& s = best[i];
        // The "&" makes the row's digit its access key. A first row for drop-d with capo 2 in the
        // written octave reads "&1  drop-d, capo 2, written"; an octave other than written is
        // called sounding.
        EXPECT_EQ(titles[i], "&" + std::to_string(i + 1) + "  " + s.instrument.tuning + ", capo " +
                                 std::to_string(s.instrument.capo) + ", " +
                                 (s.octave == octave_choice::written ? "written" : "sounding"));
        // find() giving 0 means the line begins with "cost "; the cost's own number is left
        // uncompared, while the counts of played and dropped notes are.
        EXPECT_EQ(figures[i].find("cost "), 0u) << figures[i];
        EXPECT_NE(figures[i].find(std::to_string(s.at_pitch) + " played"), std::string::npos) << figures[i];
        EXPECT_NE(figures[i].find(std::to_string(s.dropped) + " dropped"), std::string::npos) << figures[i];
    }
    EXPECT_EQ(dialogs_shown().back().caption, "Suggest");
    const suggestion& applied = best[1];
    EXPECT_EQ(arranger_view.tuning, applied.instrument.tuning);
    EXPECT_EQ(arranger_view.capo, applied.instrument.capo);
    EXPECT_EQ(arranger_view.octave, applied.octave);
    // Applying a suggestion shows the playable fingering it was made for.
    EXPECT_EQ(state(cmd_playable_fingering), mf_checked);
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"),
                                         {applied.instrument.tuning, applied.instrument.capo, applied.octave}));

    // Cancel applies nothing; the best is the one chosen at first.
    answer_dialog([](window_handle dialog) { press_escape(dialog); });
    choose_command(main_window, cmd_suggest_guitar);
    EXPECT_EQ(arranger_view.tuning, applied.instrument.tuning);
    // Enter with nothing clicked takes the row marked at the start. It is still best[0], although
    // best[1] is now in force: the guitar in use does not change the ranking.
    answer_dialog([](window_handle dialog) { press_enter(dialog); });
    choose_command(main_window, cmd_suggest_guitar);
    EXPECT_EQ(arranger_view.tuning, best[0].instrument.tuning);
    EXPECT_EQ(arranger_view.capo, best[0].instrument.capo);
    EXPECT_TRUE(take_message_texts().empty());
}

// Escape while the ranking runs gives it up: no dialog, nothing applied,
// and the next Suggest ranks afresh.
TEST_F(arrange_test, suggest_given_up_with_escape_shows_and_applies_nothing)
{
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));
    take_message_texts();
    const std::string tuning = arranger_view.tuning;
    const int works = busy_work_count();
    // Has to come before the command, for the ranking starts and ends within it.
    cancel_next_busy_work();
    choose_command(main_window, cmd_suggest_guitar);
    // The ranking did begin and was then given up; without this check a command that did nothing
    // at all would pass.
    EXPECT_GT(busy_work_count(), works);
    EXPECT_TRUE(dialogs_shown().empty());
    EXPECT_EQ(arranger_view.tuning, tuning);
    EXPECT_TRUE(take_message_texts().empty());

    // The cancellation was for one piece of work only, so the second Suggest has to get through to
    // its dialog. The flag proves that it came, since the answer function runs only if a dialog
    // opens.
    bool asked = false;
    answer_dialog([&](window_handle dialog) {
        asked = true;
        press_escape(dialog);
    });
    choose_command(main_window, cmd_suggest_guitar);
    EXPECT_TRUE(asked);
}

// Two refusals, each with a box of its own: no file loaded, and a track on view that has no notes
// even though the other tracks have some.
TEST_F(arrange_test, suggest_works_on_the_track_on_view_and_says_when_there_is_nothing_to_arrange)
{
    choose_command(main_window, cmd_suggest_guitar);
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Open a MIDI file first."});
    open_playable_song();
    choose_command(main_window, cmd_first_track + 1);  // the empty track
    choose_command(main_window, cmd_suggest_guitar);
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"No notes to arrange: nothing to suggest."});
    // Covers both refusals above, as no dialog has been opened since the test began.
    EXPECT_TRUE(dialogs_shown().empty());
}

TEST_F(arrange_test, every_change_is_kept_in_the_configuration_and_read_back_at_start)
{
    open_playable_song();
    pick_tuning("open-g");
    pick_capo("2");
    // Compared byte for byte. Capo and octave get a line even at a default value, while the
    // instrument and the parts have none here; the parts line comes once One guitar is chosen.
    EXPECT_EQ(read_file(config_path()),
              "# tab: the arranger's choices, kept from one start to the next\n"
              "fingering=playable\ntuning=open-g\ncapo=2\noctave=auto\n");

    restart();
    EXPECT_EQ(arranger_view.fingering, fingering_method::playable);
    EXPECT_EQ(arranger_view.tuning, "open-g");
    EXPECT_EQ(arranger_view.capo, 2);
    EXPECT_EQ(state(cmd_playable_fingering), mf_checked);
    EXPECT_EQ(state(cmd_classic_fingering), mf_unchecked);
    // Only the choice outlives the program, not the song: the view starts empty and the file has
    // to be opened again.
    EXPECT_EQ(loaded_midi_file(), "");
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {"open-g", 2}));

    // Going back to classic is kept like any other change, and it must not wipe the tuning, which
    // is checked after the second restart.
    choose_command(main_window, cmd_classic_fingering);
    restart();
    EXPECT_EQ(arranger_view.fingering, fingering_method::classic);
    EXPECT_EQ(arranger_view.tuning, "open-g");
}

// Show that One guitar turns the All Tracks view into one part of every
// track with notes, leaves a track chosen alone, exports one part, and is
// kept from one start to the next.
TEST_F(arrange_test, one_guitar_shows_every_track_as_one_part_and_is_kept)
{
    // Each track and One guitar are a pair with a mark of their own, apart from the pair for the
    // fingering, so two items of the popup are marked at a time.
    EXPECT_EQ(state(cmd_each_track_part), mf_checked);
    EXPECT_EQ(state(cmd_one_guitar), mf_unchecked);
    open_playable_song();
    const bytes song = three_track_song();
    // Kept to the end of the test, where going back to a part for each track has to give this very
    // text.
    const std::string each_track = expected_text(song, path_of("song.mid"), {});
    choose_command(main_window, cmd_one_guitar);
    EXPECT_EQ(state(cmd_one_guitar), mf_checked);
    EXPECT_EQ(state(cmd_each_track_part), mf_unchecked);
    const std::string one = view_text();
    // Track 2 has no notes and takes no part in the merging, hence "1, 3" with the numbers counted
    // from 1. Track 1 gives two melody notes and track 3 one bass note.
    EXPECT_NE(one.find("Solo: tracks 1, 3 as one guitar (the melody from track 1)\r\n"), std::string::npos) << one;
    EXPECT_NE(one.find("Voices: track 1: 2 melody; track 3: 1 bass"), std::string::npos) << one;
    EXPECT_EQ(one.find("Track 2"), std::string::npos);
    EXPECT_TRUE(take_message_texts().empty());

    choose_command(main_window, cmd_first_track + 2);
    // One guitar is still marked here, yet the text is that of the track by itself; going back to
    // All Tracks brings the merged part again.
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}, 2));
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(view_text(), one);

    answer_file_dialog(path_of("one.musicxml"));
    choose_command(main_window, cmd_export_musicxml);
    const std::string exported = read_file(path_of("one.musicxml"));
    EXPECT_NE(exported.find("Tracks 1, 3 as one guitar"), std::string::npos);
    // A second part in the document would be declared with the id "P2", so its absence shows that
    // the tracks were merged and not written side by side.
    EXPECT_EQ(exported.find("<score-part id=\"P2\""), std::string::npos) << "one part only";

    EXPECT_EQ(read_file(config_path()),
              "# tab: the arranger's choices, kept from one start to the next\n"
              "fingering=playable\ntuning=standard\ncapo=0\noctave=auto\nparts=one-guitar\n");
    restart();
    EXPECT_TRUE(arranger_view.one_guitar);
    EXPECT_EQ(state(cmd_one_guitar), mf_checked);
    open_midi(write_midi("song.mid", song));
    EXPECT_EQ(view_text(), one);

    choose_command(main_window, cmd_each_track_part);
    EXPECT_EQ(view_text(), each_track);
    EXPECT_FALSE(arranger_view.one_guitar);
}

// Bad values must stop neither the start nor the classic view, which is held against a stored text
// rather than one computed here.
TEST_F(arrange_test, a_malformed_configuration_starts_with_the_defaults_and_the_classic_view)
{
    std::filesystem::create_directories(path_of("config/quintaro"));
    // Each line is wrong in its own way: an unknown fingering, a name that is no tuning of the
    // guitar, a fret past 12, and control bytes with no line end. The choice has to come out equal
    // to the defaults as a whole.
    write_file("config/quintaro/tab.conf", "fingering=upside-down\ntuning=ukulele\ncapo=40\n\x01\x02\x03");
    restart();
    EXPECT_EQ(arranger_view, arranger_choice{});
    EXPECT_EQ(state(cmd_classic_fingering), mf_checked);
    write_midi("song.mid", three_track_song());
    open_midi("song.mid");  // as the golden view names it
    // Opened as binary so that the stored line ends are compared as they are, with no translation
    // on reading.
    std::ifstream golden(std::string(QUINTARO_SOURCE_DIR) + "/windows/testdata/three_tracks_all.txt", std::ios::binary);
    std::string classic((std::istreambuf_iterator<char>(golden)), std::istreambuf_iterator<char>());
    EXPECT_EQ(view_text(), classic);
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."});
}

// A tuning may also be spelled as its six strings, which matches no name in the list. The dialog
// then has to offer it itself, or a plain OK would replace it with something else.
TEST_F(arrange_test, a_tuning_of_six_notes_from_the_configuration_leads_the_list_and_stays_chosen)
{
    std::filesystem::create_directories(path_of("config/quintaro"));
    write_file("config/quintaro/tab.conf", "fingering=playable\ntuning=C2 G2 C3 G3 C4 E4\n");
    restart();
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {"C2 G2 C3 G3 C4 E4"}));
    std::vector<std::string> listed;
    answer_dialog([&](window_handle dialog) {
        listed = list_entries(dialog, id_tuning_list);
        // The spelled tuning stands at index 0, ahead of the named ones, and is selected; OK
        // without touching the list must hand it back unchanged.
        EXPECT_EQ(send_dlg_item_message(dialog, id_tuning_list, cb_getcursel, 0, 0), 0);
        click_control(dialog, idok);
    });
    choose_command(main_window, cmd_choose_tuning);
    ASSERT_EQ(listed.size(), tuning_names().size() + 1);
    EXPECT_EQ(listed[0], "C2 G2 C3 G3 C4 E4");
    EXPECT_EQ(arranger_view.tuning, "C2 G2 C3 G3 C4 E4");
}

TEST_F(arrange_test, a_choice_that_cannot_be_kept_is_reported_and_still_used)
{
    // A plain file takes the name of the folder, so that config/quintaro cannot be made. Unlike
    // withdrawn write permission, this also fails for a test run as root.
    write_file("config", "a file where the folder should be");
    bytes song = three_track_song();
    open_midi(write_midi("song.mid", song));
    take_message_texts();
    choose_command(main_window, cmd_playable_fingering);
    std::vector<std::string> texts = take_message_texts();
    ASSERT_EQ(texts.size(), 1u);
    // Only the start of the box is compared; the reason after the colon comes from the failure
    // itself.
    EXPECT_EQ(texts[0].find("Can't keep the Arrange choices: "), 0u) << texts[0];
    EXPECT_EQ(view_text(), expected_text(song, path_of("song.mid"), {}));
}

// Two grades of bad input: a song cut short is shown as far as it was read, while a file that is
// no MIDI file, or is missing, leaves the view and the loaded name alone.
TEST_F(arrange_test, a_damaged_file_shows_what_was_read_and_the_readers_message)
{
    choose_command(main_window, cmd_playable_fingering);
    bytes whole = three_track_song();
    // Six bytes off the end leave the header and the earlier tracks whole and break only the last
    // one. The ASSERT below makes sure that the reader grades this as incomplete and not as
    // unreadable.
    bytes cut(whole.begin(), whole.end() - 6);
    score_reading reading = score_of(cut);
    ASSERT_EQ(reading.grade, score_grade::incomplete);
    open_midi(write_midi("cut.mid", cut));
    EXPECT_EQ(view_text(), expected_text(cut, path_of("cut.mid"), {}));
    // The reader's message comes first and the usual count second: all three tracks still count as
    // read in.
    EXPECT_EQ(take_message_texts(), (std::vector<std::string>{path_of("cut.mid") + ": " + reading.message + ".", "3 tracks read in."}));

    // Not a MIDI file at all: its message, and the view keeps the file before.
    std::string before = view_text();
    bytes text_file = {'h', 'e', 'l', 'l', 'o', '\n'};
    open_midi(write_midi("notes.txt", text_file));
    EXPECT_EQ(take_message_texts(),
              std::vector<std::string>{path_of("notes.txt") + ": " + score_of(text_file).message + "."});
    EXPECT_EQ(view_text(), before);
    // The refused file must not become the loaded one, for the text on view still comes from
    // cut.mid.
    EXPECT_EQ(loaded_midi_file(), path_of("cut.mid"));
    open_midi(path_of("missing.mid"));
    std::vector<std::string> texts = take_message_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Cannot open " + path_of("missing.mid") + ": No such file or directory.");
}

TEST_F(arrange_test, a_long_playable_text_is_cut_at_the_view_limit_with_the_classic_message)
{
    bytes events;
    // The notes climb from 48 to 71 and start over, 6000 in all, which is meant to give more text
    // than the view holds; the ASSERT on the whole text's size confirms it.
    for (int i = 0; i < 6000; ++i)
        events = events + note_on(0, 0, 48 + i % 24, 90) + note_off(24, 0, 48 + i % 24);
    bytes song = midi_file_of(0, 96, {events + end_of_track()});
    choose_command(main_window, cmd_playable_fingering);
    open_midi(write_midi("long.mid", song));
    std::vector<std::string> texts = take_message_texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Tabulature truncated.  View tracks individually.\n");
    std::string whole = expected_text(song, path_of("long.mid"), {});
    ASSERT_GT(whole.size(), tab_view_limit);
    std::string shown = view_text();
    EXPECT_LE(shown.size(), tab_view_limit + 1);
    // What is shown has to be the beginning of the whole text, character for character: the cut
    // takes from the end and lays nothing out anew.
    EXPECT_EQ(whole.compare(0, shown.size(), shown), 0);
    // Without a lower bound an empty view would pass the two checks above, an empty text being the
    // beginning of any other.
    EXPECT_GE(shown.size(), tab_view_limit - 200);  // only the blanks at the cut go
}

// Covers export with no file, of all tracks, of one track, a cancelled dialog and a name that
// cannot be written. The expected document is made by calling write_musicxml() directly with the
// same choice.
TEST_F(arrange_test, export_writes_the_musicxml_of_the_view_to_the_chosen_file)
{
    choose_command(main_window, cmd_export_musicxml);
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"Open a MIDI file first."});
    EXPECT_TRUE(file_dialogs().empty());

    bytes song = three_track_song();
    open_playable_song();
    pick_capo("1");
    // Given without an extension; the document is looked for under song.musicxml below, so the
    // default extension has to be added.
    answer_file_dialog(path_of("song"));
    choose_command(main_window, cmd_export_musicxml);
    const shown_file_dialog& dialog = file_dialogs().back();
    EXPECT_TRUE(dialog.save);
    EXPECT_EQ(dialog.title, "Export MusicXML");
    ASSERT_EQ(dialog.filters.size(), 1u);
    EXPECT_STREQ(dialog.filters[0].pattern, "*.musicxml");
    EXPECT_EQ(dialog.default_extension, "MUSICXML");
    EXPECT_EQ(dialog.flags, ofn_overwriteprompt | ofn_pathmustexist);

    score_reading reading = score_of(song);
    playable_request request = expected_request(path_of("song.mid"), {"standard", 1}, -1, 3);
    // The view's text breaks its lines with "\r\n" for the edit window, but the document on disk
    // has a bare "\n", so the request is changed before it is used here.
    request.text.line_end = "\n";
    std::string expected;
    // The writer hands over the document piece by piece and returns an empty text on success,
    // otherwise a message.
    EXPECT_EQ(write_musicxml(reading.value, request, [&expected](std::string_view piece) { expected.append(piece); }),
              "");
    EXPECT_EQ(expected.rfind("<?xml", 0), 0u);
    EXPECT_EQ(read_file(path_of("song.musicxml")), expected);
    EXPECT_TRUE(take_message_texts().empty());

    // The track on view only, into the name as given; cancelling writes nothing.
    choose_command(main_window, cmd_first_track + 2);
    answer_file_dialog(path_of("bass.xml"));
    choose_command(main_window, cmd_export_musicxml);
    playable_request bass = expected_request(path_of("song.mid"), {"standard", 1}, 2, 3);
    bass.text.line_end = "\n";
    // The callback only appends, so the document before has to be cleared first.
    expected.clear();
    write_musicxml(reading.value, bass, [&expected](std::string_view piece) { expected.append(piece); });
    EXPECT_EQ(read_file(path_of("bass.xml")), expected);
    cancel_file_dialog();
    choose_command(main_window, cmd_export_musicxml);
    // The folder does not exist, and the export gets the name all the same, so the failure has to
    // be told by the writing. The single box counted below also shows that the cancelled export
    // told nothing.
    answer_file_dialog(path_of("nowhere/song.musicxml"));
    choose_command(main_window, cmd_export_musicxml);
    std::vector<std::string> texts = take_message_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].find("Can't write " + path_of("nowhere/song.musicxml") + ": "), 0u) << texts[0];
    EXPECT_FALSE(std::filesystem::exists(path_of("nowhere")));
}

TEST_F(arrange_test, under_classic_fingering_tuning_and_capo_are_kept_for_later_and_the_view_stays)
{
    open_midi(write_midi("song.mid", three_track_song()));
    std::string classic = view_text();
    // The edit serves as a marker: a conversion would overwrite it, so its survival shows that
    // tuning and capo left the view alone, which comparing two equal classic texts could not.
    type_into_view(edit_window, "an edit of the user's");
    std::string edited = view_text();
    pick_tuning("dadgad");
    pick_capo("4");
    EXPECT_EQ(view_text(), edited);
    EXPECT_EQ(arranger_view.tuning, "dadgad");
    EXPECT_EQ(arranger_view.capo, 4);
    choose_command(main_window, cmd_classic_fingering);  // already in force: nothing happens
    EXPECT_EQ(view_text(), edited);
    // All Tracks does convert again, and the user's edit gives way to the original text.
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(view_text(), classic);
}

// The classic view is drawn for the Option Panel's guitar, so its export
// is too: the Arrange menu's Tuning and Capo wait for the playable view.
TEST_F(arrange_test, a_classic_export_takes_the_guitar_of_the_option_panel)
{
    // The Option Panel's button and transposition, and the name under which the export has to give
    // that button's tuning.
    struct case_t {
        int button;
        int16_t transpose;
        std::string tuning;
    };
    bytes song = three_track_song();
    std::string midi = write_midi("song.mid", song);
    open_midi(midi);
    take_message_texts();
    // Set only to be ignored: neither dadgad nor capo 3 may show up in the classic exports below,
    // and both have to be in force still at the end.
    pick_tuning("dadgad");
    pick_capo("3");
    score_reading reading = score_of(song);
    for (const case_t& c : {case_t{id_tuning_drop_d, 0, "drop-d"}, case_t{id_tuning_open_g, 2, "open-g"},
                            case_t{id_tuning_standard, -5, "standard"}}) {
        answer_dialog([&c](window_handle dialog) {
            click_control(dialog, c.button);
            // The last argument asks for a signed number, which the -5 of the third case needs.
            set_dlg_item_int(dialog, id_transpose, c.transpose, true);
            click_control(dialog, id_panel_close);
        });
        choose_command(main_window, cmd_option_panel);
        // Makes sure that the panel took the value; otherwise a wrong document below might be
        // blamed on the export.
        ASSERT_EQ(tab_options.transpose, c.transpose);
        answer_file_dialog(path_of("classic.musicxml"));
        choose_command(main_window, cmd_export_musicxml);
        EXPECT_EQ(take_message_texts(), std::vector<std::string>{});

        // No capo and the default octave, in contrast to the capo 3 in force in the Arrange menu.
        // The transposition is added separately below, as it comes from the panel and not from the
        // guitar's choice.
        playable_request request = expected_request(midi, {c.tuning, 0, {}, fingering_method::classic}, -1, 3);
        request.text.line_end = "\n";
        request.arrange.transpose = c.transpose;
        std::string expected;
        write_musicxml(reading.value, request, [&expected](std::string_view piece) { expected.append(piece); });
        EXPECT_EQ(read_file(path_of("classic.musicxml")), expected) << c.tuning;
    }
    EXPECT_EQ(arranger_view.tuning, "dadgad");
    EXPECT_EQ(arranger_view.capo, 3);
}

// The dialog is cancelled in each case, since only the name it came up with matters; the last step
// then gives a name of its own.
TEST_F(arrange_test, the_export_dialog_proposes_the_midi_files_name_with_the_musicxml_extension)
{
    struct case_t {
        std::string midi;
        std::string proposed;
    };
    std::filesystem::create_directories(path_of("v1.2"));
    // Only the last extension goes, whatever its case: "take.2.mid" keeps its ".2". A dot in the
    // folder, as in "v1.2/song", is no extension, and neither is the dot that begins a name, so
    // ".mid" gains one instead of losing its own.
    for (const case_t& c : {case_t{"song.mid", "song.musicxml"}, case_t{"Song.MIDI", "Song.musicxml"},
                            case_t{"v1.2/song", "v1.2/song.musicxml"}, case_t{"take.2.mid", "take.2.musicxml"},
                            case_t{".mid", ".mid.musicxml"}}) {
        open_midi(write_midi(c.midi, three_track_song()));
        take_message_texts();
        cancel_file_dialog();
        choose_command(main_window, cmd_export_musicxml);
        EXPECT_EQ(file_dialogs().back().proposed, path_of(c.proposed)) << c.midi;
    }
    // The user's own choice is kept as given.
    answer_file_dialog(path_of("elsewhere.xml"));
    choose_command(main_window, cmd_export_musicxml);
    EXPECT_TRUE(std::filesystem::exists(path_of("elsewhere.xml")));
}

// Follows one long file through changes of guitar and fingering, counting the boxes about the cut
// after each step.
TEST_F(arrange_test, the_cut_of_a_long_text_is_told_once_for_a_file_not_at_each_arrange_change)
{
    bytes events;
    for (int i = 0; i < 6000; ++i)
        events = events + note_on(0, 0, 48 + i % 24, 90) + note_off(24, 0, 48 + i % 24);
    std::string long_song = write_midi("long.mid", midi_file_of(0, 96, {events + end_of_track()}));
    const std::string cut = "Tabulature truncated.  View tracks individually.\n";
    // Takes the boxes as it counts them, so each call speaks of what happened since the last one.
    // Other boxes, such as the count of tracks, are dropped without being counted.
    auto cuts_told = [&] {
        std::vector<std::string> texts = take_message_texts();
        return std::count(texts.begin(), texts.end(), cut);
    };
    choose_command(main_window, cmd_playable_fingering);
    open_midi(long_song);
    EXPECT_EQ(cuts_told(), 1);
    // Capo and tuning each make a new text that is cut as well, but for this file the playable
    // view has already told of it.
    pick_capo("2");
    pick_tuning("drop-d");
    EXPECT_EQ(cuts_told(), 0);
    // The classic view of the same file is another text, told once too.
    choose_command(main_window, cmd_classic_fingering);
    EXPECT_EQ(cuts_told(), 1);
    // Both views of the file have had their box by now, so going to and fro between them adds
    // none.
    choose_command(main_window, cmd_playable_fingering);
    choose_command(main_window, cmd_classic_fingering);
    EXPECT_EQ(cuts_told(), 0);
    // All Tracks asks for the whole text again, and a new Open is a new file.
    choose_command(main_window, cmd_all_tracks);
    EXPECT_EQ(cuts_told(), 1);
    open_midi(long_song);
    EXPECT_EQ(cuts_told(), 1);
}

TEST_F(arrange_test, the_playable_view_is_laid_out_as_wide_as_the_view_shows)
{
    // A width of the client area in pixels, the font command, and the number of characters a line
    // should then be laid out for.
    struct case_t {
        int client_width;
        uint32_t font;
        size_t width;
    };
    bytes events;
    // Steps of 5 within 24 go through all 24 pitches from 52 to 75 before one repeats (52, 57, 62,
    // 67, 72, 53 and so on). The 300 notes fill enough lines for a change of width to show.
    for (int i = 0; i < 300; ++i)
        events = events + note_on(0, 0, 52 + (i * 5) % 24, 90) + note_off(48, 0, 52 + (i * 5) % 24);
    bytes song = midi_file_of(0, 96, {events + end_of_track()});
    std::string midi = write_midi("melody.mid", song);
    choose_command(main_window, cmd_playable_fingering);
    open_midi(midi);
    take_message_texts();
    // 8, 11 and 14 pixels a character, and a 16-pixel scroll bar; a view
    // that shows nothing (a minimized window) gives no width to follow.
    for (const case_t& c : {case_t{659, cmd_font_small, 80}, case_t{659, cmd_font_huge, 45},
                            case_t{659, cmd_font_medium, 58}, case_t{2000, cmd_font_small, 80},
                            case_t{100, cmd_font_small, 20}, case_t{0, cmd_font_small, 80}}) {
        resize_client(main_window, c.client_width, 424);
        choose_command(main_window, c.font);
        // The last three cases name the same small font, where the font command may have nothing
        // to change; All Tracks asks for the text again at the new size in any case.
        choose_command(main_window, cmd_all_tracks);
        playable_request request = expected_request(midi, {}, -1, 1);
        // With the scroll bar off, 659 pixels leave 643: 80 characters of 8 pixels, 58 of 11 or 45
        // of 14, the remainder dropped. 2000 pixels would give 248 and are held to 80, 100 would
        // give 10 and are raised to 20, and 0 falls back to 80.
        request.text.width = static_cast<int>(c.width);
        std::string expected;
        write_playable_text(score_of(song).value, request, [&expected](std::string_view piece) { expected.append(piece); });
        // The view's text ends without the blanks and line ends that the writer leaves at the end,
        // so they are taken off here before comparing.
        expected.erase(expected.find_last_not_of(" \r\n") + 1);
        // Compared inside EXPECT_TRUE so that a failure prints only the 100 characters after the
        // first blank line, and not two whole tablatures.
        EXPECT_TRUE(view_text() == expected) << c.client_width << " " << c.font << ": "
                                             << view_text().substr(view_text().find("\r\n\r\n") + 4, 100);
    }
}

TEST_F(arrange_test, suggest_and_export_run_as_busy_work_and_the_view_as_it_arranges)
{
    open_playable_song();
    // Counted from here, because choosing the fingering and opening the song may already have run
    // busy work.
    int before = busy_work_count();
    answer_dialog([](window_handle dialog) { click_control(dialog, idcancel); });
    choose_command(main_window, cmd_suggest_guitar);
    // The ranking is done before the dialog appears, so cancelling the dialog does not take it off
    // the count.
    EXPECT_EQ(busy_work_count(), before + 1);
    answer_file_dialog(path_of("song.musicxml"));
    choose_command(main_window, cmd_export_musicxml);
    EXPECT_EQ(busy_work_count(), before + 2);
    pick_capo("5");
    EXPECT_EQ(busy_work_count(), before + 3);
    EXPECT_FALSE(busy_work_running());
    // The last two cursors set are the busy one and then an ordinary one: the cursor is put back
    // once the arranging ends.
    EXPECT_TRUE(is_wait_cursor(cursor_history()[cursor_history().size() - 2]));
    EXPECT_FALSE(is_wait_cursor(cursor_history().back()));
}

// Export writes under a temporary name until the document is whole; a
// SIGTERM (a logout, a kill) meanwhile must not leave that half behind.
TEST_F(arrange_test, an_export_ended_by_sigterm_leaves_no_temporary_behind)
{
    bytes events;
    // So many notes make the writing last long enough for the parent process to see the temporary
    // file and send its signal before the document is finished.
    for (int i = 0; i < 100000; ++i) {
        bytes note = note_on(0, 0, 40 + (i * 7) % 36, 90) + note_off(12, 0, 40 + (i * 7) % 36);
        // Appended in place, since building a new vector for each of the 100000 notes would copy
        // all the earlier ones every time.
        events.insert(events.end(), note.begin(), note.end());
    }
    bytes end = end_of_track();
    events.insert(events.end(), end.begin(), end.end());
    std::string midi = write_midi("big.mid", midi_file_of(0, 96, {events}));
    open_midi(midi);
    take_message_texts();
    // The temporary's name begins with the chosen name, so the prefix finds it. It also matches
    // big.musicxml itself, and the empty list at the end therefore rules out a finished document
    // too.
    auto temporaries = [this] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("big.musicxml", 0) == 0)
                found.push_back(entry.path().filename().string());
        return found;
    };
    auto started = std::chrono::steady_clock::now();
    // The export runs in a child process, as the signal has to end a whole program. The song was
    // opened before the fork, so the child has it loaded already.
    pid_t pid = ::fork();
    if (pid == 0) {
        // Installed in the child only, which leaves the test program's own handling of signals as
        // it was.
        remove_temp_folder_on_signals();
        answer_file_dialog(path_of("big.musicxml"));
        choose_command(main_window, cmd_export_musicxml);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    bool caught = false;
    int status = 0;
    // Watches the folder without pausing, to catch the short time in which the temporary exists,
    // and gives up after 60 seconds or when the child ends by itself.
    while (!caught && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        if (!temporaries().empty()) {
            ::kill(pid, SIGTERM);
            caught = true;
        } else if (::waitpid(pid, &status, WNOHANG) == pid) {
            break;
        }
    }
    if (!caught)
        ::kill(pid, SIGKILL);
    ASSERT_TRUE(caught) << "the export ended before it could be interrupted";
    // The child does the removing, so the folder is looked at only after it has ended.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Cleaning up must not turn the signal into an ordinary exit: whoever sent SIGTERM still has
    // to see the program die of it.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

// A few bytes can announce a note held for days: the export refuses the
// document the writer will not make rather than fill the disk, and leaves
// neither a file nor a temporary.
TEST_F(arrange_test, an_export_past_the_writers_bounds_is_refused_and_leaves_nothing)
{
    // 0x0FFFFFFF is the longest delay a MIDI file can state in one event, so two note events and
    // an end of track are enough to announce an enormous number of bars.
    bytes held = midi_file_of(0, 96, {note_on(0, 0, 60, 90) + note_off(0x0FFFFFFF, 0, 60) + end_of_track()});
    // Shows that the size of the document comes from the time announced, not from the size of the
    // file.
    ASSERT_LT(held.size(), 64u);
    open_playable_song();
    open_midi(write_midi("held.mid", held));
    take_message_texts();
    answer_file_dialog(path_of("held.musicxml"));
    choose_command(main_window, cmd_export_musicxml);
    std::vector<std::string> texts = take_message_texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find("MusicXML"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[0].back(), '.');
    // The prefix covers the chosen name as well as a temporary made from it, so one pass over the
    // folder checks both.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string().rfind("held.musicxml", 0), 0u) << entry.path();
}

}  // namespace
