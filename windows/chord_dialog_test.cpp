// Display Chord on the headless layer.
#include <gtest/gtest.h>

#include <functional>

#include "windows/application.h"
#include "windows/chord_dialog.h"
#include "windows/tab.h"
#include "windows/test_support/tab_fixture.h"

namespace {

class chord_dialog_test : public tab_fixture {
protected:
    void with_dialog(std::function<void(window_handle)> session)
    {
        // The session is handed over before the command, because the dialog runs inside
        // choose_command and needs its answers ready by then.
        answer_dialog(std::move(session));
        choose_command(main_window, cmd_display_chord);
    }
    static std::string field(window_handle dialog, int id)
    {
        char text[1000];
        get_dlg_item_text(dialog, id, text, sizeof text);
        return text;
    }
    // Types a name, presses Display and returns the whole diagram field. A refused name leaves the
    // field as it was, so the result is then the diagram shown before.
    static std::string diagram_of(window_handle dialog, const std::string& name)
    {
        type_into_field(dialog, id_chord_name, name);
        click_control(dialog, id_chord_display);
        return field(dialog, id_chord_diagram);
    }
};

TEST_F(chord_dialog_test, the_dialog_has_its_controls_and_the_huge_font_for_the_diagram)
{
    with_dialog([](window_handle dialog) {
        EXPECT_EQ(state_of(dialog).title, "Display Chord");
        struct control {
            int id;
            const char* text;
        };
        const control expected[] = {{131, ""}, {133, ""}, {134, "Close"}, {135, "Display"},
                                    {136, "Enter Chord.  Use '#' for sharp, and '-' for flat:"}};
        std::vector<window_handle> controls = controls_of(dialog);
        // The count is asserted first, since the loop indexes expected by the position of the
        // control.
        ASSERT_EQ(controls.size(), std::size(expected));
        for (size_t i = 0; i < controls.size(); ++i) {
            EXPECT_EQ(state_of(controls[i]).id, expected[i].id);
            EXPECT_EQ(state_of(controls[i]).title, expected[i].text);
        }
        EXPECT_EQ(font_of(get_dlg_item(dialog, id_chord_diagram)), font_huge);
        EXPECT_EQ(get_focus(), get_dlg_item(dialog, id_chord_name));
        click_control(dialog, id_chord_close);
    });
    EXPECT_EQ(dialogs_shown().at(0).id, 100);
    EXPECT_EQ(dialogs_shown().at(0).result, 1);
}

TEST_F(chord_dialog_test, display_shows_the_diagram_and_empties_the_name)
{
    with_dialog([](window_handle dialog) {
        std::string am7 = diagram_of(dialog, "Am7");
        // rfind with position 0 can match only at the start, so this tests a prefix: the name
        // line, a blank line and the fret numbers.
        EXPECT_EQ(am7.rfind("Crd: Am7\r\n\r\n  123456\r\n", 0), 0u) << am7;
        EXPECT_EQ(field(dialog, id_chord_name), "");
        // C sharp and D flat are the same pitch. The full texts are compared, so the "Crd:" line
        // must come out the same for both spellings too.
        std::string sharp = diagram_of(dialog, "C#");
        EXPECT_EQ(diagram_of(dialog, "D-"), sharp);
        EXPECT_EQ(diagram_of(dialog, " c #"), sharp);
        // Case carries no meaning in a name: "aM7" gives the diagram of Am7, not of a major
        // seventh.
        EXPECT_EQ(diagram_of(dialog, "aM7"), am7);
        click_control(dialog, id_chord_close);
    });
    EXPECT_TRUE(message_boxes().empty());
}

TEST_F(chord_dialog_test, an_empty_name_and_an_unknown_one_are_reported)
{
    with_dialog([](window_handle dialog) {
        // A good diagram goes up first, so that the checks below can tell a kept diagram from an
        // empty field.
        std::string shown = diagram_of(dialog, "G7");
        type_into_field(dialog, id_chord_name, "");
        click_control(dialog, id_chord_display);
        type_into_field(dialog, id_chord_name, "H7");
        click_control(dialog, id_chord_display);
        // An unknown name is emptied from its field just as an accepted one is, while the diagram
        // of G7 stays.
        EXPECT_EQ(field(dialog, id_chord_name), "");
        EXPECT_EQ(field(dialog, id_chord_diagram), shown);
        click_control(dialog, id_chord_close);
    });
    ASSERT_EQ(message_boxes().size(), 2u);
    EXPECT_EQ(message_boxes()[0].text, "Did you enter a CHORD ?");
    EXPECT_EQ(message_boxes()[1].text, "Unknown CHORD name.");
    for (const auto& box : message_boxes()) {
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.icon(), mb_iconhand);
        EXPECT_NE(box.owner, main_window);  // the dialog's own
    }
}

TEST_F(chord_dialog_test, enter_and_escape_do_nothing_and_the_system_close_ends_it)
{
    with_dialog([](window_handle dialog) {
        // Neither key may end the dialog here; the first thing that does is the system close,
        // which gives the same result, 1, as the Close button.
        press_enter(dialog);
        press_escape(dialog);
        EXPECT_TRUE(state_of(dialog).exists);
        close_window(dialog);
        EXPECT_FALSE(state_of(dialog).exists);
    });
    EXPECT_EQ(dialogs_shown().at(0).result, 1);
}

TEST_F(chord_dialog_test, the_dialog_takes_the_colours_of_the_moment)
{
    choose_command(main_window, cmd_background_black + 3);  // Wheat
    // Counted after the change of background, so that the main window's own new brush is already
    // included and a difference at the end can come only from the dialog.
    int brushes = live_brush_count();
    with_dialog([](window_handle dialog) {
        painted_colors colors = colors_of(get_dlg_item(dialog, id_chord_diagram));
        // Windows colours are stored as 0x00BBGGRR: Wheat has red F5, green DE and blue B3, which
        // reads 0xB3DEF5.
        EXPECT_EQ(colors.brush, 0xB3DEF5u);
        EXPECT_EQ(colors.text, 0x000000u);
        click_control(dialog, id_chord_close);
    });
    EXPECT_EQ(live_brush_count(), brushes);
}

}  // namespace
