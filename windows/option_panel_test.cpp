// The Option Panel on the headless layer: its controls, what each click
// changes at once, the closing checks in their order, and that only Close
// ends it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/settings.h"
#include "windows/application.h"
#include "windows/option_panel.h"
#include "windows/tab.h"
#include "windows/test_support/tab_fixture.h"

namespace {

class option_panel_test : public tab_fixture {
protected:
    // Opens the panel and works it with `session`; the panel is then
    // closed by force if the session left it open.
    void with_panel(std::function<void(window_handle)> session)
    {
        // The session has to be queued first: the command opens the dialog and comes back only
        // after it has closed, so nothing after it could still work the controls.
        answer_dialog(std::move(session));
        choose_command(main_window, cmd_option_panel);
    }
};

// Pins the identifiers and texts as plain numbers and strings, so a changed constant or resource
// shows up here. The "26" and "0" are the start values that fill_option_panel wrote, not captions.
TEST_F(option_panel_test, the_panel_has_every_control_in_its_tab_order)
{
    struct control {
        int id;
        const char* text;
    };
    const control expected[] = {
        {308, "Flags:"},
        {109, "Show Channel"},
        {103, "Suppress Tab Output"},
        {105, "Debug Output"},
        {106, "Force Fit Notes"},
        {108, "Show Special Parameters"},
        {104, "Suggest Transpose Values"},
        {107, "Override Errors"},
        {110, "Show Chords"},
        {113, "26"},
        {114, "Tab Values/Line:"},
        {116, "Transpose Steps:"},
        {115, "0"},
        {309, "Values:"},
        {311, "Tunings:"},
        {124, "Standard Tuning"},
        {121, "Drop D"},
        {122, "Open G"},
        {123, "D Modal"},
        {125, "Close"},
    };
    // A failed ASSERT leaves only this lambda. The Close click is then skipped and with_panel
    // shuts the panel by force, which the check of closed_by_force reports.
    with_panel([&](window_handle dialog) {
        EXPECT_EQ(state_of(dialog).title, "Option Panel");
        EXPECT_EQ(state_of(dialog).parent, main_window);
        std::vector<window_handle> controls = controls_of(dialog);
        // The loop indexes `expected` by the control's position, so the counts must agree first.
        ASSERT_EQ(controls.size(), std::size(expected));
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(state_of(controls[i]).id, expected[i].id) << i;
            EXPECT_EQ(state_of(controls[i]).title, expected[i].text) << expected[i].id;
        }
        // Tab Values/Line is tenth in the tab order, so the focus is here by set_focus and not by
        // default.
        EXPECT_EQ(get_focus(), get_dlg_item(dialog, id_tab_values));
        EXPECT_EQ(panel_open, 1);
        click_control(dialog, id_panel_close);
    });
    ASSERT_EQ(dialogs_shown().size(), 1u);
    EXPECT_EQ(dialogs_shown()[0].id, 112);
    EXPECT_EQ(dialogs_shown()[0].result, 1);
    EXPECT_FALSE(dialogs_shown()[0].closed_by_force);
    EXPECT_EQ(panel_open, 0);
}

TEST_F(option_panel_test, the_panel_shows_the_settings_as_they_stand)
{
    tab_options.show_channel = 1;
    // Shown inverted: print_tab 0 must give a checked Suppress Tab Output, box 103 below.
    tab_options.print_tab = 0;
    tab_options.force_fit = 1;
    tab_options.show_chords = 1;
    tab_options.transpose = -7;
    tab_options.tab_line_count = 12;
    tab_options.tuning = 2;
    with_panel([](window_handle dialog) {
        struct box {
            int id;
            unsigned checked;
        };
        for (box b : {box{109, 1}, box{103, 1}, box{105, 0}, box{106, 1}, box{108, 0}, box{104, 0}, box{107, 0},
                      box{110, 1}, box{124, 0}, box{121, 0}, box{122, 1}, box{123, 0}})
            EXPECT_EQ(is_dlg_button_checked(dialog, b.id), b.checked) << b.id;
        char text[16];
        get_dlg_item_text(dialog, id_transpose, text, sizeof text);
        EXPECT_STREQ(text, "-7");
        get_dlg_item_text(dialog, id_tab_values, text, sizeof text);
        EXPECT_STREQ(text, "12");
        click_control(dialog, id_panel_close);
    });
}

