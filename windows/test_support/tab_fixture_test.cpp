// The fixture's reset between tests: the file dialogs keep their records
// from one use to the next, and a test must not start with a file that an
// earlier test chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "windows/application.h"
#include "windows/loading.h"
#include "windows/options_file.h"
#include "windows/tab.h"
#include "windows/test_support/tab_fixture.h"

namespace {

struct remembering_dialog {
    const char* name;
    uint16_t command;
    open_file_name* record;
    const char* chosen;  // a file of the test's folder
};

// In this order every choice succeeds: Save Tabulature needs a text on
// view, Load Options the file Save Options wrote.
const remembering_dialog remembering[] = {
    {"Open Midifile", cmd_open_midifile, &open_midi_dialog, "song.mid"},
    {"Save Tabulature", cmd_save_tabulature, &save_tab_dialog, "song.tab"},
    {"Save Options", cmd_save_options, &save_options_dialog, "song.cfg"},
    {"Load Options", cmd_load_options, &load_options_dialog, "song.cfg"},
};

class fixture_reset_test : public tab_fixture {
protected:
    // Chooses a file in every dialog; what each dialog showed, in order.
    std::vector<shown_file_dialog> choose_in_every_dialog()
    {
        write_midi("song.mid", three_track_song());
        for (const remembering_dialog& dialog : remembering) {
            answer_file_dialog(path_of(dialog.chosen));
            choose_command(main_window, dialog.command);
            EXPECT_EQ(dialog.record->file, path_of(dialog.chosen)) << dialog.name;
        }
        EXPECT_EQ(take_message_texts(), std::vector<std::string>{"3 tracks read in."});
        return file_dialogs();
    }
};

TEST_F(fixture_reset_test, show_that_after_a_reset_no_dialog_holds_the_file_chosen_before_and_each_shows_as_before)
{
    std::vector<shown_file_dialog> before = choose_in_every_dialog();

    TearDown();  // as between two tests
    SetUp();

    for (const remembering_dialog& dialog : remembering) {
        EXPECT_EQ(dialog.record->file, "") << dialog.name;
        EXPECT_EQ(dialog.record->owner, window_handle::none) << dialog.name;
    }
    std::vector<shown_file_dialog> after = choose_in_every_dialog();
    ASSERT_EQ(before.size(), std::size(remembering));
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(remembering[i].name);
        EXPECT_EQ(after[i].save, before[i].save);
        EXPECT_EQ(after[i].title, before[i].title);
        ASSERT_EQ(after[i].filters.size(), 1u);
        ASSERT_EQ(before[i].filters.size(), 1u);
        EXPECT_STREQ(after[i].filters[0].pattern, before[i].filters[0].pattern);
        EXPECT_EQ(after[i].filter_index, before[i].filter_index);
        EXPECT_EQ(after[i].flags, before[i].flags);
        EXPECT_EQ(after[i].default_extension, before[i].default_extension);
    }
}

}  // namespace
