// The main window on the headless layer: start-up, the menu, the window
// procedure's messages and commands, colours, fonts, edit commands, help,
// Quit and the desktop report_error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "core/front_end.h"
#include "core/out_stream.h"
#include "core/settings.h"
#include "driver/run.h"
#include "windows/application.h"
#include "windows/loading.h"
#include "windows/tab.h"
#include "windows/temp_file.h"
#include "windows/test_support/expected_menu.h"
#include "windows/test_support/tab_fixture.h"

namespace {

using application_test = tab_fixture;

// Walks the menu depth first: each popup calls this again with its own items and a longer `where`,
// so a failure names the path, such as "TABMENU > ..." with the texts on the way. A wrong item
// count ends just this level, since ASSERT returns from the current call; it also keeps the loop
// from asking for positions that are not there.
void expect_menu(menu_handle menu, const std::vector<expected_item>& expected, const std::string& where)
{
    ASSERT_EQ(get_menu_item_count(menu), static_cast<int>(expected.size())) << where;
    for (size_t i = 0; i < expected.size(); ++i) {
        const expected_item& item = expected[i];
        int position = static_cast<int>(i);
        EXPECT_EQ(get_menu_string(menu, static_cast<uint32_t>(i), mf_byposition), item.text) << where;
        if (item.popup.empty()) {
            EXPECT_EQ(get_menu_item_id(menu, position), item.command) << where << " " << item.text;
        } else {
            // A popup has no command number of its own; the window system answers -1 for it, which
            // reads as 0xFFFFFFFF in an unsigned value.
            EXPECT_EQ(get_menu_item_id(menu, position), 0xFFFFFFFFu) << where << " " << item.text;
            expect_menu(get_sub_menu(menu, position), item.popup, where + " > " + item.text);
        }
    }
}

// The view is measured against the client area and not against the 660 by 480 of the whole window,
// because the frame, the title and the menu take their part of that.
TEST_F(application_test, start_up_shows_the_main_window_with_its_view_filling_the_client_area)
{
    window_state main = state_of(main_window);
    EXPECT_EQ(main.class_name, "QUINTARO");
    EXPECT_EQ(main.title, "QUINTARO for Windows v1.9");
    EXPECT_EQ(main.style, 0x00CF0000u);
    EXPECT_EQ(main.x, 50);
    EXPECT_EQ(main.y, 100);
    EXPECT_EQ(main.width, 660);
    EXPECT_EQ(main.height, 480);
    EXPECT_TRUE(main.visible);

    window_state edit = state_of(edit_window);
    EXPECT_EQ(edit.class_name, "EDIT");
    EXPECT_EQ(edit.style, 0x50B000C4u);
    EXPECT_EQ(edit.parent, main_window);
    EXPECT_TRUE(edit.visible);
    EXPECT_EQ(edit.x, 0);
    EXPECT_EQ(edit.y, 0);
    EXPECT_EQ(edit.width, main.client_width);
    EXPECT_EQ(edit.height, main.client_height);
    EXPECT_EQ(view_text(), "");
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(application_test, start_up_empties_the_file_name_and_makes_a_temporary_folder_of_its_own)
{
    // Copied as a string before the second start, which gives temp_folder() another path.
    std::string first = temp_folder().path;
    // These two globals are spoilt on purpose. Without that, the checks below could pass on values
    // left by the fixture's own start, even if init_application set neither.
    midi_file_name = "left over";
    output_limit = 0;
    headless_reset();
    ASSERT_EQ(init_application(instance_handle{1}, sw_shownormal), 1);
    EXPECT_EQ(midi_file_name, "");
    std::filesystem::path made = temp_folder().path;
    EXPECT_EQ(made.parent_path(), std::filesystem::path(folder + "/runtime/quintaro"));
    EXPECT_EQ(temp_tab_file, made.string() + "/zarvoxx.tmp");
    // Started again, a new folder; the one before is gone.
    EXPECT_NE(made.string(), first);
    EXPECT_FALSE(std::filesystem::exists(first));
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    // The mask drops the file type bits that stat returns in the same number; what stays is read,
    // write and search for the owner and nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(output_limit, uint64_t{1} << 30);
}

TEST_F(application_test, the_menu_bar_holds_every_popup_item_and_command)
{
    expect_menu(get_menu(main_window), expected_menu_bar(), "TABMENU");
}

TEST_F(application_test, the_view_starts_in_the_small_courier_font_and_display_commands_change_it)
{
    EXPECT_EQ(font_of(edit_window), font_small);
    struct case_t {
        uint16_t command;
        int height;
    };
    // Small comes last although the view starts with it: by then the medium font is set, so the
    // command has to make a real change. A negative height asks for the height of the characters
    // and not of the whole line cell.
    for (case_t c : {case_t{cmd_font_huge, -24}, case_t{cmd_font_medium, -18}, case_t{cmd_font_small, -14}}) {
        choose_command(main_window, c.command);
        font_info font = font_info_of(font_of(edit_window));
        EXPECT_EQ(font.face, "courier") << c.command;
        EXPECT_EQ(font.height, c.height) << c.command;
    }
}

// Each case breaks one step of start-up and expects the same quiet end: exit value 0, no message
// box and no visible main window. The third case fails when the main window already exists, so it
// shows that the window is not shown before its view is made.
TEST_F(application_test, start_up_failures_end_the_program_with_zero)
{
    struct case_t {
        const char* what;
        void (*arrange)();
    };
    const case_t cases[] = {
        {"class", [] { fail_next_register_class(); }},
        {"main window", [] { fail_next_create_window("QUINTARO"); }},
        {"edit control", [] { fail_next_create_window("EDIT"); }},
    };
    for (const case_t& c : cases) {
        // The reset comes before arrange(), so that each failure is armed on a fresh layer and
        // message boxes of an earlier case are not counted in this one.
        headless_reset();
        c.arrange();
        EXPECT_EQ(tab_main(instance_handle{1}, sw_shownormal), 0) << c.what;
        EXPECT_TRUE(message_boxes().empty()) << c.what;
        EXPECT_FALSE(state_of(main_window).visible) << c.what;
    }
}

TEST_F(application_test, the_program_runs_its_loop_until_quit_and_ends_with_its_code)
{
    headless_reset();
    // The actions are queued before tab_main because that call returns only when its loop has
    // ended. They read main_window when they run, not here, and so get the window that start-up
    // has made by then. Their order matters too: after Quit the font command would come too late.
    queue_user_action([] { choose_command(main_window, cmd_font_huge); });
    queue_user_action([] { choose_command(main_window, cmd_quit); });
    EXPECT_EQ(tab_main(instance_handle{1}, sw_shownormal), 0);
    EXPECT_TRUE(quit_posted());
    EXPECT_EQ(font_of(edit_window), font_huge);
}

TEST_F(application_test, resizing_the_window_resizes_the_view_to_the_new_client_area)
{
    resize_client(main_window, 300, 200);
    window_state edit = state_of(edit_window);
    EXPECT_EQ(edit.x, 0);
    EXPECT_EQ(edit.y, 0);
    EXPECT_EQ(edit.width, 300);
    EXPECT_EQ(edit.height, 200);
}

TEST_F(application_test, the_focus_given_to_the_main_window_goes_to_the_view)
{
    // The focus is taken away first. If the view had it from start-up, the check would pass even
    // when the main window handed nothing on.
    set_focus(window_handle::none);
    set_focus(main_window);
    EXPECT_EQ(get_focus(), edit_window);
}

// A colour command is the first command of its group plus the colour's place in the menu, counted
// from 0: black, white, cyan, wheat, yellow. So cmd_foreground_black + 2 is cyan, 0xFFFF00,
// because a color_ref keeps blue in its high byte and red in its low one. The row for cmd_invert
// swaps the pair before it: yellow on black becomes black on yellow.
TEST_F(application_test, colour_commands_repaint_the_view_in_the_chosen_colours)
{
    struct case_t {
        uint16_t command;
        color_ref text;
        color_ref back;
    };
    // Each step starts from the colours the one before it left.
    const case_t steps[] = {
        {cmd_foreground_black + 2, 0xFFFF00, 0xFFFFFF},  // Cyan text
        {cmd_background_black + 3, 0xFFFF00, 0xB3DEF5},  // on Wheat
        {cmd_foreground_black + 4, 0x00FFFF, 0xB3DEF5},  // Yellow
        {cmd_background_black + 0, 0x00FFFF, 0x000000},  // on Black
        {cmd_invert, 0x000000, 0x00FFFF},
        {cmd_foreground_black + 1, 0xFFFFFF, 0x00FFFF},  // White
        {cmd_background_black + 1, 0xFFFFFF, 0xFFFFFF},  // same as the text: invisible, and allowed
        {cmd_foreground_black + 0, 0x000000, 0xFFFFFF},
        {cmd_background_black + 2, 0x000000, 0xFFFF00},
        {cmd_background_black + 4, 0x000000, 0x00FFFF},
        {cmd_foreground_black + 3, 0xB3DEF5, 0x00FFFF},
    };
    painted_colors start = colors_of(edit_window);
    ASSERT_TRUE(start.painted);
    EXPECT_EQ(start.text, 0x000000u);
    EXPECT_EQ(start.brush, 0xFFFFFFu);
    for (const case_t& step : steps) {
        choose_command(main_window, step.command);
        EXPECT_EQ(text_color, step.text) << step.command;
        EXPECT_EQ(back_color, step.back) << step.command;
        // The globals alone would not show that the view was painted again, so the colours it was
        // really given are compared as well. The background behind the letters and the brush for
        // the rest must agree, or the text would stand in strips of another colour.
        painted_colors painted = colors_of(edit_window);
        EXPECT_EQ(painted.text, step.text) << step.command;
        EXPECT_EQ(painted.text_background, step.back) << step.command;
        EXPECT_EQ(painted.brush, step.back) << step.command;
    }
}

TEST_F(application_test, a_new_background_replaces_the_brush_and_deletes_the_old_one)
{
    // The handle is kept across both commands just to ask later whether it is still live; by then
    // the property holds another brush.
    brush_handle first{get_prop(main_window, "bkbrush")};
    ASSERT_TRUE(brush_is_live(first));
    EXPECT_EQ(brush_color(first), 0xFFFFFFu);
    int brushes = live_brush_count();
    choose_command(main_window, cmd_background_black + 2);
    choose_command(main_window, cmd_invert);
    // Traced from black on white: the first command makes the background cyan, then the inversion
    // makes the text cyan and the background black, which is the 0x000000 expected of the brush.
    brush_handle now{get_prop(main_window, "bkbrush")};
    EXPECT_FALSE(brush_is_live(first));
    EXPECT_EQ(brush_color(now), 0x000000u);
    // Two brushes were made and two deleted, so the count is level. This also catches the cyan
    // brush in between, which is not looked at by its handle.
    EXPECT_EQ(live_brush_count(), brushes);
}

TEST_F(application_test, invert_twice_restores_black_on_white)
{
    choose_command(main_window, cmd_invert);
    EXPECT_EQ(colors_of(edit_window).text, 0xFFFFFFu);
    EXPECT_EQ(colors_of(edit_window).brush, 0x000000u);
    choose_command(main_window, cmd_invert);
    EXPECT_EQ(colors_of(edit_window).text, 0x000000u);
    EXPECT_EQ(colors_of(edit_window).brush, 0xFFFFFFu);
}

TEST_F(application_test, numbers_outside_the_command_table_do_nothing)
{
    // The view is given some text so that a number wrongly taken for Cut or Clear Buffer would
    // show. The boxes, the help requests and Quit are checked once after the loop, as they add up
    // over all the numbers.
    set_window_text(edit_window, "kept\r\n");
    for (uint32_t command : {0u, 514u, 532u, 999u, 2000u, 2001u, 65535u}) {
        choose_command(main_window, command);
        EXPECT_EQ(view_text(), "kept\r\n") << command;
    }
    EXPECT_TRUE(message_boxes().empty());
    EXPECT_TRUE(help_requests().empty());
    EXPECT_FALSE(quit_posted());
}

// Sets the scene for the edit commands: 20 characters in the view, ten to a line with its CR and
// LF, an empty clipboard and the focus nowhere. The positions used in the tests below count from
// this text.
class edit_command_test : public tab_fixture {
protected:
    void SetUp() override
    {
        // The base class comes first, since the next line already needs edit_window.
        tab_fixture::SetUp();
        set_window_text(edit_window, "line one\r\nline two\r\n");
        set_clipboard_text("");
        set_focus(window_handle::none);  // the user is in another program
    }
};

TEST_F(edit_command_test, copy_leaves_the_focus_where_it_is_and_the_others_take_it)
{
    choose_command(main_window, cmd_copy);
    EXPECT_EQ(get_focus(), window_handle::none);
    for (uint16_t command : {cmd_undo, cmd_paste, cmd_cut, cmd_select_all, cmd_clear_buffer}) {
        // Cleared again in every round; otherwise the first command would leave the focus on the
        // view and the others would pass without taking it. The commands also change the text as
        // they go, but here just the focus counts.
        set_focus(window_handle::none);
        choose_command(main_window, command);
        EXPECT_EQ(get_focus(), edit_window) << command;
    }
}

TEST_F(edit_command_test, select_all_then_copy_puts_the_whole_text_on_the_clipboard)
{
    choose_command(main_window, cmd_select_all);
    EXPECT_EQ(selection_of(edit_window).start, 0u);
    // The end is the position after the last character, so it equals the length, with both
    // characters of each line end counted: 20 here.
    EXPECT_EQ(selection_of(edit_window).end, view_text().size());
    choose_command(main_window, cmd_copy);
    EXPECT_EQ(clipboard_text(), "line one\r\nline two\r\n");
    EXPECT_EQ(view_text(), "line one\r\nline two\r\n");
}

TEST_F(edit_command_test, select_all_covers_a_text_longer_than_sixty_four_thousand_characters)
{
    // 70000 is more than 65535, the largest number 16 bits can hold. A selection whose ends were
    // packed into 16 bits each would lose part of this text.
    std::string text(70000, 'x');
    set_window_text(edit_window, text.c_str());
    choose_command(main_window, cmd_select_all);
    choose_command(main_window, cmd_copy);
    EXPECT_EQ(clipboard_text().size(), 70000u);
}

TEST_F(edit_command_test, clear_buffer_empties_the_view_into_the_clipboard_and_keeps_the_loaded_text)
{
    // Stands in for the text of an opened file. Its content differs from that of the view, so the
    // last check can tell that the command emptied the view and left this buffer alone.
    tab_buffer = static_cast<char*>(std::malloc(16));
    std::strcpy(tab_buffer, "loaded");
    tab_buffer_size = 16;
    choose_command(main_window, cmd_clear_buffer);
    EXPECT_EQ(view_text(), "");
    EXPECT_EQ(clipboard_text(), "line one\r\nline two\r\n");
    EXPECT_STREQ(tab_buffer, "loaded");
}

TEST_F(edit_command_test, cut_and_paste_move_the_selection_and_undo_takes_the_cut_back)
{
    // Positions 0 to 10 take in "line one" and its CR and LF, so the cut removes a whole line and
    // leaves no empty one behind.
    send_message(edit_window, em_setsel, 0, 10);
    choose_command(main_window, cmd_cut);
    EXPECT_EQ(view_text(), "line two\r\n");
    EXPECT_EQ(clipboard_text(), "line one\r\n");
    choose_command(main_window, cmd_undo);
    EXPECT_EQ(view_text(), "line one\r\nline two\r\n");

    // After the undo the text has 20 characters again, so 20 to 20 is an empty selection at its
    // end and the paste replaces nothing. The clipboard still holds the line that was cut, as undo
    // changes the view only.
    send_message(edit_window, em_setsel, 20, 20);
    choose_command(main_window, cmd_paste);
    EXPECT_EQ(view_text(), "line one\r\nline two\r\nline one\r\n");
}

// "typed " is six characters long and the cut takes exactly these six. If typing and cut shared
// one undo step, the undo would not bring back the text as it was just before the cut.
TEST_F(edit_command_test, cut_empties_the_undo_buffer_first)
{
    type_into_view(edit_window, "typed ");
    EXPECT_EQ(view_text(), "typed line one\r\nline two\r\n");
    send_message(edit_window, em_setsel, 0, 6);
    choose_command(main_window, cmd_cut);
    choose_command(main_window, cmd_undo);
    // Only the cut is undone; the typing before it stays.
    EXPECT_EQ(view_text(), "typed line one\r\nline two\r\n");
}

TEST_F(application_test, help_opens_the_help_file_at_its_contents)
{
    choose_command(main_window, cmd_help);
    // ASSERT and not EXPECT, because the lines below index the first request and must not run on
    // an empty list.
    ASSERT_EQ(help_requests().size(), 1u);
    EXPECT_EQ(help_requests()[0].window, edit_window);
    EXPECT_EQ(help_requests()[0].file, "ZARVO.HLP");
    EXPECT_EQ(help_requests()[0].command, 3u);
    EXPECT_EQ(help_requests()[0].data, 0u);
}

TEST_F(application_test, the_help_file_is_installed_beside_the_program)
{
    std::string help = std::string(QUINTARO_BINARY_DIR) + "/bin/ZARVO.HLP";
    ASSERT_TRUE(std::filesystem::exists(help));
    std::string text = read_file(help);
    // Each topic is searched as plain text with its exact case, so rewording the help file can
    // break this test without any change to the program.
    for (const char* topic : {"name=\"contents\"", "Open Midifile", "Option Panel", "Display Chord", "Print Tab",
                              "Save Options", "Tracks",
                              // what a failed Open does
                              "When an Open fails", "previous file's text", "Empty Track.", "FIFO"})
        EXPECT_NE(text.find(topic), std::string::npos) << topic;
}

TEST_F(application_test, quit_deletes_the_temporary_file_and_folder_frees_the_text_and_ends_with_zero)
{
    open_midi(write_midi("song.mid", three_track_song()));
    // These two make sure there is something to delete and to free; without them the checks after
    // Quit could pass on a program that had never made the file.
    ASSERT_TRUE(std::filesystem::exists(temp_tab_file));
    ASSERT_NE(tab_buffer, nullptr);
    // Taken before Quit, while the record of the folder still has its path.
    std::string made = temp_folder().path;
    choose_command(main_window, cmd_quit);
    EXPECT_FALSE(std::filesystem::exists(temp_tab_file));
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(tab_buffer, nullptr);
    EXPECT_TRUE(quit_posted());
    EXPECT_EQ(quit_code(), 0);
}

TEST_F(application_test, quit_without_a_temporary_file_is_no_error)
{
    choose_command(main_window, cmd_quit);
    EXPECT_TRUE(quit_posted());
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(application_test, closing_the_window_deletes_its_brush_and_the_temporary_file_and_folder)
{
    open_midi(write_midi("song.mid", three_track_song()));
    // Takes away the messages that opening the file produced.
    take_message_texts();
    // Read while the window exists, since the property goes with the window; afterwards the handle
    // serves only to ask whether the brush was deleted.
    brush_handle brush{get_prop(main_window, "bkbrush")};
    std::string made = temp_folder().path;
    close_window(main_window);
    EXPECT_FALSE(state_of(main_window).exists);
    EXPECT_FALSE(brush_is_live(brush));
    EXPECT_TRUE(quit_posted());
    EXPECT_FALSE(std::filesystem::exists(temp_tab_file));
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST_F(application_test, a_file_named_at_start_opens_as_open_midifile_would)
{
    headless_reset();
    write_midi("song.mid", three_track_song());
    // The loop is ended by a bare quit message and not by the Quit command, so the removal of the
    // folder checked at the end has to come from tab_main itself.
    queue_user_action([] { post_quit_message(0); });
    EXPECT_EQ(tab_main(instance_handle{1}, sw_shownormal, "song.mid"), 0);
    EXPECT_EQ(midi_file_name, "song.mid");
    EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."});
    EXPECT_EQ(tracks_menu().size(), 4u);
    EXPECT_NE(view_text().find("Filename:     song.mid"), std::string::npos);
    // The name came from the command line, so no file dialog may have been shown.
    EXPECT_TRUE(file_dialogs().empty());
    // The loop's end took the folder along.
    EXPECT_TRUE(temp_folder().path.empty());
}

TEST_F(application_test, report_error_shows_an_error_box_owned_by_the_view)
{
    EXPECT_TRUE(desktop_build);
    report_error("Can't read MIDI header.");
    // A null text must not be passed on to the message box: it gets a fixed text of its own and a
    // caption with a colon, "Error:" where the usual one is "Error".
    report_error(nullptr);
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[0].owner, edit_window);
    EXPECT_EQ(message_boxes()[0].text, "Can't read MIDI header.");
    EXPECT_EQ(message_boxes()[0].caption, "Error");
    EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand);
    EXPECT_EQ(message_boxes()[1].owner, edit_window);
    EXPECT_EQ(message_boxes()[1].text, "ERROR: Invalid error string.");
    EXPECT_EQ(message_boxes()[1].caption, "Error:");
    EXPECT_EQ(message_boxes()[1].icon(), mb_iconhand);
}

}  // namespace