// close_panel writes only the two numbers, so a tuning no button stands for also survives the
// closing.
TEST_F(option_panel_test, a_tuning_outside_the_four_checks_no_radio_button)
{
    tab_options.tuning = 5;
    with_panel([](window_handle dialog) {
        for (int id : {124, 121, 122, 123})
            EXPECT_EQ(is_dlg_button_checked(dialog, id), 0u) << id;
        click_control(dialog, id_panel_close);
    });
    EXPECT_EQ(tab_options.tuning, 5);
}

// Each box is clicked twice, from 0 to 1 and back to 0, so both directions are seen. The settings
// are read while the panel is still open.
TEST_F(option_panel_test, every_click_changes_its_setting_at_once)
{
    struct flag {
        int id;
        int16_t tab_options_record::*setting;
    };
    const flag flags[] = {
        {109, &tab_options_record::show_channel}, {105, &tab_options_record::debug},
        {106, &tab_options_record::force_fit},    {108, &tab_options_record::show_special},
        {104, &tab_options_record::analyze},      {107, &tab_options_record::override_errors},
        {110, &tab_options_record::show_chords},
    };
    with_panel([&](window_handle dialog) {
        for (const flag& f : flags) {
            click_control(dialog, f.id);
            EXPECT_EQ(tab_options.*f.setting, 1) << f.id;
            click_control(dialog, f.id);
            EXPECT_EQ(tab_options.*f.setting, 0) << f.id;
        }
        // print_tab starts at 1 and the box starts clear, so the first click checks the box and
        // stores 0.
        click_control(dialog, id_suppress_tab);
        EXPECT_EQ(tab_options.print_tab, 0);
        click_control(dialog, id_suppress_tab);
        EXPECT_EQ(tab_options.print_tab, 1);
        struct radio {
            int id;
            int16_t tuning;
        };
        // Standard Tuning comes last because tuning 0 is the start value: clicked first, it would
        // pass even if the click stored nothing.
        for (radio r : {radio{121, 1}, radio{122, 2}, radio{123, 3}, radio{124, 0}}) {
            click_control(dialog, r.id);
            EXPECT_EQ(tab_options.tuning, r.tuning) << r.id;
            for (int other : {124, 121, 122, 123})
                EXPECT_EQ(is_dlg_button_checked(dialog, other), other == r.id ? 1u : 0u) << r.id << " " << other;
        }
        click_control(dialog, id_panel_close);
    });
}

// Transpose is checked before the tab line count, and each value for being a number before its
// range. The first step has both fields wrong and the third both out of range; each time only the
// Transpose message appears.
TEST_F(option_panel_test, the_closing_checks_come_in_their_order_and_keep_the_panel_open)
{
    struct step {
        const char* transpose;
        const char* tab_values;
        const char* message;  // null: the panel closes
    };
    // Numbers beyond 16 bits must fail as invalid, not wrap: 65537 cut to 16 bits is 1 and would
    // pass the range check, and 70000 would become 4464 and get the range message instead. The
    // valid step stands last, since it closes the panel that the others type into.
    const step steps[] = {
        {"x", "0", "Invalid Transpose value."},
        {"", "5", "Invalid Transpose value."},
        {"31", "27", "Transpose value must be between -30 and 30."},
        {"-31", "1", "Transpose value must be between -30 and 30."},
        {"70000", "1", "Invalid Transpose value."},
        {"-30", "many", "Invalid Tab Line Count value."},
        {"30", "0", "Tab Line Count value must be between 1 and 26."},
        {"30", "27", "Tab Line Count value must be between 1 and 26."},
        {"30", "65537", "Invalid Tab Line Count value."},
        {"-30", "26", nullptr},
    };
    with_panel([&](window_handle dialog) {
        for (const step& s : steps) {
            // Each step counts its own boxes; without this the second step would find two.
            clear_message_boxes();
            type_into_field(dialog, id_transpose, s.transpose);
            type_into_field(dialog, id_tab_values, s.tab_values);
            click_control(dialog, id_panel_close);
            if (s.message == nullptr) {
                EXPECT_TRUE(message_boxes().empty());
                EXPECT_FALSE(state_of(dialog).exists);
                continue;
            }
            ASSERT_EQ(message_boxes().size(), 1u) << s.message;
            EXPECT_EQ(message_boxes()[0].text, s.message);
            EXPECT_EQ(message_boxes()[0].owner, dialog);
            EXPECT_EQ(message_boxes()[0].caption, "Error");
            EXPECT_EQ(message_boxes()[0].icon(), mb_iconhand);
            EXPECT_TRUE(state_of(dialog).exists) << s.message;
        }
    });
    EXPECT_EQ(tab_options.transpose, -30);
    EXPECT_EQ(tab_options.tab_line_count, 26);
    EXPECT_EQ(dialogs_shown()[0].result, 1);
}

TEST_F(option_panel_test, a_refused_value_is_stored_until_corrected)
{
    with_panel([](window_handle dialog) {
        type_into_field(dialog, id_transpose, "31");
        click_control(dialog, id_panel_close);
        EXPECT_EQ(tab_options.transpose, 31);
        type_into_field(dialog, id_transpose, "oops");
        click_control(dialog, id_panel_close);
        // Text that is no number reads as 0, so 0 replaces the 31.
        EXPECT_EQ(tab_options.transpose, 0);
        type_into_field(dialog, id_transpose, "3");
        type_into_field(dialog, id_tab_values, "40");
        click_control(dialog, id_panel_close);
        // Transpose 3 passes this time, so the check reaches the second field; 40 is stored and
        // then refused for being over 26.
        EXPECT_EQ(tab_options.tab_line_count, 40);
        type_into_field(dialog, id_tab_values, "10");
        click_control(dialog, id_panel_close);
    });
    EXPECT_EQ(tab_options.transpose, 3);
    EXPECT_EQ(tab_options.tab_line_count, 10);
}

TEST_F(option_panel_test, only_close_ends_the_panel)
{
    with_panel([](window_handle dialog) {
        // Enter and Escape arrive as commands that panel_command leaves unhandled, and
        // close_window as a wm_close that is answered but ends nothing.
        press_enter(dialog);
        press_escape(dialog);
        close_window(dialog);
        EXPECT_TRUE(state_of(dialog).exists);
        EXPECT_EQ(panel_open, 1);
        click_control(dialog, id_panel_close);
        EXPECT_FALSE(state_of(dialog).exists);
    });
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(option_panel_test, the_panel_takes_the_colours_of_the_moment_and_deletes_its_brush)
{
    choose_command(main_window, cmd_foreground_black + 4);  // Yellow
    choose_command(main_window, cmd_background_black + 0);  // on Black
    // Counted after the two colour commands, so brushes they make or replace do not blur the
    // count.
    int brushes = live_brush_count();
    with_panel([](window_handle dialog) {
        // A check box, a number field, a radio button and the Close button: one of each kind that
        // the session can work.
        for (int id : {109, 113, 124, 125}) {
            painted_colors colors = colors_of(get_dlg_item(dialog, id));
            ASSERT_TRUE(colors.painted) << id;
            // Colours are 0x00BBGGRR, so 0x00FFFF is full green and red without blue: yellow.
            EXPECT_EQ(colors.text, 0x00FFFFu) << id;
            EXPECT_EQ(colors.brush, 0x000000u) << id;
        }
        click_control(dialog, id_panel_close);
    });
    EXPECT_EQ(live_brush_count(), brushes);
}

TEST_F(option_panel_test, the_next_open_converts_with_the_new_settings_and_the_view_waits_for_it)
{
    write_midi("song.mid", three_track_song());
    open_midi("song.mid");
    std::string before = view_text();
    with_panel([](window_handle dialog) {
        click_control(dialog, id_show_channel);
        click_control(dialog, id_panel_close);
    });
    // The setting has changed already, but the text on view was converted with the old one.
    EXPECT_EQ(view_text(), before);
    open_midi("song.mid");
    // A channel line under the tab lines.
    auto lines = [](const std::string& text) { return std::count(text.begin(), text.end(), '\n'); };
    EXPECT_GT(lines(view_text()), lines(before));
}

}  // namespace
